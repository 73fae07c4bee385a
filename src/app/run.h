#pragma once

namespace tov {

// Starts the browser and runs the event loop; never returns (the process exits with the
// loop's status).
[[noreturn]] void run(int argc, char** argv);

}  // namespace tov
