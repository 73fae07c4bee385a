/*
 * Keeps, for each thread, a pointer to the scope of the parkable task it is running, and runs a
 * task again after it asked to park. The request is stored in that scope while the work runs; once
 * the work returns, the request is given a callback that reposts the same work as a Resumed run,
 * which may park again.
 */
#include "core/parking.h"

#include <memory>
#include <utility>

namespace tov {
namespace {
thread_local ParkScope* t_scope = nullptr;
}  // namespace

ParkScope::ParkScope(Run run) : m_resumed(run == Run::Resumed), m_outer(t_scope) {
  t_scope = this;
}

ParkScope::~ParkScope() {
  t_scope = m_outer;
}

ParkScope* ParkScope::current() {
  return t_scope;
}

bool park_current_task(ResumeWhen when) {
  ParkScope* scope = t_scope;
  if (!scope) return false;
  // A later request still returns true although its `when` is dropped, as the first one already
  // covers the task.
  if (!scope->m_requested) {
    scope->m_requested = true;
    scope->m_when = std::move(when);
  }
  return true;
}

bool current_task_parked() {
  return t_scope && t_scope->m_requested;
}

void forgo_current_resume() {
  // m_requested stays set, so the run still counts as parked; the empty m_when is what stops the
  // repost.
  if (t_scope && t_scope->m_requested) t_scope->m_when = nullptr;
}

bool current_task_resumed() {
  return t_scope && t_scope->m_resumed;
}

ParkRelay::ParkRelay(ParkScope* target) : m_previous(t_scope) {
  t_scope = target;
}

ParkRelay::~ParkRelay() {
  t_scope = m_previous;
}

namespace {

void run_parkable_as(ParkScope::Run run, std::function<void()> work,
                     std::function<void(std::function<void()>)> repost) {
  ResumeWhen when;
  {
    ParkScope scope(run);
    work();
    if (!scope.parked()) return;
    when = scope.take();
  }
  if (!when) return;  // another run answers for this one
  auto shared_work = std::make_shared<std::function<void()>>(std::move(work));
  auto shared_repost =
      std::make_shared<std::function<void(std::function<void()>)>>(std::move(repost));
  // Called only after the scope has closed, since `when` may resume at once.
  when([shared_work, shared_repost] {
    (*shared_repost)([shared_work, shared_repost] {
      run_parkable_as(ParkScope::Run::Resumed, *shared_work, *shared_repost);
    });
  });
}

}  // namespace

void run_parkable(std::function<void()> work, std::function<void(std::function<void()>)> repost) {
  run_parkable_as(ParkScope::Run::First, std::move(work), std::move(repost));
}

}  // namespace tov
