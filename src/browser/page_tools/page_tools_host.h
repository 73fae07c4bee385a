#pragma once

// What the page tools (zoom, print, inspector, full screen, find in page, save page and view
// source) need of the native side beyond the tab web views (tabs/tab_view_host.h): scripts whose
// answer comes back, the print dialog, the inspector, a window's full screen and the save dialog.
// Toolkit-free, so the commands run against a fake in unit tests; the GTK implementation lives in
// src/platform/pages/page_tools_gtk.{h,cpp}.
//
// Threads: any. Evaluations, printing and the inspector's and full screen's changes are posted
// to the main thread; the queries wait for it (inline when called there). The save dialog answers
// from its own response, later: nothing waits for the user.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/app.h"

namespace tov::browser {

// The script world the browser's own page scripts (the page bridge and the find engine) live
// in: the page's scripts share the document with them but cannot see or call them.
inline constexpr std::string_view kToolsWorld = "tovrelin-tools";

// A script's value as JSON text ("null" for undefined and null), or none when the script threw,
// the view went away or the value cannot be written as JSON. Runs on the main thread.
using ScriptAnswer = std::function<void(std::optional<std::string>)>;

struct SaveFileRequest {
  std::string parent_window;
  std::string page_view;  // the content view whose page is saved: its closing ends the dialog
  std::string title;
  std::string start_folder;  // empty: the toolkit's choice
  std::string file_name;
  std::string filter_name;
  std::vector<std::string> extensions;  // without the dot
};

// The dialog's answer: a path, or cancelled.
struct SaveChoice {
  std::optional<std::string> path;
};

// The save dialog's answer, or the error when it ended without one. Runs once, as a task.
using SaveAnswer = std::function<void(Result<SaveChoice>)>;

class PageToolsHost {
 public:
  virtual ~PageToolsHost() = default;

  // Posts the script into the tools world of the content view. False when it could not be
  // posted; otherwise `done` runs exactly once.
  virtual bool evaluate(std::string_view view_label, std::string script, ScriptAnswer done) = 0;
  // Opens the engine's print dialog for the page; not awaited.
  virtual Status print(std::string_view view_label) = 0;
  // Whether the view's inspector is shown; none when no content view has the label.
  virtual std::optional<bool> inspector_open(std::string_view view_label) = 0;
  virtual void set_inspector_open(std::string_view view_label, bool open) = 0;
  virtual Result<bool> is_fullscreen(std::string_view window_label) = 0;
  virtual Status set_fullscreen(std::string_view window_label, bool fullscreen) = 0;
  // Shows the native save dialog and returns; `done` gets the user's answer when the dialog is
  // answered, or an error when it ended without an answer.
  virtual void ask_save_path(const SaveFileRequest& request, SaveAnswer done) = 0;
  // Brings the save dialog open over the window to the front; nothing when none is open.
  virtual void raise_save_dialog(std::string_view window_label) = 0;
};

// The managed host; an error naming the missing state when it is not managed.
Result<PageToolsHost*> page_tools_host(App& app);

}  // namespace tov::browser
