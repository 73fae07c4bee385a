#include "kestrany_id/unlock_prompt.h"

#include <utility>

namespace tov::keyring {

UnlockPrompt::Next UnlockPrompt::meet_locked(Prompting prompting, const Show& show) {
  std::unique_lock lock(m_mutex);
  if (prompting == Prompting::Never || m_state == State::Declined) return Next::Fail;
  const bool raise = m_state == State::Idle;
  m_state = State::Showing;
  const std::uint64_t round = m_rounds;
  const bool parked = park_current_task([this](Resume resume) {
    std::unique_lock lock(m_mutex);
    if (m_state == State::Showing) {
      m_parked.push_back(std::move(resume));
      return;
    }
    lock.unlock();
    resume();  // answered already, between the park and this registration
  });
  if (raise) {
    lock.unlock();
    show([this](bool unlocked) { answer(unlocked); });
    lock.lock();
  }
  if (parked) return Next::Parked;
  // Outside any parkable task: this thread waits for the answer.
  m_answered.wait(lock, [&] { return m_rounds != round; });
  return m_state == State::Declined ? Next::Fail : Next::LookAgain;
}

void UnlockPrompt::answer(bool unlocked) {
  std::vector<Resume> parked;
  {
    std::lock_guard lock(m_mutex);
    m_state = unlocked ? State::Idle : State::Declined;
    ++m_rounds;
    parked = std::exchange(m_parked, {});
  }
  m_answered.notify_all();
  for (auto& resume : parked) resume();
}

void UnlockPrompt::forget_decline() {
  // A task run again after the prompt was answered is no new act of the user.
  if (current_task_resumed()) return;
  std::lock_guard lock(m_mutex);
  if (m_state == State::Declined) m_state = State::Idle;
}

bool UnlockPrompt::declined() const {
  std::lock_guard lock(m_mutex);
  return m_state == State::Declined;
}

bool UnlockPrompt::showing() const {
  std::lock_guard lock(m_mutex);
  return m_state == State::Showing;
}

}  // namespace tov::keyring
