#pragma once

// SIGTERM (a desktop's logout or shutdown), SIGINT (Ctrl+C in a terminal) and SIGHUP (the
// terminal gone) end the run by the road of the last window's close: the session saved, the
// run recorded clean, the windows' places written. Caught through the main loop, so the exit
// runs as any other main-thread work; a signal during start-up ends the run once the set-up is
// done. Once the first has been taken, these signals have their default action again: a second
// one ends the process at once, however long the exit takes.

namespace tov::platform {

class ShellApp;

// Main thread, as early as can be: a signal before this ends the process at once.
void end_run_on_signals(ShellApp& app);

}  // namespace tov::platform
