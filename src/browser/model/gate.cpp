/*
 * Lets a command through only when its web view bears its window's own label and that label has a
 * window-manager entry.
 */
#include "browser/model/gate.h"

#include "browser/model/browser_state.h"

namespace tov {

Status require_own_interface(const Call& call) {
  const Caller& caller = call.caller;
  if (caller.webview_label != caller.window_label) {
    return make_error(std::string(kOwnInterfaceRefusal));
  }
  auto& state = call.app.state<browser::BrowserState>();
  // The temporary guard frees the lock when this statement ends; only the bool outlives it.
  const bool registered = state.window_manager.lock()->find_entry(caller.window_label) != nullptr;
  if (!registered) return make_error(std::string(kOwnInterfaceRefusal));
  return ok_status();
}

}  // namespace tov
