#pragma once

// What the user types right after a browser shortcut that opens a field of the chrome (Ctrl+T,
// Ctrl+N, Ctrl+L, Ctrl+F, the tab search) belongs to that field from the moment the shortcut
// is pressed. The field may not exist yet (a new tab's address field is there only once the
// interface has drawn the tab, a new window's once the window is up), and until then the page
// being left, or nothing, would get the keys. So every key that reaches a browser window after
// such a shortcut is held, in the order typed, and handed on once that window's interface says
// one of its fields has the caret (or that it gave the keyboard back): it then reaches the
// field through the window as if typed at that moment. The same holds for the keys typed in a
// window before its interface has drawn itself, after the address field's Return (until the
// page it opens has drawn its document) and after Ctrl+W (until the next tab shows). Main
// thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::browser {
enum class HoldEnd;
enum class ChromeField;
enum class TabSwitch;
}  // namespace tov::browser

namespace tov::platform {

class ShellApp;

// Connected to a browser window's key events after `return_engine_key`, ahead of the window's
// own handling.
void watch_chrome_keys(ShellApp& app, GtkWindow* window, const std::string& window_label);

// Connected to every web view of a browser window (its interface, its tabs' views): a click
// made while keys are held for the window waits behind them.
void watch_view_clicks(GtkWidget* view);

// The interface of the window gave the keyboard back from its field `field`: the keys held for
// that field of that window go where its keyboard is now. Keys held for another field wait for
// that one.
void field_gave_keyboard_back(ShellApp& app, std::string_view window_label,
                              browser::ChromeField field);
// The interface of the window gave its field `field` the caret: the keys held for that field go
// where its keyboard is now, as above, and a word that another field of the window gave the
// keyboard back to the page, coming after this, no longer moves the keyboard.
void field_took_caret(ShellApp& app, std::string_view window_label, browser::ChromeField field);
// Whether the word that the window's field `field` gave the keyboard back to the page moves the
// keyboard there: not when the user asked for another field of the window since (a shortcut, a
// click on the new-tab button, that field saying it has the caret), which the keys now go to.
bool page_takes_keyboard_from(std::string_view window_label, browser::ChromeField field);

// A popup of the browser's over the window (the login chooser) took the key press the window
// got: the key's release is taken too, whether or not the popup is still up by then.
void note_key_taken(const GdkEventKey* event);

// Whether a field of the window's chrome has the caret, as its interface says; a tab that
// comes to the front leaves the keys there while the interface has the keyboard.
void note_field_caret(std::string_view window_label, bool has_caret);
bool field_has_caret(std::string_view window_label);

// The user's click in the window's interface opens one of its fields (the new-tab button, for
// the new tab's address field): the keys typed from now on wait for that field, as after a
// shortcut. Nothing when keys are held already.
void hold_keys_for_field(ShellApp& app, std::string_view window_label);

// Where the window's interface draws its new-tab buttons, in its view's coordinates: the user's
// press there holds the keys for the new tab's address field from that moment, before the
// interface has even seen the click (keys typed right after it would otherwise reach no field).
void set_new_tab_buttons(std::string_view window_label, std::vector<GdkRectangle> buttons);

// The tab `view_label` leaves the front of its window: when a field of the window's chrome has
// the caret and the keyboard, the tab gives them back to that field when it is shown again.
void note_tab_left(GtkWindow* window, std::string_view window_label, std::string_view view_label);

// The tab shown again was left while a field of the chrome had the keys (forgotten once asked):
// the keyboard goes to the interface, the keys typed meanwhile wait, and the interface is asked
// to give that field the caret again (or to hand the keyboard to the page when it cannot),
// unless keys are held for another field of the window, which then takes the caret. A tab that
// came back on its own (`how`) leaves the caret in the field of the chrome the user is typing
// in, as the interface sees it.
bool keys_back_to_field(ShellApp& app, std::string_view window_label, std::string_view view_label,
                        browser::TabSwitch how);

// The tab's view is gone.
void forget_tab(std::string_view view_label);

// The field of the window's chrome kept the keys while another tab came to the front: what
// each tab was left with no longer counts, the field has them still.
void forget_tabs_left(std::string_view window_label);

// The window's interface says the action the keys are held for opens no field after all: they
// go where its keyboard is now, when they were held for this window (or for it as the new
// window).
void release_keys_without_field(ShellApp& app, std::string_view window_label);

// The window's interface has drawn itself: the keys typed in the window while it was coming
// reach it now, in the order typed, each as typed.
void interface_drawn(ShellApp& app, std::string_view window_label);

// After the address field's Return: the window's active tab shows a page loading in `view` (the
// keys typed since the Return wait for its new document to be drawn), or, with none, what is
// there already (the keys go where the keyboard is now).
void keys_for_shown_page(ShellApp& app, std::string_view window_label,
                         const std::optional<std::string>& view);

// The address field lost the caret to something else of the chrome: a Return typed next is not
// the field's.
void address_field_left(std::string_view window_label);

// A page view's load committed a new document: keys waiting for that view wait for it to be
// drawn.
void page_committed(ShellApp& app, std::string_view view_label, WebKitWebView* view);

// How a page view's load ended: with its document loaded, with none of its own, or failed (the
// interface draws the failure page in the view's place).
enum class PageLoadEnd { Finished, Unshown, Failed };
void page_load_ended(ShellApp& app, std::string_view view_label, PageLoadEnd end);

// A page view is gone: keys waiting for it wait for what its window shows next.
void page_view_gone(ShellApp& app, std::string_view view_label);

// What ended the latest hold of the keys (none while it runs): a test tells "at once" from "when
// the time limit ran out" by it, not by the clock.
std::optional<browser::HoldEnd> last_hold_end();

}  // namespace tov::platform
