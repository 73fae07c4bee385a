/*
 * Lets tab code run against plain maps and lets a test read back what was asked of the host.
 * Commands mostly append a line of text to calls, in call order, while page scripts go to a list
 * of their own. A test prepares the outcome by filling the public fields, such as the existing
 * windows, the focused ones or an error text, then runs the code and compares take_calls or the
 * view records.
 */
#pragma once

// A display-free TabViewHost: windows and views are names in maps, every call is recorded.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "browser/tabs/tab_view_host.h"

namespace tov::browser::testing {

class FakeViewHost : public TabViewHost {
 public:
  struct View {
    TabViewSpec spec;
    Rect rect;
    bool visible = false;
    std::optional<double> zoom;
    bool muted = false;
  };

  bool window_exists(std::string_view label) override { return windows.count(std::string(label)); }
  // An unknown window yields default metrics rather than a failure.
  WindowMetrics window_metrics(std::string_view label) override {
    auto it = windows.find(std::string(label));
    if (it == windows.end()) return {};
    return it->second;
  }
  // The call and its neighbour are recorded before the error is considered, so a refused open
  // leaves both traces but no entry in windows.
  Status open_window(std::string_view label, std::string_view beside) override {
    log("open_window " + std::string(label));
    opened_beside[std::string(label)] = std::string(beside);
    if (!open_error.empty()) return make_error(open_error);
    windows[std::string(label)] = WindowMetrics{1.0, 1100, 720};
    return ok_status();
  }
  void watch_window(std::string_view label, BrowserWindowListener listener) override {
    log("watch_window " + std::string(label));
    // Kept so that a test can call it and play the window's events; watching the same label again
    // replaces the listener.
    listeners[std::string(label)] = std::move(listener);
  }
  void focus_window(std::string_view label) override { log("focus_window " + std::string(label)); }
  // Answers from the set the test filled. focus_window only logs and does not change it.
  bool window_has_focus(std::string_view label) override {
    return focused_windows.count(std::string(label)) > 0;
  }
  void present_window(std::string_view label) override {
    log("present_window " + std::string(label));
  }
  // Only logs: the label stays in windows, so window_exists remains true until the test erases it.
  // close_view, by contrast, removes its view.
  void close_window(std::string_view label) override { log("close_window " + std::string(label)); }
  void focus_interface(std::string_view label) override {
    log("focus_interface " + std::string(label));
  }
  void field_took_caret(std::string_view label, ChromeField field) override {
    log("field_took_caret " + std::string(label) + " " + std::string(name_of(field)));
  }
  void keyboard_back_to_page(std::string_view label, ChromeField field,
                             std::optional<std::string> view) override {
    log("keyboard_back_to_page " + std::string(label) + " " + std::string(name_of(field)) +
        (view ? " " + *view : ""));
  }
  void hold_keys_for_field(std::string_view label) override {
    log("hold_keys_for_field " + std::string(label));
  }
  void keys_for_shown_page(std::string_view label, std::optional<std::string> view) override {
    // A dash stands for no view.
    log("keys_for_shown_page " + std::string(label) + " " + view.value_or("-"));
  }
  void address_field_left(std::string_view label) override {
    log("address_field_left " + std::string(label));
  }
  void release_keys_without_field(std::string_view label) override {
    log("release_keys_without_field " + std::string(label));
  }

  bool view_exists(std::string_view label) override { return views.count(std::string(label)); }
  // Logs first, so failed builds show up too. The general error wins over a refusing window, and
  // both win over an existing view. An existing view keeps its old spec and rect; a new one starts
  // hidden.
  Result<ViewBuild> build_view(const TabViewSpec& spec) override {
    log("build_view " + spec.view_label + " " + spec.url);
    if (!build_error.empty()) return make_error(build_error);
    if (refusing_windows.count(spec.window_label)) return make_error("window refuses views");
    if (views.count(spec.view_label)) return ViewBuild::Existing;
    views[spec.view_label] = View{spec, spec.rect, false, std::nullopt};
    return ViewBuild::Created;
  }
  void set_view_rect(std::string_view label, const Rect& rect) override {
    // Unknown labels are ignored, and the change shows only in the view record, not in calls.
    if (auto* v = find(label)) v->rect = rect;
  }
  void set_view_zoom(std::string_view label, double zoom) override {
    // std::to_string prints six decimals, so a zoom of 1.5 is logged as "1.500000".
    log("set_view_zoom " + std::string(label) + " " + std::to_string(zoom));
    if (auto* v = find(label)) v->zoom = zoom;
  }
  void show_view(std::string_view label) override {
    log("show_view " + std::string(label));
    if (auto* v = find(label)) v->visible = true;
  }
  void hide_view(std::string_view label) override {
    log("hide_view " + std::string(label));
    if (auto* v = find(label)) v->visible = false;
  }
  void focus_view(std::string_view label) override { log("focus_view " + std::string(label)); }
  void focus_shown_tab(std::string_view window, std::string_view label, TabSwitch how) override {
    log("focus_shown_tab " + std::string(window) + " " + std::string(label) +
        (how == TabSwitch::OnItsOwn ? "" : " by user"));
  }
  // This call and the next leave no trace at all.
  void tab_left(std::string_view, std::string_view) override {}
  void set_new_tab_buttons(std::string_view, std::vector<Rect>) override {}
  void note_field_caret(std::string_view window, bool has_caret) override {
    log("note_field_caret " + std::string(window) + (has_caret ? " yes" : " no"));
  }
  void close_view(std::string_view label) override {
    log("close_view " + std::string(label));
    views.erase(std::string(label));
  }
  void set_view_muted(std::string_view label, bool muted) override {
    log("set_view_muted " + std::string(label) + (muted ? " on" : " off"));
    if (auto* v = find(label)) v->muted = muted;
  }
  void run_page_script(std::string_view label, std::string script) override {
    scripts.emplace_back(std::string(label), std::move(script));
  }
  void step_history(std::string_view label, int step) override {
    // Only the sign counts: -3 produces one history.back(), and zero or any positive step one
    // history.forward().
    run_page_script(label, step < 0 ? "history.back()" : "history.forward()");
  }

  // Returns null for an unknown label. The pointer stays valid while other views come and go,
  // until this one is erased.
  View* find(std::string_view label) {
    auto it = views.find(std::string(label));
    return it == views.end() ? nullptr : &it->second;
  }
  void log(std::string line) { calls.push_back(std::move(line)); }
  // Empties the log as it returns it, so the next call gives only what happened since.
  std::vector<std::string> take_calls() { return std::exchange(calls, {}); }

  std::map<std::string, WindowMetrics> windows;
  std::map<std::string, View> views;
  std::map<std::string, BrowserWindowListener> listeners;
  std::map<std::string, std::string> opened_beside;  // window label -> the window it opened beside
  std::vector<std::pair<std::string, std::string>> scripts;
  std::vector<std::string> calls;
  std::string open_error;
  std::string build_error;
  std::set<std::string> refusing_windows;  // their view builds fail
  std::set<std::string> focused_windows;   // they have the desktop's keyboard focus
};

}  // namespace tov::browser::testing
