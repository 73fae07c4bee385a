#pragma once

// What the context menus need of the native side: a plain menu popped up at the pointer in a
// window, and the clipboard. Toolkit-free, so the menus run against a fake in unit tests; the
// GTK implementation lives in src/platform/native_menus.{h,cpp}. The item the user picks comes
// back through the handler the platform was installed with (`on_menu_event`).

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

// The look a menu wears: that of the theme the window's interface shows.
enum class MenuTheme { Light, Dark };

class MenuHost {
 public:
  virtual ~MenuHost() = default;
  // Builds the menu in the theme and pops it up under the pointer in the window (waits for the
  // main thread; runs inline there). Errors: the window is gone, or the toolkit's text.
  virtual Status popup_menu(std::string_view window_label, const std::vector<MenuItem>& items,
                            MenuTheme theme) = 0;
  // Puts the text on the system clipboard as plain text. Main thread.
  virtual Status write_clipboard(std::string_view text) = 0;
};

}  // namespace tov::browser
