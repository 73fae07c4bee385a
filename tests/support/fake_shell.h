/*
 * Lets a test drive code written against Shell and then read back what it asked for. Window
 * requests append strings to one shared log and, for create and close, change the label set;
 * dialogs are answered before the call returns unless a script keeps the callback. Content view
 * calls hold no state and give fixed answers. Nothing in the shell takes a lock, so its calls and
 * the test's reads must stay on one thread or be ordered by the test.
 */
#pragma once

// A Shell without a display: windows are labels, window requests are recorded in order,
// dialogs are answered by a script or from a queue, and window events are fired by the test.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/shell.h"
#include "support/fake_app.h"

namespace tov::testing {

class FakeShell : public Shell {
 public:
  Status create_window(const WindowSpec& spec) override {
    note("create", spec.label);
    // The request is logged before this check, so a refused creation still leaves "create <label>"
    // in `calls` while `created` and `windows` stay as they were.
    if (fail_create) return make_error("the window cannot be built");
    created.push_back(spec);
    // Creating a label twice succeeds and adds a second `created` entry, yet the set holds the
    // label once.
    windows.insert(spec.label);
    return ok_status();
  }
  bool has_window(std::string_view label) const override {
    return windows.count(std::string(label)) > 0;
  }
  std::vector<std::string> window_labels() const override {
    // Labels come out in the set's sorted order, not in order of creation.
    return {windows.begin(), windows.end()};
  }
  void show_window(std::string_view label) override { note("show", label); }
  // Logged with the same word as `show_window`, so `calls` cannot tell the two apart.
  void show_window_when_drawn(std::string_view label) override { note("show", label); }
  void hide_window(std::string_view label) override { note("hide", label); }
  void focus_window(std::string_view label) override { note("focus", label); }
  void close_window(std::string_view label) override {
    note("close", label);
    // Closing does not tell the listeners; a test that wants them to hear of it calls `fire` with
    // Destroyed.
    windows.erase(std::string(label));
  }
  void set_window_title(std::string_view, std::string_view) override {}
  void toggle_maximize(std::string_view) override {}
  void minimize(std::string_view) override {}
  void set_fullscreen(std::string_view, bool) override {}
  bool is_fullscreen(std::string_view) const override { return false; }
  bool is_visible(std::string_view) const override { return true; }
  bool is_focused(std::string_view) const override { return false; }
  std::optional<InnerSize> inner_size(std::string_view) const override { return std::nullopt; }

  int add_window_listener(WindowListener listener) override {
    // Ids start at 1 and are not reused after a removal, so a stale id cannot remove a later
    // listener.
    listeners[++m_last_id] = std::move(listener);
    return m_last_id;
  }
  void remove_window_listener(int id) override { listeners.erase(id); }
  void fire(WindowEventKind kind, const std::string& label) {
    // The label goes before the listeners run, so one that asks `has_window` about it gets false.
    if (kind == WindowEventKind::Destroyed) windows.erase(label);
    // A listener may add or remove listeners while it runs, which could invalidate an iterator
    // into the member map. With the copy, one removed during the round is still called, and one
    // added waits for the next event.
    auto copy = listeners;
    for (auto& [id, listener] : copy) listener(WindowEvent{kind, label, {}});
  }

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
  void evaluate_script(std::string_view, std::string_view, ScriptCallback) override {}

  // With `on_dialog` set, the script answers (or drops the callback); otherwise the next
  // queued answer does, and an empty queue cancels.
  void show_dialog(const DialogRequest& request, DialogCallback done) override {
    dialogs.push_back(request);
    if (on_dialog) return on_dialog(request, std::move(done));
    if (dialog_answers.empty()) return done(std::nullopt);
    auto answer = dialog_answers.front();
    // The answer leaves the queue before `done` runs, so a callback that opens another dialog gets
    // the next answer, not the same one again.
    dialog_answers.pop_front();
    done(std::move(answer));
  }
  void open_uri(std::string_view, OpenerCallback done) override { done(ok_status()); }
  void open_path(std::string_view, OpenerCallback done) override { done(ok_status()); }
  void reveal_path(std::string_view path, OpenerCallback done) override {
    note("reveal", path);
    done(ok_status());
  }
  void write_clipboard_text(std::string_view) override {}

  std::vector<std::string> current_deep_links() const override { return deep_links; }
  int on_deep_link(DeepLinkCallback callback) override {
    deep_link_listeners.push_back(std::move(callback));
    // The id is the count after the push, so the first listener gets 1. The test reaches the
    // stored callbacks through the public vector; the shell itself does not call them.
    return static_cast<int>(deep_link_listeners.size());
  }
  void remove_deep_link_listener(int) override {}
  Status register_deep_link_schemes() override {
    calls.push_back("register schemes");
    if (scheme_failure) return make_error(*scheme_failure);
    return ok_status();
  }

  // "main" exists from the start, without a "create main" entry in `calls`.
  std::set<std::string> windows{"main"};
  std::vector<std::string> calls;  // "create main", "show main", "hide setup", ...
  std::vector<WindowSpec> created;
  std::map<int, WindowListener> listeners;
  std::function<void(const DialogRequest&, DialogCallback)> on_dialog;
  std::deque<std::optional<std::string>> dialog_answers;
  std::vector<DialogRequest> dialogs;
  std::vector<DeepLinkCallback> deep_link_listeners;
  std::vector<std::string> deep_links;
  std::optional<std::string> scheme_failure;
  bool fail_create = false;

 private:
  void note(const char* what, std::string_view label) {
    calls.push_back(std::string(what) + " " + std::string(label));
  }

  int m_last_id = 0;
};

// A FakeApp whose shell is a FakeShell.
class ShellFakeApp : public FakeApp {
 public:
  Shell* shell() override { return &fake_shell; }
  FakeShell fake_shell;
};

}  // namespace tov::testing
