#pragma once

// The desktop's keyring unlock prompt as every keyring operation of the process shares it.
// Toolkit-free: how the prompt is raised is handed in (the Secret Service, or a test's script).
//
// - One prompt at a time: operations that meet the locked keyring while it is up are answered
//   by the same prompt.
// - Nobody waits for the prompt on a thread: an operation inside a parkable task (every command
//   task) parks, its worker is freed at once, and the task runs again once the prompt is
//   answered. Only work outside any parkable task waits on its own thread.
// - A declined prompt is remembered until the user acts (forget_decline): operations meanwhile
//   fail at once and raise nothing, so a read repeated on a timer cannot raise it again.
// - An operation that may not prompt (a page's own doing) fails at once.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/parking.h"
#include "kestrany_id/keyring.h"

namespace tov::keyring {

class UnlockPrompt {
 public:
  // Raises the prompt and returns at once; `answered` is called once with whether the keyring
  // was unlocked, from any thread.
  using Answered = std::function<void(bool unlocked)>;
  using Show = std::function<void(Answered answered)>;

  // What an operation that found its entry locked does next.
  enum class Next {
    LookAgain,  // the prompt was answered with an unlock while this thread waited
    Parked,     // the current task runs again once the prompt is answered; end it now
    Fail,       // fail with the keyring's locked text: declined, or no prompt allowed
  };

  // `show` is used only when no prompt is up yet.
  Next meet_locked(Prompting prompting, const Show& show);
  void forget_decline();
  bool declined() const;
  bool showing() const;

 private:
  enum class State { Idle, Showing, Declined };
  void answer(bool unlocked);

  mutable std::mutex m_mutex;
  std::condition_variable m_answered;
  State m_state = State::Idle;
  std::uint64_t m_rounds = 0;
  std::vector<Resume> m_parked;
};

// The error of an operation that parked: never shown (the task's result is dropped).
inline KeyringError awaiting_unlock() {
  return {KeyringFault::Locked, "the keyring is waiting for the user to unlock it"};
}

}  // namespace tov::keyring
