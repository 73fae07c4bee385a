#pragma once

// The GTK side of the tab web views: the browser's `TabViewHost` over the shell, and the
// content-view factory that gives each view its web context (profile, private session), its own
// user content manager with the page scripts, and the page handlers of the hook slots.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "browser/tabs/tab_view_host.h"
#include "core/shell.h"
#include "platform/pages/content_contexts.h"

namespace tov::platform {

class ShellApp;
class GtkShell;

class TabViews final : public browser::TabViewHost {
 public:
  explicit TabViews(ShellApp& app);

  // ---- browser::TabViewHost (any thread) ----
  bool window_exists(std::string_view window_label) override;
  browser::WindowMetrics window_metrics(std::string_view window_label) override;
  Status open_window(std::string_view window_label, std::string_view beside) override;
  void watch_window(std::string_view window_label,
                    browser::BrowserWindowListener listener) override;
  void focus_window(std::string_view window_label) override;
  bool window_has_focus(std::string_view window_label) override;
  void present_window(std::string_view window_label) override;
  void close_window(std::string_view window_label) override;
  void focus_interface(std::string_view window_label) override;
  void field_took_caret(std::string_view window_label, browser::ChromeField field) override;
  void keyboard_back_to_page(std::string_view window_label, browser::ChromeField field,
                             std::optional<std::string> view) override;
  void hold_keys_for_field(std::string_view window_label) override;
  void release_keys_without_field(std::string_view window_label) override;
  void keys_for_shown_page(std::string_view window_label,
                           std::optional<std::string> view) override;
  void address_field_left(std::string_view window_label) override;
  bool view_exists(std::string_view view_label) override;
  Result<browser::ViewBuild> build_view(const browser::TabViewSpec& spec) override;
  void set_view_rect(std::string_view view_label, const browser::Rect& rect) override;
  void set_view_zoom(std::string_view view_label, double zoom) override;
  void show_view(std::string_view view_label) override;
  void hide_view(std::string_view view_label) override;
  void focus_view(std::string_view view_label) override;
  void focus_shown_tab(std::string_view window_label, std::string_view view_label,
                       browser::TabSwitch how) override;
  void note_field_caret(std::string_view window_label, bool has_caret) override;
  void tab_left(std::string_view window_label, std::string_view view_label) override;
  void set_new_tab_buttons(std::string_view window_label,
                           std::vector<browser::Rect> buttons) override;
  void close_view(std::string_view view_label) override;
  browser::PageLeave ask_to_leave(std::string_view view_label,
                                  std::function<void()> leave) override;
  void set_view_muted(std::string_view view_label, bool muted) override;
  void run_page_script(std::string_view view_label, std::string script) override;
  void step_history(std::string_view view_label, int step) override;

  // ---- Main thread ----
  // The shell's content-view factory: the context named by the view request's key.
  WebKitWebView* make_view(const ContentViewSpec& spec);
  // Lets go of the web data of private sessions that have ended.
  void prune_private_sessions();
  ContentContexts& contexts() { return m_contexts; }
  // The context of the views of `context_key` (content_context_key).
  WebKitWebContext* context_of(std::string_view context_key);

 private:
  GtkShell& shell();
  bool is_content_view(std::string_view view_label);
  // Runs `work` with the shell on the main thread, not awaited.
  template <typename F>
  void post(F&& work);

  ShellApp& m_app;
  ContentContexts m_contexts;                             // main thread
  std::map<std::string, browser::TabViewSpec> m_pending;  // main thread, during a build
};

// The context key of a content view: "profile:<folder>", "private:<session key>", or empty for
// a window without a registered profile.
std::string content_context_key(const browser::TabViewSpec& spec);

// Makes the tab web views available to the browser: manages the host and installs the factory
// into the shell. Main thread, after the shell is built and before any tab opens.
std::shared_ptr<TabViews> install_tab_views(ShellApp& app);
// The web context the views of a window so described use (borrowed); null without the
// installed tab views. Main thread.
WebKitWebContext* content_context_for(ShellApp& app, const browser::TabViewSpec& spec);

}  // namespace tov::platform
