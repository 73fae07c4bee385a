#pragma once

// SIGTERM (a desktop's logout or shutdown), SIGINT (Ctrl+C in a terminal) and SIGHUP (the
// terminal gone) end the run by the road of the last window's close: the session saved, the
// run recorded clean, the windows' places written. Caught through the main loop, so the exit
// runs as any other main-thread work; a signal during start-up ends the run once the set-up is
// done. Once the first has been taken, these signals have their default action again: a second
// one ends the process at once, however long the exit takes.
//
// A logout may take the display away before its SIGTERM, or instead of it. That end is the
// desktop's too: the run ends by the same road as far as it goes without the display (the
// windows' places, written as they change, are not read again), where GDK would end the
// process at once with status 1 and the run left unclean.

#include <functional>

namespace tov::platform {

class ShellApp;

// Main thread, as early as can be: a signal before this ends the process at once.
void end_run_on_signals(ShellApp& app);

// Main thread, once the display is open. `end` is the exit road that needs no display (the
// session and the run record written, no toolkit call); it runs once, on a thread of its own,
// when the X server's connection breaks (the browser's I/O error handler in place of GDK's)
// or the Wayland compositor's hangs up (seen before GDK's own event source sees it). The
// process then ends with status 0, or 1 when the road did not finish in time (a lock held by
// the very thread that met the display's end).
void end_run_on_display_loss(std::function<void()> end);

// Calls `hung_up` on the main loop, once, when the other end of the connection `fd` has gone;
// data waiting on it is not read. Seen before sources of lower priority (GDK's events) look at
// the same connection. Returns the source's id.
unsigned watch_for_hang_up(int fd, std::function<void()> hung_up);

}  // namespace tov::platform
