#pragma once

// Milestones printed on standard error for the test suites and benchmarks: only in a test
// build and only when TOVRELIN_TRACE is set.

#include <string_view>

namespace tov::platform {

bool tracing();
void trace(std::string_view line);

// Traced runs only: every pass of the main loop that keeps it from polling for 1 ms or more is
// printed as "[TRACE] main-loop busy <ms> until <wall-clock ms>", for the benchmark of the
// loop's longest stalls. Main thread, before the loop runs.
void watch_main_loop();

}  // namespace tov::platform
