// Keys typed right after a shortcut that opens a field of the chrome: held in the order typed
// until that window's field has the caret, then handed on in that order.

#include "browser/keys/held_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tov::browser {
namespace {

using Keys = std::vector<std::string>;

TEST(FieldOpenedBy, TheShortcutsThatOpenAFieldOfTheChrome) {
  for (const char* intent : {"new-tab", "focus-address", "find", "tab-search"}) {
    EXPECT_EQ(field_opened_by(intent), FieldOpening::ThisWindow) << intent;
  }
  for (const char* intent : {"new-window", "new-private-window"}) {
    EXPECT_EQ(field_opened_by(intent), FieldOpening::NewWindow) << intent;
  }
  for (const char* intent : {"reload", "close-tab", "reopen-tab", "stop", "jump-tab-1", "print"}) {
    EXPECT_EQ(field_opened_by(intent), std::nullopt) << intent;
  }
}

TEST(KeysAfterShortcut, OnlyABrowserWindowsChromeOpensAField) {
  BrowserState state;
  state.window_manager.with([](WindowManager& manager) {
    WindowEntry full;
    full.label = "main";
    manager.entries.push_back(full);
    WindowEntry popup;
    popup.label = "window-2";
    popup.chrome = ChromeStyle::Minimal;
    popup.kind = WindowKind::Popup;
    manager.entries.push_back(popup);
  });
  EXPECT_EQ(keys_after_shortcut(state, "main", "new-tab"), FieldOpening::ThisWindow);
  EXPECT_EQ(keys_after_shortcut(state, "main", "new-window"), FieldOpening::NewWindow);
  EXPECT_EQ(keys_after_shortcut(state, "main", "reload"), std::nullopt);
  // A popup window takes no tabs, but has its address field and find bar.
  EXPECT_EQ(keys_after_shortcut(state, "window-2", "new-tab"), std::nullopt);
  EXPECT_EQ(keys_after_shortcut(state, "window-2", "find"), FieldOpening::ThisWindow);
  // No browser window (the setup window): no field.
  EXPECT_EQ(keys_after_shortcut(state, "setup", "focus-address"), std::nullopt);
}

TEST(HeldKeys, AFieldOfTheWindowTakesItsKeysInTheOrderTyped) {
  HeldKeys<std::string> held;
  EXPECT_FALSE(held.end_for("main"));
  held.hold("main", FieldOpening::ThisWindow);
  for (const char* key : {"q", "u", "i", "c", "k"}) held.keep(key);
  // Another window's field is not the one opened.
  EXPECT_FALSE(held.end_for("window-2"));
  EXPECT_TRUE(held.holding());
  const auto keys = held.end_for("main");
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, (Keys{"q", "u", "i", "c", "k"}));
  EXPECT_FALSE(held.holding());
  EXPECT_FALSE(held.end_for("main"));
}

TEST(HeldKeys, ANewWindowsFieldTakesTheKeysTypedInTheWindowBefore) {
  HeldKeys<std::string> held;
  held.hold("main", FieldOpening::NewWindow, {"main"});
  held.keep("a");
  held.keep("b");
  // The window it was pressed in has no say: the keys are the new window's.
  EXPECT_FALSE(held.end_for("main"));
  const auto keys = held.end_for("window-3");
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, (Keys{"a", "b"}));
}

TEST(HeldKeys, OnlyTheKeysOfTheWindowsTheFieldIsForAreHeld) {
  struct Case {
    FieldOpening opening;
    const char* window;
    bool kept;
  } cases[] = {
      {FieldOpening::ThisWindow, "main", true},
      {FieldOpening::ThisWindow, "window-2", false},
      {FieldOpening::ThisWindow, "window-3", false},
      // A new window's: the window it was pressed in, and the one that was not there yet.
      {FieldOpening::NewWindow, "main", true},
      {FieldOpening::NewWindow, "window-2", false},
      {FieldOpening::NewWindow, "window-3", true},
  };
  for (const auto& c : cases) {
    HeldKeys<std::string> held;
    EXPECT_FALSE(held.keeps_keys_of(c.window));
    held.hold("main", c.opening, {"main", "window-2"});
    EXPECT_EQ(held.keeps_keys_of(c.window), c.kept) << c.window;
  }
  // Another window that was open already is not the new window: its field takes nothing.
  HeldKeys<std::string> held;
  held.hold("main", FieldOpening::NewWindow, {"main", "window-2"});
  held.keep("a");
  EXPECT_FALSE(held.end_for("window-2"));
  EXPECT_EQ(held.end_for("window-3"), Keys{"a"});
}

TEST(HeldKeys, AnActionThatOpensNoFieldLetsTheKeysGoAtOnce) {
  struct Case {
    FieldOpening opening;
    const char* says;
    bool ends;
  } cases[] = {
      {FieldOpening::ThisWindow, "main", true},     {FieldOpening::ThisWindow, "window-2", false},
      {FieldOpening::NewWindow, "main", true},      // the new window could not be made
      {FieldOpening::NewWindow, "window-3", true},  // it came, without its field
      {FieldOpening::NewWindow, "window-2", false},
  };
  for (const auto& c : cases) {
    HeldKeys<std::string> held;
    held.hold("main", c.opening, {"main", "window-2"});
    held.keep("x");
    const auto keys = held.end_without_field(c.says);
    EXPECT_EQ(keys.has_value(), c.ends) << c.says;
    EXPECT_EQ(held.holding(), !c.ends) << c.says;
  }
}

