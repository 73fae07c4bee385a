#pragma once

// What the browser's own notice says over a page that has taken the whole screen: which site
// has it, named as the address field names it, and how to leave. A page can draw anything,
// the browser's tab strip and address bar included; the notice is the browser's word on it.

#include <string>
#include <string_view>

namespace tov::browser {

inline constexpr const char* kFullscreenLeaveHint = "Press Esc to leave full screen";

// The site of the address as the address field shows it: its host, with the port when it is
// not the scheme's own, without a leading "www."; empty for an address without a host (a file,
// a data address), which the notice then does not name.
std::string fullscreen_notice_site(std::string_view address);

}  // namespace tov::browser
