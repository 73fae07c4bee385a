#pragma once

// The open pages are asked before the browser restarts into an installed update, as before its
// last window closes: a page holding unsaved work may ask the person, and their "Stay" calls the
// restart off. The shell gives the asking; where none is managed (no windows) nothing is asked.
// Managed state.

#include <functional>

namespace tov::update {

enum class RestartAnswer { Restart, Stay };
using RestartAnswered = std::function<void(RestartAnswer)>;

struct RestartPages {
  // Asks every open page in turn; the answer comes once, on the main thread. Callable from any
  // thread; nothing waits for the person.
  std::function<void(RestartAnswered)> ask;
  // The restart did not happen after all (it failed once the pages had agreed): the pages that
  // let themselves go stay as they were.
  std::function<void()> call_off;
};

}  // namespace tov::update
