#pragma once

// The page saves that wait for their window's save dialog. A window has at most one: a second
// save asked there while its dialog is open joins it instead of stacking another dialog, and
// gets the same answer when the user gives it. Toolkit-free; any thread.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.h"

namespace tov::browser {

class PendingSaves {
 public:
  enum class Joined { Started, Waiting };

  // Adds the reply to the window's pending save: Started when there was none (the caller
  // starts the save and later calls `finish`), Waiting when it joined one already under way.
  Joined join(std::string_view window_label, Reply reply);
  // Ends the window's pending save and gives every reply that joined it the answer.
  void finish(std::string_view window_label, const CommandResult& answer);

 private:
  std::mutex m_mutex;
  std::map<std::string, std::vector<Reply>, std::less<>> m_waiting;
};

}  // namespace tov::browser
