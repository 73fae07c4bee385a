#pragma once

// One top-level GTK window of the browser: an undecorated GtkWindow whose GtkOverlay holds the
// interface web view as its main child and the content web views laid over rectangles of it,
// with grips along the edges for resizing and the last pointer press remembered for moves.

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/shell.h"

namespace tov::platform {

struct NativeWindowSpec {
  std::string label;
  std::string title;
  int width = 1100;
  int height = 720;
  int min_width = 1100;
  int min_height = 720;
  bool decorated = false;
  bool resizable = true;
};

// What the window reports to its owner (all on the main thread).
struct NativeWindowHandlers {
  std::function<void(int x, int y, int width, int height)> configured;
  std::function<void(GdkWindowState changed, GdkWindowState now)> state_changed;
  // The window is asked to go full screen (true) or to leave it, before it is asked.
  std::function<void(bool fullscreen)> fullscreen_asked;
  std::function<void(bool focused)> focus_changed;
  std::function<void()> scale_changed;
  // Before the window goes away; true keeps it (the owner closes it later).
  std::function<bool()> close_requested;
  std::function<void()> destroyed;
};

// The area of the monitor `window` is on, or of the one it will be on (logical px).
GdkRectangle monitor_area_of(GtkWindow* window);

class NativeWindow {
 public:
  NativeWindow(const NativeWindowSpec& spec, NativeWindowHandlers handlers);
  ~NativeWindow();  // destroys the window when it still exists
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  const std::string& label() const { return m_label; }
  GtkWindow* window() const { return m_window; }
  bool alive() const { return m_window != nullptr; }

  // The interface view fills the window. Takes a reference.
  void set_main_view(GtkWidget* view);
  // Content views lie over the interface at their rectangle (logical px). Takes a reference.
  void add_overlay_view(GtkWidget* view, const Rect& rect, bool visible);
  // Takes the view out, keeping it alive for the caller (returns a new reference).
  GtkWidget* take_overlay_view(GtkWidget* view);
  void set_overlay_rect(GtkWidget* view, const Rect& rect);
  std::optional<Rect> overlay_rect(GtkWidget* view) const;
  // One content view over the whole window, above everything else in it (a page's full screen),
  // until `show_all_views` or the view is taken out; its rectangle is kept for then.
  void show_view_alone(GtkWidget* view);
  void show_all_views();
  GtkWidget* view_alone() const { return m_alone; }

  // The browser window that holds `widget`, or null.
  static NativeWindow* of(GtkWidget* widget);

  // A move started from the last primary press on the interface; nothing when that press has
  // already been released (the window would otherwise follow a pointer with no button down).
  Status start_move();
  void toggle_maximize();
  void minimize();
  void close();  // as the user would: the close request comes first
  void present();
  void set_fullscreen(bool fullscreen);

  // The last button press anywhere in the window (its interface or a page), for menus that
  // pop up under the pointer; null before the first press. Owned by the window.
  GdkEvent* last_button_press() const { return m_last_button_press; }

  bool maximized() const;
  bool minimized() const;
  bool fullscreen() const;
  // Whether asking for full screen can put the window there: under X11 a window manager does it,
  // and only one that says it can (a bare display leaves the window as it is).
  bool can_go_fullscreen() const;
  bool focused() const;
  InnerSize inner_size() const;

 private:
  struct Press {
    guint button = 0;
    gdouble x_root = 0;
    gdouble y_root = 0;
    guint32 time = 0;
    bool released = true;
  };

  static gboolean on_child_position(GtkOverlay*, GtkWidget* widget, GdkRectangle* out,
                                    gpointer self);
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_grip_press(GtkWidget* grip, GdkEventButton* event, gpointer self);
  static gboolean on_grip_motion(GtkWidget* grip, GdkEventMotion* event, gpointer self);
  static void on_grip_realize(GtkWidget* grip, gpointer self);
  static gboolean on_view_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);

  void add_grips();
  void raise_grips();
  void raise_child(GtkWidget* child);
  void update_grips();
  std::optional<GdkRectangle> grip_rect(GdkWindowEdge edge) const;

  std::string m_label;
  NativeWindowHandlers m_handlers;
  GtkWindow* m_window = nullptr;
  GtkWidget* m_overlay = nullptr;
  GtkWidget* m_main_view = nullptr;
  GtkWidget* m_alone = nullptr;
  std::map<GtkWidget*, Rect> m_rects;
  std::map<GtkWidget*, GdkWindowEdge> m_grips;
  Press m_press;
  GdkEvent* m_last_button_press = nullptr;
  GdkWindowState m_state = GdkWindowState(0);
  bool m_focused = false;
};

}  // namespace tov::platform
