#pragma once

// Which requests of a page may open the login chooser. The page bridge asks once for each action
// of the user's (a click on a login field, or the Tab key's own move into one), numbering the
// request; the chooser opens once for that number, and never at a field too small for the user
// to see what the chooser is for. Toolkit-free.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "browser/common/menu_host.h"

namespace tov::browser {

// The smallest field, in the page's CSS pixels, the chooser opens at.
inline constexpr double kMinChooserFieldWidth = 24;
inline constexpr double kMinChooserFieldHeight = 12;

class ChooserGate {
 public:
  // Whether the request `ask` of the view, at the field `box`, may open the chooser; an admitted
  // request is spent.
  bool admit(std::string_view view_label, std::uint32_t ask, const PageRect& box);

 private:
  std::map<std::string, std::uint32_t, std::less<>> m_spent;  // by view: the last admitted ask
};

}  // namespace tov::browser
