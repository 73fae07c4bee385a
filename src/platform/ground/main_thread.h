#pragma once

// The GTK main thread: which thread it is, and handing work to it.

#include <functional>

namespace tov::platform {

// Records the calling thread as the main thread (the one that runs the GTK event loop).
void mark_main_thread();
bool is_main_thread();

// Runs `work` on the main thread: inline when called there, otherwise queued on the default
// main context in the order of posting. Work queued from other threads is never run inline,
// even before the event loop runs.
void post_to_main(std::function<void()> work);

}  // namespace tov::platform
