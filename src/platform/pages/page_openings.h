#pragma once

// What a page's new window or launch of another program may take of the user's action in its
// view (browser/navigation/user_actions.h), told from the engine's navigation action. A page's
// script runs before the engine activates the link the user clicked, so a window's claim is
// settled only once the page's web process has finished handling the action; the claim of a
// link or form the user's own press activated is final at once. Main thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "browser/navigation/navigation_policy.h"
#include "browser/navigation/user_actions.h"

namespace tov::platform {

// Who asks the new window: a link or form the user's press activated, one activated otherwise,
// or a script.
browser::Opener opener_of(WebKitNavigationAction* action);

// The engine asks whether a link or form may open a new window (its new-window policy, which
// comes before the page's next work): the claim is made here, so that a script's window claimed
// earlier in the action is taken over before it settles.
void claim_on_new_window_policy(WebKitWebView* view, const std::string& view_label,
                                WebKitNavigationAction* action);

// The claim for the new window the engine asks for now: the one its policy made, or a new one.
std::optional<browser::UserActions::Claim> new_window_claim(WebKitWebView* view,
                                                            const std::string& view_label,
                                                            std::string_view address,
                                                            WebKitNavigationAction* action);

// Settles the claim once the view's web process has handled what it was given before (at once
// for the user's press on a link) and calls `then` with the user's gesture when it holds, none
// otherwise.
void settle_claim(WebKitWebView* view, std::string view_label, browser::UserActions::Claim claim,
                  browser::Opener opener, std::function<void(browser::Gesture)> then);

// The gesture an address for another program goes with: the engine's word that the user started
// it, and only one such address for each action of the user's in the view. Any other address
// keeps the engine's word.
browser::Gesture launch_gesture(const std::string& view_label, std::string_view address,
                                WebKitNavigationAction* action);

}  // namespace tov::platform
