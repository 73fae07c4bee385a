#pragma once

// Split view: the active tab in the left pane and a chosen partner tab in the right pane.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/model/browser_state.h"

namespace tov::browser {

struct PaneView {
  std::string label;    // content web-view label
  std::string address;  // the tab's page address
  bool operator==(const PaneView&) const = default;
};

struct SplitPlan {
  std::vector<PaneView> show;     // active tab first, then the partner
  bool split = false;             // split view on afterwards
  std::vector<std::string> hide;  // strip order
};

// Applies a request to the window's record (the caller holds the `windows` lock): none leaves
// split view, the empty text enters it, a tab id pairs that tab beside the active one. A failure
// leaves the record unchanged.
Result<SplitPlan> apply_split_request(BrowserWindow& window,
                                      const std::optional<std::string>& requested);

// The tab's page address when its target is web and the address parses.
std::optional<std::string> web_page_address(const Tab& tab);

}  // namespace tov::browser
