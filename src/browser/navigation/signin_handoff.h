#pragma once

// Handing a sign-in callback found by a tab's handlers to the sign-in, without the browser
// linking it: the set-up hook manages a `SigninHandoff` with the sign-in's entry. Without one
// (the browser model on its own, as in its unit tests) the callback is only kept from loading.

#include <functional>
#include <string>

#include "browser/navigation/navigation_policy.h"
#include "core/app.h"

namespace tov::browser {

struct SigninHandoff {
  // Starts the callback's handling as a task and returns at once. The gesture tells whether the
  // user started the page's navigation (a page's own may not bring a window forward).
  std::function<void(App&, const std::string&, Gesture)> hand_over;
};

void hand_to_signin(App& app, const std::string& callback_address, Gesture gesture);

}  // namespace tov::browser
