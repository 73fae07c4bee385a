#include "base/deferred_writer.h"

#include <utility>
#include <vector>

namespace tov {

DeferredWriter::DeferredWriter(std::chrono::milliseconds delay)
    : m_delay(delay), m_thread([this] { run(); }) {}

DeferredWriter::~DeferredWriter() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void DeferredWriter::schedule(const std::string& key, std::function<void()> write) {
  {
    std::lock_guard lock(m_mutex);
    if (m_pending.empty()) m_due = std::chrono::steady_clock::now() + m_delay;
    m_pending[key] = std::move(write);
  }
  m_wake.notify_all();
}

void DeferredWriter::flush() {
  std::unique_lock lock(m_mutex);
  if (std::this_thread::get_id() == m_thread.get_id()) return;
  m_flush = true;
  m_wake.notify_all();
  m_idle.wait(lock, [this] { return m_pending.empty() && !m_busy; });
  m_flush = false;
}

std::size_t DeferredWriter::writes_done() const {
  std::lock_guard lock(m_mutex);
  return m_done;
}

void DeferredWriter::run() {
  std::unique_lock lock(m_mutex);
  while (true) {
    if (m_pending.empty()) {
      m_idle.notify_all();
      if (m_stop) return;
      m_wake.wait(lock, [this] { return m_stop || !m_pending.empty(); });
      continue;
    }
    if (!m_flush && !m_stop) {
      // Wait out the delay so later changes join this write; a flush or the end cuts it short.
      if (m_wake.wait_until(lock, m_due, [this] { return m_flush || m_stop; })) {
        // woken early: write now
      }
    }
    std::map<std::string, std::function<void()>> batch;
    batch.swap(m_pending);
    m_busy = true;
    lock.unlock();
    for (auto& [key, write] : batch) write();
    lock.lock();
    m_busy = false;
    m_done += batch.size();
  }
}

}  // namespace tov
