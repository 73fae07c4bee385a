#pragma once

// Whether a window belongs to a private session, for the subsystems below the browser's window
// list (the profile store) that must not answer a private window with the profile's data. The
// browser manages the answerer; without one (a subsystem tested on its own) no window is private.

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "core/app.h"

namespace tov {

class WindowPrivacy {
 public:
  using Answer = std::function<bool(std::string_view window_label)>;
  explicit WindowPrivacy(Answer answer) : m_answer(std::move(answer)) {}
  bool is_private(std::string_view window_label) const { return m_answer(window_label); }

 private:
  Answer m_answer;
};

inline bool window_is_private(const App& app, std::string_view window_label) {
  auto privacy = app.try_state<WindowPrivacy>();
  return privacy && privacy->is_private(window_label);
}

}  // namespace tov
