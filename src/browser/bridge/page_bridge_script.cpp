#include "browser/bridge/page_bridge_script.h"

// Joined at build time from the sections in script/ (see src/browser/CMakeLists.txt).
#include "browser/bridge/page_bridge_text.h"
#include "browser/navigation/navigation_policy.h"
#include "browser/common/page_scripts.h"

namespace tov::browser {

namespace {

// The page bridge, in the browser's own script world: keyboard shortcuts and right-clicks travel
// to the browser as refused navigations to the shortcut scheme; it also detects the autofill
// fields of forms, asks for the vault's logins of a login field the user's own click or Tab key
// reached and fills the fields of a login the user chose in the browser's own chooser.
// Only events the user made count (`isTrusted`): a page cannot forge a shortcut.
using bridge_text::kBridgeTemplate;

// The popup gate, in the page's own world: the only place where `window.open` can be replaced.
// A call more than 5 s after the user's last trusted gesture opens nothing.
using bridge_text::kPopupGate;

}  // namespace

std::string page_bridge_script(bool autofill) {
  std::string script = replace_all(kBridgeTemplate, "__TOVRELIN_TOKEN__", shortcut_token());
  script = replace_all(script, "__TOVRELIN_SCHEME__", kShortcutScheme);
  script = replace_all(script, "__TOVRELIN_CHANNEL__", kPageReportChannel);
  return replace_all(script, "__TOVRELIN_AUTOFILL__", autofill ? "true" : "false");
}

const std::string& popup_gate_script() {
  static const std::string script = kPopupGate;
  return script;
}

}  // namespace tov::browser
