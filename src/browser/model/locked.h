#pragma once

// A value behind its own mutex. The only way in is a short-lived guard, so every access is
// visibly under the lock and nothing leaks a reference past it by accident.

#include <mutex>
#include <utility>

namespace tov::browser {

template <typename T>
class Locked {
 public:
  class Guard {
   public:
    Guard(std::mutex& mutex, T& value) : m_lock(mutex), m_value(&value) {}
    T& operator*() const { return *m_value; }
    T* operator->() const { return m_value; }

   private:
    std::unique_lock<std::mutex> m_lock;
    T* m_value;
  };

  Locked() = default;
  explicit Locked(T value) : m_value(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  Guard lock() { return Guard(m_mutex, m_value); }

  // Runs `f` with the value under the lock and returns what it returns.
  template <typename F>
  auto with(F&& f) {
    std::lock_guard lock(m_mutex);
    return std::forward<F>(f)(m_value);
  }

 private:
  std::mutex m_mutex;
  T m_value{};
};

}  // namespace tov::browser
