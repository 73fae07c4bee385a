#pragma once

// Run events of the application that the shell layer raises and the application shell acts on.
// Toolkit-free. Hooks are added before the event loop runs (by `run` or the set-up hook) and
// are called on the main thread in the order they were added.

#include <functional>
#include <optional>

#include "core/run_event.h"

namespace tov {

class App;

using RunEventHook = std::function<void(App&, const RunEvent&)>;

// Adds a hook that `on_run_event` calls for every run event.
void add_run_event_hook(RunEventHook hook);

// Hands one run event to every hook, in the order they were added.
void on_run_event(App& app, const RunEvent& event);

}  // namespace tov
