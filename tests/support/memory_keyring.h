#pragma once

// An in-memory keyring for unit tests, with failures that can be injected per operation and,
// optionally, per account, and a lock behind a scripted unlock prompt (the process's real
// prompt rules, see kestrany_id/unlock_prompt.h). Thread-safe.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "kestrany_id/keyring.h"
#include "kestrany_id/unlock_prompt.h"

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

  // Locks every entry: operations meet the unlock prompt, which the test answers.
  void lock_behind_prompt() {
    std::lock_guard lock(m_mutex);
    m_locked = true;
  }
  // Answers the prompt that is up; false when none is.
  bool answer_prompt(bool unlocked) {
    keyring::UnlockPrompt::Answered answered;
    {
      std::lock_guard lock(m_mutex);
      if (!m_answer) return false;
      answered = std::exchange(m_answer, {});
      if (unlocked) m_locked = false;
    }
    answered(unlocked);
    return true;
  }
  int prompts_raised() const {
    std::lock_guard lock(m_mutex);
    return m_prompts;
  }
  bool prompt_showing() const { return m_prompt.showing(); }
  void forget_declined_unlock() override { m_prompt.forget_decline(); }

 protected:
  keyring::KeyringStatus write(const std::string& service, const std::string& account,
                               const std::string& secret, keyring::Prompting prompting) override {
    if (auto e = pass_lock(prompting)) return *e;
    std::lock_guard lock(m_mutex);
    ++m_calls[KeyringOp::Set];
    if (auto e = failure_locked(KeyringOp::Set, account)) return *e;
    m_entries[{service, account}] = secret;
    return keyring::keyring_done();
  }
  keyring::KeyringResult<std::string> read(const std::string& service, const std::string& account,
                                           keyring::Prompting prompting) override {
    if (auto e = pass_lock(prompting)) return *e;
    std::lock_guard lock(m_mutex);
    ++m_calls[KeyringOp::Get];
    if (auto e = failure_locked(KeyringOp::Get, account)) return *e;
    auto it = m_entries.find({service, account});
    if (it == m_entries.end()) return no_entry();
    return it->second;
  }
  keyring::KeyringStatus erase(const std::string& service, const std::string& account,
                               keyring::Prompting prompting) override {
    if (auto e = pass_lock(prompting)) return *e;
    std::lock_guard lock(m_mutex);
    ++m_calls[KeyringOp::Remove];
    if (auto e = failure_locked(KeyringOp::Remove, account)) return *e;
    if (m_entries.erase({service, account}) == 0) return no_entry();
    return keyring::keyring_done();
  }

 public:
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
  static keyring::KeyringError locked_error() {
    return {keyring::KeyringFault::Locked, "the keyring holding this entry is locked"};
  }

  // None when the keyring is unlocked (or was unlocked by the prompt); otherwise the error.
  std::optional<keyring::KeyringError> pass_lock(keyring::Prompting prompting) {
    {
      std::lock_guard lock(m_mutex);
      if (!m_locked) return std::nullopt;
    }
    const auto show = [this](keyring::UnlockPrompt::Answered answered) {
      std::lock_guard lock(m_mutex);
      ++m_prompts;
      m_answer = std::move(answered);
    };
    switch (m_prompt.meet_locked(prompting, show)) {
      case keyring::UnlockPrompt::Next::Fail:
        return locked_error();
      case keyring::UnlockPrompt::Next::Parked:
        return keyring::awaiting_unlock();
      case keyring::UnlockPrompt::Next::LookAgain:
        break;
    }
    std::lock_guard lock(m_mutex);
    if (m_locked) return locked_error();
    return std::nullopt;
  }

  std::optional<keyring::KeyringError> failure_locked(KeyringOp op, const std::string& account) {
    if (auto it = m_failures.find({op, account}); it != m_failures.end()) return it->second;
    if (auto it = m_failures.find({op, std::string()}); it != m_failures.end()) return it->second;
    return std::nullopt;
  }

  mutable std::mutex m_mutex;
  std::map<std::pair<std::string, std::string>, std::string> m_entries;
  std::map<std::pair<KeyringOp, std::string>, keyring::KeyringError> m_failures;
  std::map<KeyringOp, int> m_calls;
  bool m_locked = false;
  int m_prompts = 0;
  keyring::UnlockPrompt::Answered m_answer;
  keyring::UnlockPrompt m_prompt;
};

}  // namespace tov::testing
