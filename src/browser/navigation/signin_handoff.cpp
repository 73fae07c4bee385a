/*
 * Passes a callback address to the managed SigninHandoff, and does nothing when that or its
 * function is absent.
 */
#include "browser/navigation/signin_handoff.h"

namespace tov::browser {

void hand_to_signin(App& app, const std::string& callback_address, Gesture gesture) {
  auto handoff = app.try_state<SigninHandoff>();
  if (handoff && handoff->hand_over) handoff->hand_over(app, callback_address, gesture);
}

}  // namespace tov::browser
