#pragma once

// Where the user's keys and clicks go while what they are for is still coming: a field of the
// chrome a shortcut opens (Ctrl+T, Ctrl+N, Ctrl+L, Ctrl+F, the tab search), a window's interface
// not drawn yet, the page the address field's Return opens, the tab shown after Ctrl+W. From the
// moment they are made until their target is there they are held, in the order made, and then
// handed on one at a time, each handled before the next (what is made meanwhile queues behind);
// a shortcut of the browser or a click moves on at once, and what was held for a page that has
// not come goes to no page being left. The holds themselves are the toolkit-free
// `browser::InputHolds`; this is its GTK end: the windows' and views' signals, the events, the
// interface's words. One for the program, owned by the shell; main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/keys/input_holds.h"

namespace tov::browser {
enum class TabSwitch;
}  // namespace tov::browser

namespace tov::platform {

class ShellApp;
class WindowKeys;

// How a page view's load ended: with its document loaded, with none of its own, failed (the
// interface draws the failure page in the view's place), or cancelled (by a load after it).
enum class PageLoadEnd { Finished, Unshown, Failed, Cancelled };

class ChromeKeys {
 public:
  explicit ChromeKeys(ShellApp& app);
  ~ChromeKeys();
  ChromeKeys(const ChromeKeys&) = delete;
  ChromeKeys& operator=(const ChromeKeys&) = delete;

  // ---- Wiring ----
  // A browser window: its keys are followed from now on (after `return_engine_key`, ahead of
  // the window's own handling), and held until its interface has drawn itself.
  void watch_window(GtkWindow* window, const std::string& window_label);
  // Every web view of a browser window (its interface, its tabs' views): a click made while
  // the window's input is held waits behind what is held.
  static void watch_view_clicks(GtkWidget* view);

  // ---- The interface's words ----
  // The field `field` of the window gave the keyboard back: what was held for it goes where the
  // window's keyboard is now.
  void field_gave_keyboard_back(std::string_view window_label, browser::ChromeField field);
  // The field `field` of the window has the caret: what was held for it goes to it; a word that
  // another field of the window gave the keyboard back to the page, coming after this, no longer
  // moves the keyboard.
  void field_took_caret(std::string_view window_label, browser::ChromeField field);
  bool page_takes_keyboard_from(std::string_view window_label, browser::ChromeField field) const;
  // Whether a field of the window's chrome has the caret, as its interface says.
  void note_field_caret(std::string_view window_label, bool has_caret);
  bool field_has_caret(std::string_view window_label) const;
  // The user's click in the interface opens one of its fields: keys wait for it from now on.
  void hold_keys_for_field(std::string_view window_label);
  // Where the window's interface draws its new-tab buttons, in its view's coordinates.
  void set_new_tab_buttons(std::string_view window_label, std::vector<GdkRectangle> buttons);
  // The action the window's keys are held for opens no field after all (or a Return opened no
  // page): they go where the window's keyboard is now.
  void release_keys_without_field(std::string_view window_label);
  // After the address field's Return: the active tab shows a page loading in `view`, or, with
  // none, what is there already.
  void keys_for_shown_page(std::string_view window_label, const std::optional<std::string>& view);
  // The address field lost the caret to something else of the chrome.
  void address_field_left(std::string_view window_label);

  // ---- The window's interface ----
  void interface_drawn(std::string_view window_label);

  // ---- Tabs ----
  // The tab `view_label` leaves the front of its window: when a field of the chrome has the
  // caret and the keyboard, the tab gives them back to that field when shown again.
  void note_tab_left(std::string_view window_label, std::string_view view_label);
  // The tab shown again was left while a field of the chrome had the keys: the keyboard goes to
  // the interface, what is typed meanwhile waits, and the interface is asked to give that field
  // the caret again; a tab that came on its own (`how`) leaves the caret where the user types.
  bool keys_back_to_field(std::string_view window_label, std::string_view view_label,
                          browser::TabSwitch how);
  void forget_tab(std::string_view view_label);
  void forget_tabs_left(std::string_view window_label);
  // The close of a tab or window the input after Ctrl+W waits for was called off (the page
  // asked and the person kept it, the close was refused): it goes where the keyboard is now.
  void close_called_off(std::string_view window_label);

  // ---- Pages ----
  // Whether what the user made waits for the next document of the view.
  bool awaits_page(std::string_view view_label) const;
  // The view committed a new document; the page it has drawn it (or the bound after its commit
  // ran out); its load ended; the view is gone.
  void page_committed(std::string_view view_label);
  void page_drawn(std::string_view view_label);
  void page_load_ended(std::string_view view_label, PageLoadEnd end);
  void page_view_gone(std::string_view view_label);

  // ---- The replay ----
  // Hands on the window's replay, one event at a time, as far as it may go now.
  void replay(WindowKeys& window);

  // What ended the latest hold (none while it runs): a test tells "at once" from "when the check
  // found nothing coming" by it, not by the clock.
  std::optional<browser::HoldEnd> last_hold_end() const { return m_holds.last_end(); }

  // ---- Events the window's handlers give ----
  gboolean on_window_key(WindowKeys& window, GdkEventKey* event);
  gboolean on_view_button(WindowKeys& window, GtkWidget* view, GdkEventButton* button);
  void on_set_focus(WindowKeys& window, GtkWidget* widget);
  void window_gone(WindowKeys& window);

 private:
  enum class Delivery;
  WindowKeys* window_keys(std::string_view window_label) const;
  browser::HeldEvent store(GdkEvent* event);
  GdkEvent* take(browser::HeldEvent event);
  void keep(WindowKeys& window, GdkEvent* event);
  void settle(const std::optional<browser::HoldOutcome>& outcome);
  void drop(WindowKeys* window, const browser::HeldEvents& events);
  void start_field_hold(WindowKeys& window, browser::FieldOpening opening,
                        browser::ChromeField field, guint32 since = 0);
  void check(std::uint64_t number);
  static gboolean on_check(gpointer data);
  bool still_coming(const browser::HoldState& hold) const;
  // The user moved on while a page or the next tab was coming.
  void moved_on(WindowKeys& window);
  gboolean on_key_release(WindowKeys& window, GdkEventKey* event);
  // Hands one event of a replay on; answers the web view to await, when one got it.
  WebKitWebView* deliver(WindowKeys& window, GdkEvent* event);
  bool insert_text(WindowKeys& window);
  bool is_interface_of(GtkWidget* view, const WindowKeys& window) const;

  ShellApp& m_app;
  browser::InputHolds m_holds;
  std::map<browser::HeldEvent, GdkEvent*> m_events;  // held, ours
  browser::HeldEvent m_next_event = 0;
  std::map<std::string, WindowKeys*, std::less<>> m_windows;
};

// A popup of the browser's over a window (the login chooser), or the window's full screen, took
// the key press the window got: the key's release is taken too.
void note_key_taken(const GdkEventKey* event);

}  // namespace tov::platform
