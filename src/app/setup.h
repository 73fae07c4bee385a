#pragma once

// The set-up hook: runs once on the main thread when the event loop is ready, after the
// window "main" has been created hidden. It loads the profile, records the run, registers the
// managed objects and brings up the main window (or the first-run setup window). A failure is
// fatal ("Failed to setup app: ...").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "base/result.h"
#include "core/shell.h"

namespace tov {

namespace store {
struct UpdatePolicy;
}

Status app_setup(App& app);

// The first-run setup window: the main window's template with these changes.
WindowSpec setup_window_spec();

// The addresses of a deep-link event that go on to the sign-in: all of them when every one is
// an absolute URL, otherwise none.
std::vector<std::string> deep_link_urls_to_hand_on(const std::vector<std::string>& urls);

// What the setup window's end does: setup marked complete and saved, "bui-completed" emitted,
// and the main window shown and focused when it still exists.
void on_setup_window_destroyed(App& app);

}  // namespace tov
