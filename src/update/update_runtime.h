#pragma once

// The updater's managed state: the outcome of this process's last check, whether a check runs,
// and whether the start-up check has been claimed.

#include <atomic>
#include <mutex>
#include <optional>

#include "core/app.h"
#include "base/json.h"

namespace tov::update {

class UpdateRuntime {
 public:
  static UpdateRuntime& get(App& app) { return app.state<UpdateRuntime>(); }

  // Sets the start-up flag in one atomic swap; true only for the first caller of the process.
  bool claim_startup_check() { return !m_startup_check_claimed.exchange(true); }
  bool startup_check_claimed() const { return m_startup_check_claimed.load(); }
  bool checking() const { return m_checking.load(); }
  // The status of the last completed check; none until one completes.
  std::optional<Json> last_status() const {
    std::lock_guard lock(m_mutex);
    return m_last_status;
  }

 private:
  mutable std::mutex m_mutex;
  std::optional<Json> m_last_status;
  std::atomic<bool> m_checking{false};
  std::atomic<bool> m_startup_check_claimed{false};
};

}  // namespace tov::update
