#pragma once

// What the tab operations need of the native windows and web views, by label. Toolkit-free, so
// the operations run against a fake in unit tests; the GTK implementation lives in
// src/platform/pages/tab_views.{h,cpp}.
//
// Threads: every method may be called from any thread. Queries and building a web view wait for
// the main thread (they run inline when called there, so an at-once command never waits on
// itself); the setters are posted and report nothing. A label without a web view or window is
// skipped.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/keys/shortcut_keys.h"
#include "browser/model/layout.h"

namespace tov::browser {

enum class ViewPrivacy { Ordinary, Private };

// Why a tab came to the front: the user's own move in its window (a tab clicked, Ctrl+Tab, the
// tab in front closed), or on its own (a page closing itself brought its opener back, a tab
// that asks before it closes came forward, the session restored).
enum class TabSwitch { UserMove, OnItsOwn };

// Everything a content web view carries for its whole life.
struct TabViewSpec {
  std::string window_label;
  std::string view_label;
  std::string url;  // first address, absolute
  Rect rect;
  ViewPrivacy privacy = ViewPrivacy::Ordinary;
  // Names the private session a private view belongs to ("<session id>#<serial>"): its views
  // share one ephemeral store of web data that ends with the session.
  std::string private_session;
  // Where an ordinary window's views keep their web data (the profile folder); none for private
  // views and for windows without a registered profile (the engine's defaults apply).
  std::optional<std::filesystem::path> data_folder;
  bool autofill = true;  // the page bridge script's starting flag
};

enum class ViewBuild { Created, Existing };

enum class BrowserWindowEvent { Resized, ScaleChanged, Destroyed };

// Whether a page the user closes may go at once.
enum class PageLeave { Now, Later };
using BrowserWindowListener = std::function<void(BrowserWindowEvent)>;

class TabViewHost {
 public:
  virtual ~TabViewHost() = default;

  // ---- Windows ----
  virtual bool window_exists(std::string_view window_label) = 0;
  virtual WindowMetrics window_metrics(std::string_view window_label) = 0;
  // Builds a browser window from the main window's template under the label and shows it,
  // cascaded beside the window `beside` (empty: beside the window the user was last in).
  // Errors: "no window configured" or the shell's text.
  virtual Status open_window(std::string_view window_label, std::string_view beside) = 0;
  // Calls `listener` on the main thread for the window's resizes, scale changes and its end.
  virtual void watch_window(std::string_view window_label, BrowserWindowListener listener) = 0;
  // Brings the window to the front with the keyboard focus.
  virtual void focus_window(std::string_view window_label) = 0;
  // Whether the window has the keyboard focus of the desktop (waits for the main thread).
  virtual bool window_has_focus(std::string_view window_label) = 0;
  // Un-minimizes, shows and focuses the window, in that order.
  virtual void present_window(std::string_view window_label) = 0;
  // Closes the window for the program (a page closing its own window): its pages are not asked
  // here. The user's close (the window's close button, the desktop's) asks them first.
  virtual void close_window(std::string_view window_label) = 0;
  // Gives the keyboard to the window's interface view (its chrome and internal pages).
  virtual void focus_interface(std::string_view window_label) = 0;
  // The window's field `field` has the caret: the keys held since a shortcut opened a field of
  // the chrome (browser/keys/held_keys.h) go where the window's keyboard is now, in the order
  // typed, when they were held for it. Runs after the focus changes asked for before it.
  virtual void field_took_caret(std::string_view window_label, ChromeField field) = 0;
  // The window's field `field` gave the keyboard back to what its active tab shows (`view`, the
  // tab's web view; none: the interface), and the keys held for it go there. Not when the user
  // asked for another field of the window since: the word is older than that field, which keeps
  // the keyboard.
  virtual void keyboard_back_to_page(std::string_view window_label, ChromeField field,
                                     std::optional<std::string> view) = 0;
  // The user's click opens a field of the window's chrome: the keys typed from now on are held
  // for it as after a shortcut (called on the main thread, it holds them at once).
  virtual void hold_keys_for_field(std::string_view window_label) = 0;
  // The action the keys are held for opens no field: they go where the keyboard is.
  virtual void release_keys_without_field(std::string_view window_label) = 0;
  // What the window's active tab shows next, after the address field's Return: a page loading in
  // `view` (the keys typed since the Return wait for its new document to be drawn, then go to
  // it), or, with none, what is there already (a tab switched to, a page the interface draws):
  // the keys typed since go where the keyboard is now. Runs after the focus changes asked for
  // before it.
  virtual void keys_for_shown_page(std::string_view window_label,
                                   std::optional<std::string> view) = 0;
  // The address field lost the caret to something else of the chrome: a Return the user types
  // next is not for a page.
  virtual void address_field_left(std::string_view window_label) = 0;

