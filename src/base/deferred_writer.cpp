/*
 * Callers put writes into a keyed map under one mutex, and a single thread takes the whole map as
 * a batch and runs it with the mutex released. Flags in the shared queue tell that thread to cut
 * the delay short or to end, and a second condition tells waiting flushers that nothing is pending
 * or running.
 */
#include "base/deferred_writer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace tov {

struct DeferredWriter::Queue {
  explicit Queue(std::chrono::milliseconds d) : delay(d) {}
  const std::chrono::milliseconds delay;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::map<std::string, std::function<void()>> pending;
  std::chrono::steady_clock::time_point due;
  bool flush = false;
  bool urgent = false;
  bool busy = false;
  bool stop = false;
  std::size_t done = 0;
};

DeferredWriter::DeferredWriter(std::chrono::milliseconds delay)
    : m_queue(std::make_shared<Queue>(delay)), m_thread(run, m_queue) {}

DeferredWriter::~DeferredWriter() {
  {
    std::lock_guard lock(m_queue->mutex);
    m_queue->stop = true;
  }
  m_queue->wake.notify_all();
  // A thread cannot join itself. Detached, it still owns a share of the queue, so it can finish
  // after this object is gone.
  if (std::this_thread::get_id() == m_thread.get_id())
    m_thread.detach();
  else
    m_thread.join();
}

void DeferredWriter::schedule(const std::string& key, std::function<void()> write) {
  enqueue(key, std::move(write), Timing::AfterDelay);
}

void DeferredWriter::schedule_now(const std::string& key, std::function<void()> write) {
  enqueue(key, std::move(write), Timing::Now);
}

void DeferredWriter::enqueue(const std::string& key, std::function<void()> write, Timing timing) {
  {
    std::lock_guard lock(m_queue->mutex);
    if (timing == Timing::Now)
      m_queue->urgent = true;
    else if (m_queue->pending.empty())
      m_queue->due = std::chrono::steady_clock::now() + m_queue->delay;
    m_queue->pending[key] = std::move(write);
  }
  m_queue->wake.notify_all();
}

void DeferredWriter::flush() {
  // A write that flushed would wait for `busy` to clear, which its own thread does only after that
  // write returns.
  if (std::this_thread::get_id() == m_thread.get_id()) return;
  Queue& q = *m_queue;
  std::unique_lock lock(q.mutex);
  q.flush = true;
  q.wake.notify_all();
  q.idle.wait(lock, [&q] { return q.pending.empty() && !q.busy; });
  q.flush = false;
}

std::size_t DeferredWriter::writes_done() const {
  std::lock_guard lock(m_queue->mutex);
  return m_queue->done;
}

void DeferredWriter::run(std::shared_ptr<Queue> queue) {
  Queue& q = *queue;
  std::unique_lock lock(q.mutex);
  while (true) {
    if (q.pending.empty()) {
      q.idle.notify_all();
      // Checked only once nothing is pending, so writes queued before the stop still run.
      if (q.stop) return;
      q.wake.wait(lock, [&q] { return q.stop || !q.pending.empty(); });
      continue;
    }
    if (!q.flush && !q.stop && !q.urgent) {
      // Wait out the delay so later changes join this write; a flush, an urgent write or the
      // end cuts it short.
      q.wake.wait_until(lock, q.due, [&q] { return q.flush || q.stop || q.urgent; });
    }
    std::map<std::string, std::function<void()>> batch;
    batch.swap(q.pending);
    q.urgent = false;
    q.busy = true;
    // Released so that callers never wait on the disk and a write may itself schedule another,
    // which joins the next batch.
    lock.unlock();
    for (auto& [key, write] : batch) write();
    // The writes (and whatever they held) are let go before the queue is touched again.
    const std::size_t count = batch.size();
    batch.clear();
    lock.lock();
    q.busy = false;
    q.done += count;
  }
}

}  // namespace tov
