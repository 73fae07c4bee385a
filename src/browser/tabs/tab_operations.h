#pragma once

// The window and tab operations the session restore and the window-event handler need from the
// browser code: everything that builds, shows or lays out native views. The restore's own
// bookkeeping works on `BrowserState` directly; only these go through the seam, so the restore
// can be exercised without a display.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/model/browser_state.h"

namespace tov {

class TabOperations {
 public:
  virtual ~TabOperations() = default;

  // Resolves the address, opens it as the window's new active tab with its content web view,
  // emits `tabs-changed` and saves the session. "empty address" when it resolves to nothing.
  virtual Result<browser::Tab> create_tab_in_window(std::string_view window_label,
                                                    std::string_view address) = 0;
  // Appends a tab per address to the window's strip without loading it: no content web view is
  // built and nothing is activated, sent or saved. Such a tab keeps its address and title and
  // gets its web view when it is first shown. The new tab per address, in order; none where the
  // address resolves to nothing, and for every address when the window is gone.
  virtual std::vector<std::optional<browser::Tab>> add_unloaded_tabs(
      std::string_view window_label, const std::vector<std::string>& addresses) = 0;
  // Makes the tab its window's active tab (shows, focuses and lays it out; a tab without its
  // web view gets it now).
  virtual Status activate_tab_in_window(std::string_view tab_id) = 0;
  // Opens a new ordinary browser window of the default profile with the full chrome; the start
  // tabs are queued for it before its interface can ask for them. Answers its label.
  virtual Result<std::string> open_browser_window(std::vector<browser::StartTab> start_tabs) = 0;
  // Sends the window's tab list to its interface.
  virtual void emit_tabs_changed(std::string_view window_label) = 0;
  // Evaluates the mute script with `muted` in the content web view with that label; a web view
  // that is gone, or a failed evaluation, is ignored.
  virtual void set_page_muted(std::string_view webview_label, bool muted) = 0;
  // Lays the window's web views out again from its size and scale.
  virtual void layout_window(std::string_view window_label) = 0;
};

}  // namespace tov
