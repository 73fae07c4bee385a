/*
 * Keeps the latest user action noted for a web view and limits what it can be used for. take
 * spends it at once, while claim reserves it and settle spends it only if that claim still stands.
 * Launches are counted apart from windows. Lookups through recent first drop actions older than
 * kLasts, and m_mutex guards the map.
 */
#include "browser/navigation/user_actions.h"

#include <iterator>

namespace tov::browser {

UserActions::UserActions(Clock clock) : m_clock(std::move(clock)) {}

void UserActions::drop_old(std::chrono::steady_clock::time_point now) {
  for (auto it = m_actions.begin(); it != m_actions.end();) {
    it = now - it->second.at > kLasts ? m_actions.erase(it) : std::next(it);
  }
}

// Call with m_mutex held: the pointer leads into m_actions and is good only until its entry is
// erased.
UserActions::Action* UserActions::recent(std::string_view view_label) {
  drop_old(m_clock());
  auto it = m_actions.find(std::string(view_label));
  return it == m_actions.end() ? nullptr : &it->second;
}

void UserActions::note_action(std::string_view view_label) {
  const auto now = m_clock();
  std::lock_guard lock(m_mutex);
  drop_old(now);
  // Replaces the whole entry, so nothing spent or claimed on the earlier action carries over.
  m_actions.insert_or_assign(std::string(view_label), Action{.at = now});
}

bool UserActions::take(std::string_view view_label) {
  std::lock_guard lock(m_mutex);
  Action* action = recent(view_label);
  if (!action || action->window != Window::Free) return false;
  action->window = Window::Spent;
  return true;
}

std::optional<UserActions::Claim> UserActions::claim(std::string_view view_label, Opener opener) {
  std::lock_guard lock(m_mutex);
  Action* action = recent(view_label);
  if (!action || action->window == Window::Spent) return std::nullopt;
  // Only a higher opener takes over a standing claim. The earlier holder then fails in settle and
  // holds, because the claim number has moved on.
  if (action->window == Window::Claimed && action->claimed_by >= opener) return std::nullopt;
  action->window = Window::Claimed;
  action->claimed_by = opener;
  action->claim = ++m_last_claim;
  return action->claim;
}

bool UserActions::settle(std::string_view view_label, Claim claim) {
  std::lock_guard lock(m_mutex);
  Action* action = recent(view_label);
  if (!action || action->window != Window::Claimed || action->claim != claim) return false;
  action->window = Window::Spent;
  return true;
}

bool UserActions::holds(std::string_view view_label, Claim claim) {
  std::lock_guard lock(m_mutex);
  Action* action = recent(view_label);
  return action && action->window == Window::Claimed && action->claim == claim;
}

bool UserActions::take_launch(std::string_view view_label) {
  std::lock_guard lock(m_mutex);
  Action* action = recent(view_label);
  // Looks at the launch mark alone, so a spent window does not stop a launch.
  if (!action || action->launched) return false;
  action->launched = true;
  return true;
}

void UserActions::spend(std::string_view view_label) {
  std::lock_guard lock(m_mutex);
  if (auto it = m_actions.find(std::string(view_label)); it != m_actions.end()) {
    // Overrides a standing claim as well, so a later settle for it returns false.
    it->second.window = Window::Spent;
  }
}

std::size_t UserActions::kept() const {
  std::lock_guard lock(m_mutex);
  return m_actions.size();
}

}  // namespace tov::browser
