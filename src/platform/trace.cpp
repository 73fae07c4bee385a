/*
 * Writes lines to standard error, flushed one by one, when a flag read from the environment on
 * first use is set.
 */
#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>

#include "base/build_config.h"

namespace tov::platform {

bool tracing() {
  static const bool on = config::test_build() && std::getenv("TOVRELIN_TRACE") != nullptr;
  return on;
}

void trace(std::string_view line) {
  if (!tracing()) return;
  std::fprintf(stderr, "[TRACE] %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

}  // namespace tov::platform
