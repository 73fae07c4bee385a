#pragma once

// Page-facing scripts of the tab web views. Each is one immediately invoked function that
// catches its own exceptions and yields no value.

#include <string>
#include <string_view>

namespace tov::browser {

// Makes a page in a private window believe the user prefers a dark colour scheme: a fixed
// `matchMedia` answer for colour-scheme queries and a dark `color-scheme` on the document.
const std::string& dark_mode_shim_script();

// Every non-overlapping occurrence of `pattern`, found from the left, replaced; an empty
// pattern changes nothing.
std::string replace_all(std::string_view text, std::string_view pattern,
                        std::string_view replacement);

}  // namespace tov::browser
