#include "browser/navigation/user_actions.h"

#include <iterator>

namespace tov::browser {

UserActions::UserActions(Clock clock) : m_clock(std::move(clock)) {}

void UserActions::drop_old(std::chrono::steady_clock::time_point now) {
  for (auto it = m_actions.begin(); it != m_actions.end();) {
    it = now - it->second.at > kLasts ? m_actions.erase(it) : std::next(it);
  }
}

void UserActions::note_action(std::string_view view_label) {
  const auto now = m_clock();
  std::lock_guard lock(m_mutex);
  drop_old(now);
  m_actions.insert_or_assign(std::string(view_label), Action{now, false});
}

bool UserActions::take(std::string_view view_label) {
  const auto now = m_clock();
  std::lock_guard lock(m_mutex);
  drop_old(now);
  auto it = m_actions.find(std::string(view_label));
  if (it == m_actions.end() || it->second.spent) return false;
  it->second.spent = true;
  return true;
}

void UserActions::spend(std::string_view view_label) {
  std::lock_guard lock(m_mutex);
  if (auto it = m_actions.find(std::string(view_label)); it != m_actions.end()) {
    it->second.spent = true;
  }
}

std::size_t UserActions::kept() const {
  std::lock_guard lock(m_mutex);
  return m_actions.size();
}

}  // namespace tov::browser
