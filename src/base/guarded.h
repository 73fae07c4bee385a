#pragma once

// A value behind its own mutex that breaks for good when a holder fails part-way: if an
// exception leaves a guard's scope, the value may be half-changed, so every later attempt to
// take the lock is a fatal error instead of a read of broken state.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace tov {

template <typename T>
class Guarded {
 public:
  class Guard {
   public:
    explicit Guard(Guarded& owner)
        : m_owner(owner), m_lock(owner.m_mutex), m_exceptions(std::uncaught_exceptions()) {
      if (m_owner.m_broken) {
        std::string line = "the " + m_owner.m_name + " lock is broken: an earlier change failed\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        std::abort();
      }
    }
    ~Guard() {
      if (std::uncaught_exceptions() > m_exceptions) m_owner.m_broken = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    T& operator*() const { return m_owner.m_value; }
    T* operator->() const { return &m_owner.m_value; }

   private:
    Guarded& m_owner;
    std::unique_lock<std::mutex> m_lock;
    int m_exceptions;
  };

  explicit Guarded(std::string name, T value = T{})
      : m_name(std::move(name)), m_value(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Guard lock() { return Guard(*this); }

  // Runs `f` with the value under the lock and returns what it returns.
  template <typename F>
  decltype(auto) with(F&& f) {
    Guard guard(*this);
    return std::forward<F>(f)(*guard);
  }

 private:
  std::string m_name;
  std::mutex m_mutex;
  bool m_broken = false;  // only read and written under m_mutex
  T m_value;
};

}  // namespace tov
