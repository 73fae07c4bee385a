#pragma once

// What a test driver's session drives (test builds started by a WebDriver only): the main
// window's interface first, and for each further view it asks for, a browser window opened the
// way the browser opens its own, whose interface view it is given.

#include <string>
#include <vector>

namespace tov::platform {

class ShellApp;

// Whether this start is driven: a test build, the `--automation` switch, and the inspector
// address that the driver hands to the program it starts.
bool automation_requested(const std::vector<std::string>& args, const char* inspector_address);

// Main thread, after the tab web views are installed.
void install_automation_views(ShellApp& app);

}  // namespace tov::platform
