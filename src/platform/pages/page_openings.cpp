#include "platform/pages/page_openings.h"

#include <memory>
#include <utility>

#include "browser/model/web_address.h"
#include "browser/navigation/popups.h"
#include "platform/pages/page_actions.h"

namespace tov::platform {

namespace {

constexpr const char* kPolicyClaimKey = "tov-new-window-claim";

// The claim a link's new-window policy made, until the engine asks for that window.
struct PolicyClaim {
  std::string address;
  browser::UserActions::Claim claim = 0;
};

std::string address_of(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

}  // namespace

browser::Opener opener_of(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      // The engine names a button only for the user's own press, a pointer's or a key's on the
      // link (never for a script's event).
      return webkit_navigation_action_get_mouse_button(action) != 0 ? browser::Opener::UserPress
                                                                    : browser::Opener::Activation;
    default:
      return browser::Opener::Script;
  }
}

void claim_on_new_window_policy(WebKitWebView* view, const std::string& view_label,
                                WebKitNavigationAction* action) {
  std::string address = address_of(action);
  if (!browser::new_window_is_web(address)) return;
  auto claim = page_user_actions().claim(view_label, opener_of(action));
  if (!claim) return;
  g_object_set_data_full(G_OBJECT(view), kPolicyClaimKey,
                         new PolicyClaim{std::move(address), *claim},
                         [](gpointer p) { delete static_cast<PolicyClaim*>(p); });
}

std::optional<browser::UserActions::Claim> new_window_claim(WebKitWebView* view,
                                                            const std::string& view_label,
                                                            std::string_view address,
                                                            WebKitNavigationAction* action) {
  // A claim whose window the engine never asked for (or of an action gone by) is no one's.
  auto* made = static_cast<PolicyClaim*>(g_object_get_data(G_OBJECT(view), kPolicyClaimKey));
  const std::optional<browser::UserActions::Claim> kept =
      made && made->address == address && page_user_actions().holds(view_label, made->claim)
          ? std::optional(made->claim)
          : std::nullopt;
  g_object_set_data(G_OBJECT(view), kPolicyClaimKey, nullptr);
  return kept ? kept : page_user_actions().claim(view_label, opener_of(action));
}

void settle_claim(WebKitWebView* view, std::string view_label, browser::UserActions::Claim claim,
                  browser::Opener opener, std::function<void(browser::Gesture)> then) {
  struct Settling {
    std::string view_label;
    browser::UserActions::Claim claim;
    std::function<void(browser::Gesture)> then;
    void finish() {
      then(page_user_actions().settle(view_label, claim) ? browser::Gesture::User
                                                         : browser::Gesture::None);
    }
  };
  auto settling =
      std::make_unique<Settling>(Settling{std::move(view_label), claim, std::move(then)});
  if (opener == browser::Opener::UserPress) {
    settling->finish();
    return;
  }
  // Any question to the web process will do: it answers once it has done what came before, the
  // rest of the action's handling, whose new-window policies reach the browser first.
  webkit_web_view_can_execute_editing_command(
      WEBKIT_WEB_VIEW(g_object_ref(view)), WEBKIT_EDITING_COMMAND_COPY, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Settling> settling(static_cast<Settling*>(data));
        webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(source), result,
                                                           nullptr);
        settling->finish();
        g_object_unref(source);
      },
      settling.release());
}

browser::Gesture launch_gesture(const std::string& view_label, std::string_view address,
                                WebKitNavigationAction* action) {
  if (!webkit_navigation_action_is_user_gesture(action)) return browser::Gesture::None;
  auto url = browser::parse_url(address);
  if (!url || !browser::is_external_scheme(url->scheme)) return browser::Gesture::User;
  return page_user_actions().take_launch(view_label) ? browser::Gesture::User
                                                     : browser::Gesture::None;
}

}  // namespace tov::platform
