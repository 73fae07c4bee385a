#pragma once

// Parking: a task that meets something only the user can settle (the desktop's keyring unlock
// prompt) does not wait for it on its worker thread. It asks to be run again once the thing is
// settled, ends at once, and its worker is free meanwhile: however long the user leaves the
// prompt up, the tasks behind it hold no thread.

#include <functional>

namespace tov {

// Called once, on any thread, when the task may run again.
using Resume = std::function<void()>;
// Keeps the resume and calls it once the thing waited for is settled (at once when it already is).
using ResumeWhen = std::function<void(Resume)>;

// Inside a parkable task: asks to run it again when `when` resumes it. Only the first request of
// a run counts. False when this thread runs no parkable task: the caller must then settle on
// its own (wait, or fail).
bool park_current_task(ResumeWhen when);

// Whether the parkable task on this thread has asked to be parked: whatever it goes on to do is
// dropped, so it should end without acting (no events, no reports).
bool current_task_parked();

// The parked task on this thread is not run again: another run answers for it. Nothing when the
// task has not parked.
void forgo_current_resume();

// Whether the parkable task on this thread runs again after it parked (its first run asked for
// what it waits on; this run must not ask again, or it would never settle).
bool current_task_resumed();

// Makes the work run on this thread while it lives a parkable task (see run_parkable).
class ParkScope {
 public:
  enum class Run { First, Resumed };
  explicit ParkScope(Run run = Run::First);
  ~ParkScope();
  ParkScope(const ParkScope&) = delete;
  ParkScope& operator=(const ParkScope&) = delete;

  bool parked() const { return m_requested; }
  // The request, once; the scope stays parked.
  ResumeWhen take() { return std::move(m_when); }

  // The scope on this thread, if any (used to carry a request across a thread the task waits on).
  static ParkScope* current();

 private:
  friend bool park_current_task(ResumeWhen);
  friend bool current_task_parked();
  friend bool current_task_resumed();
  friend void forgo_current_resume();
  friend class ParkRelay;
  ResumeWhen m_when;
  bool m_requested = false;
  bool m_resumed;
  ParkScope* m_outer;
};

// On a thread that runs work for a task waiting on it (a pool for blocking calls): park requests
// made here go to that task's scope. The task waits for the work, so its scope outlives it.
class ParkRelay {
 public:
  explicit ParkRelay(ParkScope* target);
  ~ParkRelay();
  ParkRelay(const ParkRelay&) = delete;
  ParkRelay& operator=(const ParkRelay&) = delete;

 private:
  ParkScope* m_previous;
};

// Runs `work` on this thread as a parkable task; when it parks, it is run again through
// `repost` (for instance spawning it as a new task) once resumed, as often as it parks.
void run_parkable(std::function<void()> work, std::function<void(std::function<void()>)> repost);

}  // namespace tov
