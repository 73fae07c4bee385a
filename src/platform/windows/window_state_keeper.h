#pragma once

// Keeps the size, position and maximized state of windows across runs in
// ".window-state.json": read once at start, applied to each window created with a known label,
// followed while windows move, taken when a window closes and for every open window at exit.
// The file is written from a thread of its own as the windows change, so a run that ends in a
// crash still brings its windows back where they were: a change of the maximized state at once,
// moves and resizes once the window has been still for a moment (its state is taken then, when
// the window manager has settled it, never from a size it reports half-way).

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/deferred_writer.h"

#include "platform/windows/window_state.h"

namespace tov::platform {

class WindowStateKeeper {
 public:
  explicit WindowStateKeeper(std::string file_path);

  const std::string& file_path() const { return m_path; }
  void load();
  // Applies the stored entry of the label, if any (before the window is shown); whether there
  // was one.
  bool apply(const std::string& label, GtkWindow* window);
  // The window moved or changed size.
  void window_configured(const std::string& label);
  // Takes the window's state into its entry.
  void take(const std::string& label, GtkWindow* window);
  // The window was maximized or unmaximized: the file is written with it.
  void maximized_changed(const std::string& label, bool maximized);
  // The window is going full screen: its place, size and maximized state are taken now, and
  // kept as they are until `fullscreen_left`, whatever the window reports meanwhile (the window
  // manager moves it to the corner of the screen before or after it says it is full screen).
  // A run that ends in full screen opens the window where it was before.
  void hold_place(const std::string& label, GtkWindow* window);
  // The window is full screen, as asked or by the window manager's own doing (its key or menu),
  // which the browser may hear of only once the window has moved: the place taken last, before
  // that, is kept as it is until `fullscreen_left`.
  void fullscreen_seen(const std::string& label);
  void fullscreen_left(const std::string& label);
  void forget_window(const std::string& label);
  ~WindowStateKeeper();
  WindowStateKeeper(const WindowStateKeeper&) = delete;
  WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;
  // Takes every open window's state and writes the file; failures are dropped.
  void save();

 private:
  std::string m_path;
  WindowStateMap m_states;
  std::map<std::string, GtkWindow*> m_open;
  std::set<std::string, std::less<>> m_held;  // windows in full screen, their place kept
  std::unique_ptr<DeferredWriter> m_writer;
  guint m_quiet_write = 0;  // the write waiting for the windows to be still

  void write_now();
  // (Re)starts the wait after which every open window's state is taken and written.
  void write_when_still();
  static gboolean on_still(gpointer self);
};

}  // namespace tov::platform
