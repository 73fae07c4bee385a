#pragma once

// The native services the rest of the browser uses through `App::shell()`: browser windows
// with their interface web view, content (tab) web views laid over them, dialogs, the opener,
// the clipboard and desktop deep links. Toolkit-free: windows and web views are named by their
// labels. The GTK implementation is platform::GtkShell (src/platform/shell/gtk_shell.h), which also
// offers the WebKit objects themselves to the platform files that need them.
//
// Threads: every method runs on the main thread (use App::post_main / run_main_sync from
// elsewhere), except where a method says otherwise.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/rect.h"
#include "base/result.h"

namespace tov {

// A window's content area in logical pixels, with the desktop's scale factor.
struct InnerSize {
  double width = 0;
  double height = 0;
  double scale_factor = 1;
  bool operator==(const InnerSize&) const = default;
};

// A new browser-style window: undecorated, created hidden, with its interface web view loading
// the embedded start page. Size and minimum default to the main window's template.
struct WindowSpec {
  std::string label;
  std::string title;         // empty: the template's title
  std::optional<int> width;  // logical px
  std::optional<int> height;
  std::optional<int> min_width;
  std::optional<int> min_height;
  // Native decorations, and whether the user may resize; unset: the template's.
  std::optional<bool> decorated;
  std::optional<bool> resizable;
  // A window without a remembered place opens cascaded beside this one (a popup beside the
  // window that opened it); empty: beside the window the user was last in.
  std::string beside;
};

enum class WindowEventKind { Resized, ScaleChanged, Moved, Focused, Unfocused, Destroyed };

struct WindowEvent {
  WindowEventKind kind;
  std::string label;
  InnerSize size;  // the size when the event happened (zero for Destroyed)
};

using WindowListener = std::function<void(const WindowEvent&)>;

// A content web view. It gets its own user content manager and is never related to an
// interface view, so a page in it cannot reach the command bridge. `context_key` tells the
// installed content-view factory which web context to use (profile, private session); the
// default factory ignores it.
struct ContentViewSpec {
  std::string window_label;
  std::string view_label;
  std::string context_key;
  Rect rect;
  bool visible = false;
};

// The result of a script: its value as JSON (undefined gives null), or the error text. WebKit
// hands objects over without their member order: a script whose answer's order matters
// returns JSON.stringify(...) and the caller parses the text.
using ScriptCallback = std::function<void(Result<Json>)>;

enum class DialogKind { OpenFile, SaveFile, SelectFolder };

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.html"
};

struct DialogRequest {
  DialogKind kind = DialogKind::OpenFile;
  std::string title;
  std::string parent_window;  // label; empty for none
  // A content view whose closing (its tab's or its window's) ends the dialog as cancelled;
  // empty for none.
  std::string ends_with_view;
  std::string start_folder;  // empty: the toolkit's choice
  std::string file_name;     // suggested name for SaveFile
  std::vector<FileFilter> filters;
};

// The chosen path, or nothing when the dialog was cancelled.
using DialogCallback = std::function<void(std::optional<std::string>)>;
// What the desktop did with an opener request.
using OpenerCallback = std::function<void(Status)>;
using DeepLinkCallback = std::function<void(const std::vector<std::string>& urls)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // ---- Windows ----
  virtual Status create_window(const WindowSpec& spec) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual void show_window(std::string_view label) = 0;
  // Shows the window once its interface is ready to draw its first frame (the window is laid
  // out meanwhile, unmapped), or after a short time limit when the interface never says so: a
  // new window never appears blank, and a broken interface still gets its window.
  virtual void show_window_when_drawn(std::string_view label) = 0;
  virtual void hide_window(std::string_view label) = 0;
  // Raises the window and gives it the keyboard focus; nothing when it is not visible.
  virtual void focus_window(std::string_view label) = 0;
  // Closes the window for the program, its web views with it. Unlike the user's close (its close
  // button, the desktop's), which asks its pages first, this asks none: the program closes it
  // once they were asked, at a page's own request, or as the set-up window's end.
  virtual void close_window(std::string_view label) = 0;
  virtual void set_window_title(std::string_view label, std::string_view title) = 0;
  virtual void toggle_maximize(std::string_view label) = 0;
  virtual void minimize(std::string_view label) = 0;
  virtual void set_fullscreen(std::string_view label, bool fullscreen) = 0;
  virtual bool is_fullscreen(std::string_view label) const = 0;
  virtual bool is_visible(std::string_view label) const = 0;
  virtual bool is_focused(std::string_view label) const = 0;
  virtual std::optional<InnerSize> inner_size(std::string_view label) const = 0;

  // Window events of every window, on the main thread. Returns an id for removal.
  virtual int add_window_listener(WindowListener listener) = 0;
  virtual void remove_window_listener(int id) = 0;

  // ---- Web views (the interface view of a window carries the window's label) ----
  virtual Status create_content_view(const ContentViewSpec& spec) = 0;
  virtual bool has_view(std::string_view view_label) const = 0;
  // The label of the window that hosts the view.
  virtual std::optional<std::string> window_of_view(std::string_view view_label) const = 0;
  virtual std::vector<std::string> content_view_labels(std::string_view window_label) const = 0;
  virtual void close_content_view(std::string_view view_label) = 0;
  // Moves a content view into another window, keeping its page.
  virtual Status move_content_view(std::string_view view_label, std::string_view window_label) = 0;
  virtual void set_view_rect(std::string_view view_label, const Rect& rect) = 0;
  virtual void show_view(std::string_view view_label) = 0;
  virtual void hide_view(std::string_view view_label) = 0;
  virtual void focus_view(std::string_view view_label) = 0;
  virtual void load_uri(std::string_view view_label, std::string_view uri) = 0;
  virtual std::optional<std::string> view_uri(std::string_view view_label) const = 0;
  virtual void evaluate_script(std::string_view view_label, std::string_view script,
                               ScriptCallback done = {}) = 0;

  // ---- Dialogs ----
  // Starts a native file or folder dialog; `done` runs on the main thread with the answer.
  virtual void show_dialog(const DialogRequest& request, DialogCallback done) = 0;

  // ---- Opener and clipboard ----
  // The opener answers from the desktop's own answer, later: `done` runs once, on the main
  // thread. Nothing waits meanwhile, however long the desktop takes (a chooser it shows stays
  // up until the user closes it).
  virtual void open_uri(std::string_view uri, OpenerCallback done) = 0;  // the default handler
  // The default application of the file.
  virtual void open_path(std::string_view path, OpenerCallback done) = 0;
  // Shows the file selected in the file manager. A second request for a file whose request is
  // still pending joins it: both get the one answer.
  virtual void reveal_path(std::string_view path, OpenerCallback done) = 0;
  virtual void write_clipboard_text(std::string_view text) = 0;

  // ---- Desktop deep links (any thread) ----
  virtual std::vector<std::string> current_deep_links() const = 0;
  // Each later link, on the main thread. Returns an id for removal.
  virtual int on_deep_link(DeepLinkCallback callback) = 0;
  virtual void remove_deep_link_listener(int id) = 0;
  // Writes the desktop entry for the browser's schemes and makes it their default handler.
  virtual Status register_deep_link_schemes() = 0;
};

}  // namespace tov
