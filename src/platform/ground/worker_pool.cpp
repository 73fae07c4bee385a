/*
 * Runs posted functions on threads that are added on demand and leave when idle. post queues work
 * under m_mutex, and worker_main takes it from the front and runs it with the lock released, so a
 * task may itself post. The queue, the counters and both thread lists share that one mutex. A
 * worker leaves only when the queue is empty, which is how shutdown lets queued work finish.
 */
#include "platform/ground/worker_pool.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace tov::platform {

WorkerPool::WorkerPool(std::string name, PoolLimits limits)
    : m_name(std::move(name)), m_limits(limits) {
  // With a maximum of 0 no worker could start and queued work would wait forever. A minimum of 5
  // with a maximum of 2 becomes 2.
  if (m_limits.max_threads == 0) m_limits.max_threads = 1;
  m_limits.min_threads = std::min(m_limits.min_threads, m_limits.max_threads);
  std::lock_guard lock(m_mutex);
  for (std::size_t i = 0; i < m_limits.min_threads; ++i) start_worker_locked();
}

WorkerPool::~WorkerPool() {
  shutdown();
}

void WorkerPool::start_worker_locked() {
  ++m_live;
  m_threads.emplace_back([this] { worker_main(); });
}

void WorkerPool::post(std::function<void()> work) {
  std::lock_guard lock(m_mutex);
  if (m_stopping) return;
  m_queue.push_back(std::move(work));
  // Join the threads that timed out before starting a new one, so the vector stays small.
  if (!m_finished.empty()) {
    for (auto id : m_finished) {
      auto it = std::find_if(m_threads.begin(), m_threads.end(),
                             [&](const std::thread& t) { return t.get_id() == id; });
      if (it != m_threads.end()) {
        it->detach();  // it has returned from worker_main; nothing of it remains to wait for
        m_threads.erase(it);
      }
    }
    m_finished.clear();
  }
  // A notified worker counts as idle until it wakes, so idle workers are compared with queued
  // items: one idle worker and a second item queued before it wakes gives 1 < 2 and starts a
  // thread.
  if (m_idle < m_queue.size() && m_live < m_limits.max_threads) start_worker_locked();
  m_wake.notify_one();
}

void WorkerPool::worker_main() {
  // Linux takes thread names of at most 15 characters and rejects longer ones.
  std::string thread_name = m_name.substr(0, 15);
  pthread_setname_np(pthread_self(), thread_name.c_str());
  std::unique_lock lock(m_mutex);
  for (;;) {
    ++m_idle;
    bool woke = m_wake.wait_for(lock, m_limits.idle_timeout,
                                [&] { return m_stopping || !m_queue.empty(); });
    --m_idle;
    if (m_queue.empty()) {
      if (m_stopping) break;
      // The lock is held from this test until m_live drops, so two workers timing out together
      // cannot both go below the minimum.
      if (!woke && m_live > m_limits.min_threads) {
        m_finished.push_back(std::this_thread::get_id());
        break;
      }
      continue;
    }
    auto work = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: a task failed: %s\n", m_name.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "%s: a task failed\n", m_name.c_str());
    }
    lock.lock();
  }
  --m_live;
  m_exited.notify_all();
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    // Taking the list out lets the joins run without the lock, which the workers need to finish. A
    // second call finds it empty.
    threads.swap(m_threads);
    m_finished.clear();
  }
  m_wake.notify_all();
  for (auto& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else if (t.joinable()) {
      t.join();
    }
  }
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lock(m_mutex);
  return m_live;
}

}  // namespace tov::platform
