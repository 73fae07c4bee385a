// The shortcuts a page's keys ask for, as the content views take them before the page.

#include "browser/keys/shortcut_keys.h"

#include <gtest/gtest.h>

#include "browser/navigation/navigation_policy.h"

namespace tov::browser {
namespace {

struct KeyCase {
  const char* chord;   // "C" Ctrl, "M" Meta, "A" Alt, "S" Shift, then "+" and the key
  const char* action;  // nullptr: none
};

KeyChord chord_of(std::string_view spec) {
  KeyChord chord;
  const auto plus = spec.find('+');
  const std::string_view mods = plus == std::string_view::npos ? "" : spec.substr(0, plus);
  chord.key = plus == std::string_view::npos ? spec : spec.substr(plus + 1);
  chord.ctrl = mods.find('C') != std::string_view::npos;
  chord.meta = mods.find('M') != std::string_view::npos;
  chord.alt = mods.find('A') != std::string_view::npos;
  chord.shift = mods.find('S') != std::string_view::npos;
  return chord;
}

class ShortcutKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ShortcutKeys, Map) {
  const auto& c = GetParam();
  const auto action = shortcut_for_key(chord_of(c.chord));
  if (c.action == nullptr) {
    EXPECT_EQ(action, std::nullopt) << c.chord;
  } else {
    ASSERT_NE(action, std::nullopt) << c.chord;
    EXPECT_EQ(*action, c.action) << c.chord;
    // Every action a page's key asks for is one the navigation handler carries to the chrome.
    EXPECT_TRUE(is_shortcut_intent(*action)) << *action;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutKeys,
    ::testing::Values(
        KeyCase{"C+t", "new-tab"}, KeyCase{"M+t", "new-tab"}, KeyCase{"C+T", "new-tab"},
        KeyCase{"C+l", "focus-address"}, KeyCase{"C+f", "find"}, KeyCase{"C+w", "close-tab"},
        KeyCase{"C+n", "new-window"}, KeyCase{"C+r", "reload"}, KeyCase{"C+p", "print"},
        KeyCase{"C+s", "save-page"}, KeyCase{"C+=", "zoom-in"}, KeyCase{"C++", "zoom-in"},
        KeyCase{"C+-", "zoom-out"}, KeyCase{"C+0", "zoom-reset"},
        // What the chrome teaches works from a page too.
        KeyCase{"C+d", "bookmark-page"}, KeyCase{"C+h", "show-history"},
        KeyCase{"C+j", "show-downloads"}, KeyCase{"C+,", "show-settings"},
        KeyCase{"C+1", "jump-tab-1"}, KeyCase{"C+5", "jump-tab-5"}, KeyCase{"C+9", "jump-tab-9"},
        // Ctrl with "+" as most keyboards give it: Shift on the "=" key.
        KeyCase{"CS++", "zoom-in"}, KeyCase{"CS+=", nullptr}, KeyCase{"CS+t", "reopen-tab"},
        KeyCase{"CS+T", "reopen-tab"}, KeyCase{"CS+N", "new-private-window"},
        KeyCase{"CS+A", "tab-search"}, KeyCase{"CS+B", "toggle-bookmarks-bar"},
        KeyCase{"CS+U", "view-source"}, KeyCase{"C+Tab", "next-tab"}, KeyCase{"CS+Tab", "prev-tab"},
        KeyCase{"M+Tab", "next-tab"}, KeyCase{"F5", "reload"}, KeyCase{"S+F5", "reload"},
        KeyCase{"F11", "toggle-fullscreen"}, KeyCase{"F12", "devtools"},
        KeyCase{"A+ArrowLeft", "back"}, KeyCase{"A+ArrowRight", "forward"},
        KeyCase{"CM+f", "toggle-fullscreen"},
        // Keys that stay the page's.
        KeyCase{"t", nullptr}, KeyCase{"S+t", nullptr}, KeyCase{"Tab", nullptr},
        KeyCase{"S+Tab", nullptr}, KeyCase{"Escape", nullptr}, KeyCase{"C+Escape", nullptr},
        KeyCase{"CA+t", nullptr}, KeyCase{"CA+Tab", nullptr}, KeyCase{"A+t", nullptr},
        KeyCase{"A+F5", nullptr}, KeyCase{"A+Home", nullptr}, KeyCase{"C+F5", nullptr},
        KeyCase{"C+x", nullptr}, KeyCase{"C+c", nullptr}, KeyCase{"C+v", nullptr},
        KeyCase{"C+a", nullptr}, KeyCase{"CS+1", nullptr}, KeyCase{"CS+f", nullptr},
        KeyCase{"CMS+f", nullptr}, KeyCase{"CM+t", nullptr}, KeyCase{"C+", nullptr},
        KeyCase{"ArrowLeft", nullptr}));

}  // namespace
}  // namespace tov::browser
