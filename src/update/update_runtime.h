#pragma once

// The updater's managed state: the outcome of this process's last check, whether a check runs,
// whether the start-up check has been claimed, and the road its requests take.

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "base/http_client.h"
#include "core/app.h"
#include "update/update_status.h"

namespace tov::update {

// One HTTP request; tests put a fake in place of the network.
using Fetch = std::function<http::Outcome(const http::Request&)>;

class UpdateRuntime {
 public:
  UpdateRuntime() : m_fetch(http::send) {}
  explicit UpdateRuntime(Fetch fetch) : m_fetch(std::move(fetch)) {}

  static UpdateRuntime& get(App& app) { return app.state<UpdateRuntime>(); }

  // Sets the start-up flag in one atomic swap; true only for the first caller of the process.
  bool claim_startup_check() { return !m_startup_check_claimed.exchange(true); }
  bool startup_check_claimed() const { return m_startup_check_claimed.load(); }

  // Starts a check unless one runs: true when this caller may run it.
  bool begin_check() { return !m_checking.exchange(true); }
  void end_check() { m_checking.store(false); }
  bool checking() const { return m_checking.load(); }

  // Starts an install unless one runs: true when this caller may run it. An install that
  // started the new program leaves the flag set, as this process is on its way out.
  bool begin_install() { return !m_installing.exchange(true); }
  void end_install() { m_installing.store(false); }
  bool installing() const { return m_installing.load(); }

  // Held while the staged release files are written or removed (staged_releases.h): a check
  // that removes those no longer offered does so only while no install runs, and an install
  // that begins meanwhile writes its file only once that is done.
  std::unique_lock<std::mutex> hold_staged_files() { return std::unique_lock(m_staged_files); }

  UpdateStatus status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
  }
  void set_status(UpdateStatus status) {
    std::lock_guard lock(m_mutex);
    m_status = std::move(status);
  }

  http::Outcome fetch(const http::Request& request) const { return m_fetch(request); }

 private:
  mutable std::mutex m_mutex;
  std::mutex m_staged_files;
  UpdateStatus m_status = StatusUnknown{};
  std::atomic<bool> m_checking{false};
  std::atomic<bool> m_installing{false};
  std::atomic<bool> m_startup_check_claimed{false};
  Fetch m_fetch;
};

}  // namespace tov::update
