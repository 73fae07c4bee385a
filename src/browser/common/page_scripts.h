#pragma once

// Page-facing scripts of the tab web views. Each is one immediately invoked function that
// catches its own exceptions and yields no value.

#include <string>
#include <string_view>

namespace tov::browser {

// Tells a page in a private window that the user prefers a dark colour scheme: a fixed
// `matchMedia` answer for colour-scheme queries, which a page that offers a dark look of its own
// may take up. The page's own colour scheme is left alone: forced dark, a page that never offered
// one draws its default text light on the light ground it sets itself.
const std::string& dark_mode_shim_script();

// Every non-overlapping occurrence of `pattern`, found from the left, replaced; an empty
// pattern changes nothing.
std::string replace_all(std::string_view text, std::string_view pattern,
                        std::string_view replacement);

}  // namespace tov::browser
