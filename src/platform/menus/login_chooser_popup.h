#pragma once

// The login chooser's surface: a list of entries in a popup window of its own below a page's
// field (above it when there is no room below), which never takes the keyboard, the focus or
// the pointer. The browser window keeps them: the page's field keeps the caret and the page
// sees no blur. It opens only at the tab in front of the window that has the keyboard, while
// the page's view holds it and no key was pressed there since the click or Tab that asked.
// It opens with no entry highlighted (browser/common/chooser_keys.h). While the chooser is up,
// its window's key handling gives Up, Down, Escape, and Return with an entry highlighted, to the
// chooser before the page sees them, their releases too (also once the key chose or closed);
// every other key (Return with none highlighted too) goes to the page as usual, and closes the
// chooser. A click on an entry
// chooses it; a click anywhere but the field reaches what it was made on, and closes the
// chooser. It closes too when its window loses the focus, moves or is resized, when the view
// scrolls, shows another document, is hidden or goes away. It takes no choice, by key or
// click, before its arming time. Main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "browser/common/chooser_keys.h"
#include "browser/common/menu_host.h"

namespace tov::platform {

class LoginChooserPopup {
 public:
  // The entry the user chose (its id), or that the chooser closed without a choice. Either is
  // said once, last: the popup may be destroyed in the call.
  using Chosen = std::function<void(std::string item_id)>;
  using Closed = std::function<void()>;

  // Shows the entries below `field` (in the coordinates of the view's toplevel window). Errors:
  // the window is not on screen, the view is not shown or has not the window's keyboard, the
  // window has not the focus, a key was pressed at the view since the click or Tab that asked
  // (its last press was another key, or one came after `asked_ms`, the wall clock in
  // milliseconds when the page heard the click or Tab: a click after typing does not make an
  // earlier click's late chooser welcome), or the chooser would open under the pointer (the page
  // decides where its field is, and could place it so that the user's next click chooses).
  static Result<std::unique_ptr<LoginChooserPopup>> show(
      WebKitWebView* view, const GdkRectangle& field, const std::vector<browser::MenuItem>& items,
      gint64 armed_at, double asked_ms, GtkStyleProvider* look, Chosen chosen, Closed closed);
  ~LoginChooserPopup();
  LoginChooserPopup(const LoginChooserPopup&) = delete;
  LoginChooserPopup& operator=(const LoginChooserPopup&) = delete;

  GtkWindow* window() const { return m_popup; }
  // The entries' texts as shown, the one drawn highlighted (what Return picks), and whether the
  // arming time is past.
  std::vector<std::string> labels() const;
  std::optional<std::size_t> highlighted() const;
  bool armed() const;

 private:
  LoginChooserPopup(WebKitWebView* view, GtkWindow* toplevel, const GdkRectangle& field,
                    gint64 armed_at, Chosen chosen, Closed closed);
  void build(const std::vector<browser::MenuItem>& items, GtkStyleProvider* look);
  void watch();
  // Draws the highlight the keys and the pointer made.
  void show_highlight();
  // The pointer over an entry, or off them: a move that stays on the entry highlighted leaves
  // it as it came.
  void point_at(std::optional<std::size_t> index);
  std::optional<std::size_t> entry_at(GtkWidget* from, double x, double y) const;
  bool on_field(double screen_x, double screen_y) const;
  // Both end the popup's life: nothing of it is touched afterwards.
  void choose(std::size_t index);
  void close();

  static gboolean on_window_key(GtkWidget* window, GdkEventKey* event, gpointer self);
  static gboolean on_view_press(GtkWidget* view, GdkEventButton* event, gpointer self);
  static gboolean on_entry_pointer(GtkWidget* area, GdkEvent* event, gpointer self);
  static gboolean on_window_configure(GtkWidget* window, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus_out(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static void on_set_focus(GtkWindow* window, GtkWidget* focus, gpointer self);
  static void on_view_allocate(GtkWidget* view, GdkRectangle* area, gpointer self);
  static gboolean on_view_scroll(GtkWidget* view, GdkEventScroll* event, gpointer self);
  static void on_view_load(WebKitWebView* view, WebKitLoadEvent load, gpointer self);
  static void on_view_gone(GtkWidget* view, gpointer self);

  GtkWidget* m_view;      // the page's view; watched while the popup lives
  GtkWindow* m_toplevel;  // its window, which keeps the keyboard
  GtkWindow* m_popup = nullptr;
  GtkListBox* m_list = nullptr;
  std::vector<std::string> m_ids;
  browser::ChooserKeys m_keys{0};
  GdkRectangle m_field;     // in the toplevel's coordinates
  GdkRectangle m_placed{};  // the toplevel on the screen when the popup opened
  GtkAllocation m_view_area{};
  gint64 m_armed_at;
  Chosen m_chosen;
  Closed m_closed;
};

}  // namespace tov::platform
