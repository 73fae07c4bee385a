/*
 * Carries out the `TabOperations` interface by forwarding to the browser's free functions with the
 * stored `App`. Results and errors are returned as they come.
 */
#include "browser/tabs/browser_tab_operations.h"

#include "browser/common/page_scripts.h"
#include "browser/tabs/tab_command_operations.h"

namespace tov::browser {

Result<Tab> BrowserTabOperations::create_tab_in_window(std::string_view window_label,
                                                       std::string_view address) {
  // The `browser::` qualifier is needed: the bare name would find this member, which hides the
  // free function.
  return browser::create_tab_in_window(m_app, window_label, address);
}

std::vector<std::optional<Tab>> BrowserTabOperations::add_unloaded_tabs(
    std::string_view window_label, const std::vector<std::string>& addresses) {
  return browser::add_unloaded_tabs(m_app, window_label, addresses);
}

Status BrowserTabOperations::activate_tab_in_window(std::string_view tab_id) {
  return browser::activate_tab_in_window(m_app, tab_id);
}

Result<std::string> BrowserTabOperations::open_browser_window(std::vector<StartTab> start_tabs) {
  // Callers give only the tabs; the window itself is always requested as a default one of the
  // Normal kind.
  return browser::open_browser_window(m_app, default_window_request(WindowKind::Normal),
                                      std::move(start_tabs));
}

void BrowserTabOperations::emit_tabs_changed(std::string_view window_label) {
  browser::emit_tabs_changed(m_app, window_label);
}

void BrowserTabOperations::set_page_muted(std::string_view webview_label, bool muted) {
  // Goes to the view host alone; no tab record is changed here.
  view_host(m_app).set_view_muted(webview_label, muted);
}

void BrowserTabOperations::layout_window(std::string_view window_label) {
  browser::layout_window(m_app, window_label);
}

}  // namespace tov::browser
