/*
 * Lets code that knows only the `TabOperations` interface work on the tabs of one `App`. The
 * object holds nothing but a reference to it, so it is cheap to create wherever the interface is
 * asked for.
 */
#pragma once

// The browser's side of the application shell's tab-operations seam (session restore and the
// browser-window event handler).

#include "browser/tabs/tab_operations.h"
#include "core/app.h"

namespace tov::browser {

class BrowserTabOperations : public TabOperations {
 public:
  explicit BrowserTabOperations(App& app) : m_app(app) {}

  Result<Tab> create_tab_in_window(std::string_view window_label,
                                   std::string_view address) override;
  std::vector<std::optional<Tab>> add_unloaded_tabs(
      std::string_view window_label, const std::vector<std::string>& addresses) override;
  Status activate_tab_in_window(std::string_view tab_id) override;
  Result<std::string> open_browser_window(std::vector<StartTab> start_tabs) override;
  void emit_tabs_changed(std::string_view window_label) override;
  void set_page_muted(std::string_view webview_label, bool muted) override;
  void layout_window(std::string_view window_label) override;

 private:
  // Not owned: the `App` must outlive this object.
  App& m_app;
};

}  // namespace tov::browser
