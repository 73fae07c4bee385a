#pragma once

// The page's side of the bridge between a web page and the browser, injected at the start of
// every top document of a tab's content web view: the bridge itself, in the browser's own script
// world, and the popup gate, in the page's world.

#include <string>

namespace tov::browser {

// The script message channel the bridge reports through, registered in its world only.
inline constexpr const char* kPageReportChannel = "tovrelinReport";

// The bridge with the run's shortcut token, its scheme and the autofill setting written in.
std::string page_bridge_script(bool autofill);

// Replaces `window.open` with one that opens nothing more than 5 s after the last trusted
// gesture.
const std::string& popup_gate_script();

}  // namespace tov::browser
