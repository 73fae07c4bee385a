#pragma once

// Connects the page handlers to every content web view: the navigation policy, page loads,
// titles, new-window requests and downloads, through the hook slots of the tab web views; and
// makes the page host, the desktop host, the download transfers and the autofill switch's
// browser side available. Main thread, once, after the shell is built and before any tab opens.

namespace tov::platform {

class ShellApp;

void install_page_handlers(ShellApp& app);

}  // namespace tov::platform
