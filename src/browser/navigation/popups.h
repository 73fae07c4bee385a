#pragma once

// New-window requests of pages (a script's window.open, a link or form aimed at a new window).
// The engine never opens a window itself: the sign-in's addresses go to the sign-in, a request
// that asked for a size opens a small popup window of its own, and any other becomes a new tab
// that the interface opens on "popup-requested".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "browser/model/browser_state.h"
#include "browser/navigation/navigation_policy.h"
#include "core/app.h"

namespace tov::browser {

inline constexpr double kPopupMinWidth = 240;
inline constexpr double kPopupMaxWidth = 1440;
inline constexpr double kPopupMinHeight = 160;
inline constexpr double kPopupMaxHeight = 1080;

struct PopupSize {
  double width = 0;
  double height = 0;
  bool operator==(const PopupSize&) const = default;
};

// Within 240..1440 by 160..1080 logical pixels; a width or height that is not a finite number
// becomes the smallest.
PopupSize clamp_popup_size(PopupSize requested);

struct PopupRequest {
  std::string opener_view;    // the opener's web-view label (its tab's id)
  std::string opener_window;  // the label of the opener's window
  std::string url;
  std::optional<PopupSize> size;  // clamped; set when the page asked for a size
  ChromeStyle chrome = ChromeStyle::Minimal;
  Gesture gesture = Gesture::None;
};

// The handler: main thread; locks nothing and only starts tasks. The engine is always refused.
// Only web addresses (http, https) open, as a tab or a popup window; an external address goes
// to the desktop when the user asked for it, as a navigation's does (the shell gives one such
// address of each action of the user's `Gesture::User`); anything else (the browser's own pages,
// files, data, unknown schemes) is refused with a "[NAV]" line, never handed to the interface,
// which would read it as typed text. A web address opens only with `Gesture::User`, which the
// shell gives it for the user's own action in the page when its claim on the action held
// (browser/navigation/user_actions.h).
void on_new_window(App& app, std::string_view window_label, std::string_view view_label,
                   std::string_view address, std::optional<PopupSize> requested, Gesture gesture);

// Whether a page's new-window request for the address would open a window or tab (a web
// address): only such a request spends the user's action in the page. An external address goes
// to the desktop on the engine's word that the user started it, as a navigation's does.
bool new_window_is_web(std::string_view address);

// Opens the popup: a popup window in the opener's session (so a private window's popup is
// private too), or the "popup-requested" event to the opener's window; a popup window takes no
// tabs, so its new tabs go to the window it was opened from, or to a new window of its kind when
// that one is gone. Worker thread.
void open_popup(App& app, const PopupRequest& request);

}  // namespace tov::browser