  // ---- Content web views ----
  virtual bool view_exists(std::string_view view_label) = 0;
  // Builds the view in its window (waits for the main thread). A label that already has a
  // view answers Existing and loads nothing.
  virtual Result<ViewBuild> build_view(const TabViewSpec& spec) = 0;
  virtual void set_view_rect(std::string_view view_label, const Rect& rect) = 0;
  virtual void set_view_zoom(std::string_view view_label, double zoom) = 0;
  virtual void show_view(std::string_view view_label) = 0;
  virtual void hide_view(std::string_view view_label) = 0;
  virtual void focus_view(std::string_view view_label) = 0;
  // A tab of the window came to the front: its view takes the keyboard (the interface's, for a
  // tab without one), unless a field of the window's chrome has the caret and the keyboard (the
  // keys stay there then, as the field still shows) or had them when the tab was left (they go
  // back to it; when the tab came back on its own, only unless the user is typing in another
  // field of the chrome).
  virtual void focus_shown_tab(std::string_view window_label, std::string_view view_label,
                               TabSwitch how) = 0;
  // Whether a field of the window's chrome has the caret, as its interface says.
  virtual void note_field_caret(std::string_view window_label, bool has_caret) = 0;
  // The tab leaves the front of its window: when a field of the window's chrome has the caret
  // and the keyboard, the tab gives them back to it when it comes to the front again.
  virtual void tab_left(std::string_view window_label, std::string_view view_label) = 0;
  // Where the window's interface draws its new-tab buttons: the user's press there holds the
  // keys for the new tab's address field from that moment.
  virtual void set_new_tab_buttons(std::string_view window_label, std::vector<Rect> buttons) = 0;
  virtual void close_view(std::string_view view_label) = 0;
  // The user closes the view's tab: its page may ask the person first (its beforeunload). `Now`
  // when it may go at once (no page to ask, or the page agreed without asking); `Later` while
  // the page asks the person or has yet to answer: `leave` then runs once, on the main thread,
  // if and when it may go (the person's Leave, or no answer from the page in time); the
  // person's Cancel runs nothing. Waits for the main thread, never for the person.
  virtual PageLeave ask_to_leave(std::string_view view_label, std::function<void()> leave) {
    (void)view_label;
    (void)leave;
    return PageLeave::Now;
  }
  // Mutes or unmutes the whole view in the engine: every sound its pages make, whatever their
  // scripts do, until told otherwise (also across the view's later loads).
  virtual void set_view_muted(std::string_view view_label, bool muted) = 0;
  // Evaluates a page script in the view, not awaited; failures are ignored.
  virtual void run_page_script(std::string_view view_label, std::string script) = 0;
  // The user's step back (-1) or forward (+1) in the page's own history ("history.back()" or
  // "history.forward()" in the page): the user's own navigation, which the page being left
  // cannot cancel with one of its own.
  virtual void step_history(std::string_view view_label, int step) = 0;
};

}  // namespace tov::browser