TEST(HeldKeys, AShortcutAmongTheKeysHoldsTheRestForItsOwnField) {
  HeldKeys<std::string> held;
  held.hold("main", FieldOpening::ThisWindow);
  for (const char* key : {"a", "b", "^t", "c", "d"}) held.keep(key);
  Keys delivered;
  const auto deliver = [&](std::string key) {
    if (key == "^t") held.hold("main", FieldOpening::ThisWindow);
    delivered.push_back(std::move(key));
  };
  held.deliver_in_order(*held.end_for("main"), deliver);
  EXPECT_EQ(delivered, (Keys{"a", "b", "^t"}));
  ASSERT_TRUE(held.holding());
  held.keep("e");
  held.deliver_in_order(*held.end_for("main"), deliver);
  EXPECT_EQ(delivered, (Keys{"a", "b", "^t", "c", "d", "e"}));
}

// A shortcut pressed in another window while keys are held for a field of one: what is typed
// from then on is held for the other window's field, and the keys held so far still go to their
// own window's field when it takes them, never to the other's.
TEST(HeldKeys, HeldKeysFollowTheirWindow) {
  struct Case {
    const char* what;
    FieldOpening opening;
    const char* field;  // the window whose field the first keys are for
  } cases[] = {
      {"a field of main", FieldOpening::ThisWindow, "main"},
      {"a new window's field", FieldOpening::NewWindow, "window-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeldKeys<std::string> held;
    held.hold("main", c.opening, {"main", "window-2"});
    held.keep("a");
    held.keep("b");
    held.hold("window-2", FieldOpening::ThisWindow, {"main", "window-2"});
    EXPECT_FALSE(held.keeps_keys_of("main"));
    EXPECT_TRUE(held.keeps_keys_of("window-2"));
    held.keep("c");
    EXPECT_EQ(held.end_for("window-2"), Keys{"c"});
    EXPECT_EQ(held.end_for(c.field), (Keys{"a", "b"}));
    EXPECT_FALSE(held.holds_for(c.field));
  }

  // Each time limit ends only its own hold; keys handed to the first window meanwhile are not
  // taken by the second's.
  HeldKeys<std::string> held;
  const auto first = held.hold("main", FieldOpening::ThisWindow);
  held.keep("a");
  held.hold("window-2", FieldOpening::ThisWindow);
  held.keep("b");
  EXPECT_EQ(held.held_for(first), "main");
  EXPECT_EQ(held.end_if(first), Keys{"a"});
  EXPECT_EQ(held.held_for(first), std::nullopt);
  EXPECT_EQ(held.end_for("main"), std::nullopt);
  Keys delivered;
  held.deliver_in_order({"a"}, [&](std::string key) { delivered.push_back(std::move(key)); });
  EXPECT_EQ(delivered, Keys{"a"});
  EXPECT_EQ(held.end_for("window-2"), Keys{"b"});

  // A window's keys kept while another's hold ran go on in its own next hold, first.
  held.hold("main", FieldOpening::ThisWindow);
  held.keep("a");
  held.hold("window-2", FieldOpening::ThisWindow);
  held.keep("b");
  held.hold("main", FieldOpening::ThisWindow);
  held.keep("c");
  EXPECT_EQ(held.end_for("main"), (Keys{"a", "c"}));
  EXPECT_EQ(held.end_for("window-2"), Keys{"b"});
  EXPECT_FALSE(held.holding());
}

TEST(HeldKeys, ATimeLimitEndsOnlyTheHoldItWasSetFor) {
  HeldKeys<std::string> held;
  const auto first = held.hold("main", FieldOpening::ThisWindow);
  held.keep("a");
  ASSERT_TRUE(held.end_for("main"));
  const auto second = held.hold("main", FieldOpening::ThisWindow);
  held.keep("b");
  EXPECT_FALSE(held.end_if(first));
  EXPECT_TRUE(held.holding());
  EXPECT_EQ(held.held_for(), "main");
  const auto keys = held.end_if(second);
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, Keys{"b"});
  EXPECT_FALSE(held.end_if(second));
}

TEST(HeldKeys, TellsWhatEndedTheLatestHold) {
  struct Case {
    const char* how;
    HoldEnd why;
  } cases[] = {
      {"field", HoldEnd::FieldTookKeys},
      {"no field", HoldEnd::NoField},
      {"time limit", HoldEnd::TimeLimit},
  };
  for (const auto& c : cases) {
    HeldKeys<std::string> held;
    EXPECT_EQ(held.last_end(), std::nullopt) << c.how;
    const auto number = held.hold("main", FieldOpening::ThisWindow);
    held.keep("x");
    EXPECT_EQ(held.last_end(), std::nullopt) << c.how;
    const std::string how = c.how;
    const auto keys = how == "field"      ? held.end_for("main")
                      : how == "no field" ? held.end_without_field("main")
                                          : held.end_if(number);
    ASSERT_TRUE(keys) << c.how;
    EXPECT_EQ(held.last_end(), c.why) << c.how;
    // A call that ends nothing leaves the answer as it was; a new hold clears it.
    EXPECT_FALSE(held.end_if(number)) << c.how;
    EXPECT_EQ(held.last_end(), c.why) << c.how;
    held.hold("main", FieldOpening::ThisWindow);
    EXPECT_EQ(held.last_end(), std::nullopt) << c.how;
  }
}

}  // namespace
}  // namespace tov::browser
