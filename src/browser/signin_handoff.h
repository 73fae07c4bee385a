#pragma once

// Handing a sign-in callback found by a tab's handlers to the sign-in, without the browser
// linking it: the set-up hook manages a `SigninHandoff` with the sign-in's entry. Without one
// (the browser model on its own, as in its unit tests) the callback is only kept from loading.

#include <functional>
#include <string>

#include "core/app.h"

namespace tov::browser {

struct SigninHandoff {
  // Starts the callback's handling as a task and returns at once.
  std::function<void(App&, const std::string&)> hand_over;
};

void hand_to_signin(App& app, const std::string& callback_address);

}  // namespace tov::browser
