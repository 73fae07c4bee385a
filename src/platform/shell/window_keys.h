#pragma once

// One browser window's input as the browser follows it: where each key press went (its release
// goes there too), whether a field of its chrome has the caret, where its new-tab buttons are,
// the tabs left while a field had the keys, the buttons pressed while its input was held, and
// the replay of what was held: one event at a time, the next only once the web view that got
// the one before has handled it (the engine keeps its keys and its clicks in queues of their
// own, so a click sent right behind keys overtakes them). Made with its window, gone with it;
// main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tov::platform {

class ChromeKeys;

// Where the press of a key went, so that its release goes there too: a page that saw Ctrl go
// down sees it come up, though the shortcut it was pressed for moved the keyboard elsewhere.
enum class PressRoute {
  Held,      // waits among the held events
  Widget,    // went to a widget
  Inserted,  // reached its field as text: its release goes nowhere
  Taken,     // a popup of the browser's took it (the login chooser): so is its release
  Dropped,   // held for a page that never came: its release goes nowhere either
};

class WindowKeys {
 public:
  WindowKeys(ChromeKeys& keys, GtkWindow* window, std::string label);
  ~WindowKeys();
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;

  // The keys of the window that `widget` is in (a view, the window itself); null for a window
  // the browser does not watch.
  static WindowKeys* of(GtkWidget* widget);
  static WindowKeys* of(GdkWindow* window);

  ChromeKeys& keys() { return m_keys; }
  GtkWindow* window() const { return m_window; }
  const std::string& label() const { return m_label; }

  // ---- Presses ----
  void note_press(const GdkEventKey* event, PressRoute route, GtkWidget* widget = nullptr);
  std::optional<PressRoute> route_of_release(const GdkEventKey* event) const;
  // The release of the key has come: forgets its press, and answers the widget its press went
  // to (a new reference), when that is where it went.
  GtkWidget* release(const GdkEventKey* event);

  // ---- The chrome's fields ----
  void set_field_caret(bool has_caret) { m_field_has_caret = has_caret; }
  bool field_has_caret() const { return m_field_has_caret; }
  void set_new_tab_buttons(std::vector<GdkRectangle> buttons) {
    m_new_tab_buttons = std::move(buttons);
  }
  // Whether the button event lands on one of the window's new-tab buttons.
  bool on_new_tab_button(GtkWidget* view, const GdkEventButton* button) const;
  bool new_tab_pressed() const { return m_new_tab_pressed; }
  void set_new_tab_pressed(bool pressed) { m_new_tab_pressed = pressed; }
  // Tabs (by view label) left while a field of the chrome had the keys.
  std::set<std::string, std::less<>>& tabs_left_with_caret() { return m_tabs_left; }

  // ---- Buttons pressed while held: their releases wait behind them too ----
  void note_held_button(guint button) { m_held_buttons.push_back(button); }
  bool take_held_button(guint button);

  // ---- The replay ----
  // Whether the replay waits for a web view to handle the event it was given last.
  bool awaiting() const { return m_awaiting.has_value(); }
  // The event just given to `view` is to be handled before the next goes: `done` runs once it
  // has been (or once the view is gone or its process no longer answers).
  void await(WebKitWebView* view);
  // The event being handed on now (the window's own handlers let it through).
  GdkEvent* delivering() const { return m_delivering; }
  void set_delivering(GdkEvent* event) { m_delivering = event; }

 private:
  struct Awaiting;
  static void on_answer(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean on_check(gpointer data);
  void answered(std::uint64_t number);

  ChromeKeys& m_keys;
  GtkWindow* m_window;
  std::string m_label;
  struct Press;
  std::map<guint16, std::unique_ptr<Press>> m_presses;  // by the key's hardware code
  bool m_field_has_caret = false;
  std::vector<GdkRectangle> m_new_tab_buttons;
  bool m_new_tab_pressed = false;
  std::set<std::string, std::less<>> m_tabs_left;
  std::vector<guint> m_held_buttons;
  std::optional<std::uint64_t> m_awaiting;  // the number of the answer awaited
  std::uint64_t m_answers = 0;
  std::shared_ptr<WindowKeys*> m_alive;  // answers and checks hold it weakly
  GdkEvent* m_delivering = nullptr;
};

}  // namespace tov::platform
