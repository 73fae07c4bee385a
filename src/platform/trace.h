#pragma once

// Milestones printed on standard error for the test suites and benchmarks: only in a test
// build and only when TOVRELIN_TRACE is set.

#include <string_view>

namespace tov::platform {

bool tracing();
void trace(std::string_view line);

}  // namespace tov::platform
