/*
 * Stands in for the platform shell in tests that have no real windows. Window requests are kept as
 * text in the order they arrive, and dialogs are answered at once from a queue the test fills
 * beforehand. Creating and closing windows keeps a set of labels up to date; most other operations
 * do nothing and return a fixed value.
 */
#pragma once

// A Shell that records the window requests and answers dialogs from a queue.

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace tov::testing {

class RecordingShell : public Shell {
 public:
  // A set, so window_labels returns the labels sorted, not in the order of creation.
  std::set<std::string> windows;
  std::vector<std::string> requests;  // "show main", "hide setup", ...
  // Taken from the front, one for each dialog. A null entry answers like a cancelled dialog.
  std::deque<std::optional<std::string>> dialog_answers;
  std::vector<DialogRequest> dialogs;

  Status create_window(const WindowSpec& spec) override {
    windows.insert(spec.label);
    return ok_status();
  }
  bool has_window(std::string_view label) const override {
    return windows.count(std::string(label)) > 0;
  }
  std::vector<std::string> window_labels() const override {
    return {windows.begin(), windows.end()};
  }
  // Show, hide and focus are noted even for a label that is not in the set, so a test can see
  // requests for windows that do not exist.
  void show_window(std::string_view l) override { note("show", l); }
  void hide_window(std::string_view l) override { note("hide", l); }
  void focus_window(std::string_view l) override { note("focus", l); }
  void close_window(std::string_view l) override {
    // Noted before the label leaves the set, and noted even when no such window is open.
    note("close", l);
    windows.erase(std::string(l));
  }
  void set_window_title(std::string_view, std::string_view) override {}
  void toggle_maximize(std::string_view) override {}
  void minimize(std::string_view) override {}
  void set_fullscreen(std::string_view, bool) override {}
  bool is_fullscreen(std::string_view) const override { return false; }
  bool is_visible(std::string_view) const override { return true; }
  bool is_focused(std::string_view) const override { return false; }
  std::optional<InnerSize> inner_size(std::string_view) const override { return std::nullopt; }
  // The listener is dropped and never called, so code that waits for window events gets none here.
  int add_window_listener(WindowListener) override { return 0; }
  void remove_window_listener(int) override {}
  // Reports success but records nothing: has_view still answers false afterwards.
  Status create_content_view(const ContentViewSpec&) override { return ok_status(); }
  bool has_view(std::string_view) const override { return false; }
  std::optional<std::string> window_of_view(std::string_view) const override {
    return std::nullopt;
  }
  std::vector<std::string> content_view_labels(std::string_view) const override { return {}; }
  void close_content_view(std::string_view) override {}
  Status move_content_view(std::string_view, std::string_view) override { return ok_status(); }
  void set_view_rect(std::string_view, const Rect&) override {}
  void show_view(std::string_view) override {}
  void hide_view(std::string_view) override {}
  void focus_view(std::string_view) override {}
  void load_uri(std::string_view, std::string_view) override {}
  std::optional<std::string> view_uri(std::string_view) const override { return std::nullopt; }
  // The callback is discarded uncalled, so a script's result never arrives.
  void evaluate_script(std::string_view, std::string_view, ScriptCallback) override {}
  // Runs the callback before returning, so a caller must be ready for its answer while still
  // inside this call.
  void show_dialog(const DialogRequest& request, DialogCallback done) override {
    done(run_dialog_blocking(request));
  }
  std::optional<std::string> run_dialog_blocking(const DialogRequest& request) override {
    // Recorded before the queue is looked at, so a request shows up even when there is no answer
    // for it.
    dialogs.push_back(request);
    // An empty queue gives the same result as a queued null, so a forgotten answer looks like a
    // cancelled dialog.
    if (dialog_answers.empty()) return std::nullopt;
    // Copied out first, because removing the front element destroys it.
    auto answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer;
  }
  Status open_uri(std::string_view) override { return ok_status(); }
  Status open_path(std::string_view) override { return ok_status(); }
  Status reveal_path(std::string_view) override { return ok_status(); }
  void write_clipboard_text(std::string_view) override {}
  std::vector<std::string> current_deep_links() const override { return {}; }
  int on_deep_link(DeepLinkCallback) override { return 0; }
  void remove_deep_link_listener(int) override {}
  Status register_deep_link_schemes() override { return ok_status(); }

 private:
  // Joins the verb and label with one space, the exact form that tests compare against.
  void note(const char* what, std::string_view label) {
    requests.push_back(std::string(what) + " " + std::string(label));
  }
};

}  // namespace tov::testing
