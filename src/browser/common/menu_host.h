#pragma once

// What the context menus need of the native side: a plain menu popped up at the pointer in a
// window, and the clipboard. Toolkit-free, so the menus run against a fake in unit tests; the GTK
// implementation lives in src/platform/menus/native_menus.{h,cpp}. The item the user picks comes
// back through the handler the platform was installed with (`on_menu_event`).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tov::browser {

// One entry of a menu; an empty id is a separator. Labels are shown as plain text: no markup,
// no mnemonic.
struct MenuItem {
  std::string id;
  std::string label;
  bool operator==(const MenuItem&) const = default;
};

// A rectangle of a tab's page, in the page's CSS pixels from the top left of its view.
struct PageRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// Whether the menu takes a choice from the moment it shows, or only once it has been seen: a
// press or key the user meant for the page, made just as the menu appears, chooses nothing.
enum class MenuArming : std::uint8_t { AtOnce, AfterAMoment };

// The look a menu wears: that of the theme the window's interface shows.
enum class MenuTheme { Light, Dark };

class MenuHost {
 public:
  virtual ~MenuHost() = default;
  // Builds the menu in the theme and pops it up under the pointer in the window (waits for the
  // main thread; runs inline there). Errors: the window is gone, or the toolkit's text.
  virtual Status popup_menu(std::string_view window_label, const std::vector<MenuItem>& items,
                            MenuTheme theme) = 0;
  // Builds the menu in the theme and pops it up below the rectangle of the page of the content
  // view (waits for the main thread; runs inline there), unless the user pressed a key at the
  // view after `asked_ms` (the wall clock in milliseconds when the page heard the click or Tab
  // it answers). Errors: the window or view is gone, a key was pressed since, or the toolkit's
  // text.
  virtual Status popup_menu_at(std::string_view window_label, std::string_view view_label,
                               const PageRect& rect, const std::vector<MenuItem>& items,
                               MenuArming arming, MenuTheme theme, double asked_ms) = 0;
  // Puts the text on the system clipboard as plain text. Main thread.
  virtual Status write_clipboard(std::string_view text) = 0;
};

}  // namespace tov::browser
