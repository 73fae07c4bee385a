#pragma once

// Runs blocking work on the pool for blocking calls and waits for it from a task thread. A park
// request made by the work (it met the keyring's unlock prompt) is the waiting task's own.

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/app.h"
#include "core/parking.h"

namespace tov::kestrany_id {

// The work's result; none when the work ended without one (it threw, or the pool dropped it at
// shutdown).
template <typename F>
auto run_blocking(App& app, F work) -> std::optional<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  app.spawn_blocking([promise, work = std::move(work), scope = ParkScope::current()]() mutable {
    ParkRelay relay(scope);
    try {
      promise->set_value(work());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  try {
    return future.get();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tov::kestrany_id
