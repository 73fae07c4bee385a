#pragma once

// An in-memory keyring for unit tests, with failures that can be injected per operation and,
// optionally, per account. Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "kestrany_id/keyring.h"

namespace tov::testing {

enum class KeyringOp { Set, Get, Remove };

class MemoryKeyring final : public keyring::Keyring {
 public:
  // Every later call of `op` (on `account`, or on any account when it is empty) fails with
  // `error` until `heal` is called.
  void fail(KeyringOp op, keyring::KeyringError error, std::string account = {}) {
    std::lock_guard lock(m_mutex);
    m_failures[{op, std::move(account)}] = std::move(error);
  }
  void heal() {
    std::lock_guard lock(m_mutex);
    m_failures.clear();
  }

  keyring::KeyringStatus set(const std::string& service, const std::string& account,
                             const std::string& secret) override {
    std::lock_guard lock(m_mutex);
    ++m_calls[KeyringOp::Set];
    if (auto e = failure_locked(KeyringOp::Set, account)) return *e;
    m_entries[{service, account}] = secret;
    return keyring::keyring_done();
  }
  keyring::KeyringResult<std::string> get(const std::string& service,
                                          const std::string& account) override {
    std::lock_guard lock(m_mutex);
    ++m_calls[KeyringOp::Get];
    if (auto e = failure_locked(KeyringOp::Get, account)) return *e;
    auto it = m_entries.find({service, account});
    if (it == m_entries.end()) return no_entry();
    return it->second;
  }
  keyring::KeyringStatus remove(const std::string& service, const std::string& account) override {
    std::lock_guard lock(m_mutex);
    ++m_calls[KeyringOp::Remove];
    if (auto e = failure_locked(KeyringOp::Remove, account)) return *e;
    if (m_entries.erase({service, account}) == 0) return no_entry();
    return keyring::keyring_done();
  }

  // Test helpers: direct access that bypasses failures and counters.
  std::optional<std::string> peek(const std::string& service, const std::string& account) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find({service, account});
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
  }
  void put(const std::string& service, const std::string& account, std::string secret) {
    std::lock_guard lock(m_mutex);
    m_entries[{service, account}] = std::move(secret);
  }
  int calls(KeyringOp op) const {
    std::lock_guard lock(m_mutex);
    auto it = m_calls.find(op);
    return it == m_calls.end() ? 0 : it->second;
  }
  std::size_t size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
  }

  static keyring::KeyringError no_entry() {
    return {keyring::KeyringFault::NoEntry, "no matching entry in the keyring"};
  }

 private:
  std::optional<keyring::KeyringError> failure_locked(KeyringOp op, const std::string& account) {
    if (auto it = m_failures.find({op, account}); it != m_failures.end()) return it->second;
    if (auto it = m_failures.find({op, std::string()}); it != m_failures.end()) return it->second;
    return std::nullopt;
  }

  mutable std::mutex m_mutex;
  std::map<std::pair<std::string, std::string>, std::string> m_entries;
  std::map<std::pair<KeyringOp, std::string>, keyring::KeyringError> m_failures;
  std::map<KeyringOp, int> m_calls;
};

}  // namespace tov::testing
