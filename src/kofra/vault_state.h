#pragma once

// The vault's managed state: everything the vault knows during a run lives here, behind one
// lock. It starts locked and empty; nothing of it is ever written to disk.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tov::kofra {

enum class VaultStatus : std::uint8_t {
  SignedOut,
  NoVault,
  NotEnrolled,
  Locked,
  Unlocked,
  Unavailable,
};

std::string_view vault_status_name(VaultStatus status);

struct VaultData {
  std::optional<std::string> email;
  std::optional<std::string> device_label;
  std::optional<std::string> pairing_code;
  std::optional<std::string> error;
  std::chrono::seconds auto_lock_timeout{0};
  VaultStatus status = VaultStatus::SignedOut;
  bool unlocked = false;  // no key material is held while false
};

class VaultState {
 public:
  VaultData snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_data;
  }
  bool is_locked() const {
    std::lock_guard lock(m_mutex);
    return !m_data.unlocked;
  }

 private:
  mutable std::mutex m_mutex;
  VaultData m_data;
};

}  // namespace tov::kofra
