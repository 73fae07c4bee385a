// Keys typed right after a shortcut that opens a field of the chrome: held in the order typed
// until that window's field has the caret, then handed on in that order.

#include "browser/keys/held_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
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
    EXPECT_EQ(chrome_field_opened_by(intent), std::nullopt) << intent;
  }
}

// The field each shortcut's keys are held for, by the name the interface gives it when it takes
// the caret.
TEST(ChromeFieldOpenedBy, EachShortcutsKeysAreForItsOwnField) {
  struct Case {
    const char* intent;
    const char* field;
  } cases[] = {
      {"new-tab", "address"}, {"focus-address", "address"},      {"new-window", "address"},
      {"find", "find"},       {"new-private-window", "address"}, {"tab-search", "tab-search"},
  };
  for (const auto& c : cases) {
    const auto field = chrome_field_opened_by(c.intent);
    ASSERT_TRUE(field) << c.intent;
    EXPECT_EQ(name_of(*field), c.field) << c.intent;
    EXPECT_EQ(chrome_field_named(c.field), field) << c.intent;
  }
  EXPECT_EQ(chrome_field_named("returned"), ChromeField::Returned);
  EXPECT_EQ(name_of(ChromeField::Returned), "returned");
  EXPECT_EQ(chrome_field_named("bookmarks"), std::nullopt);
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
  for (const char* key : {"q", "u", "i", "c", "k"}) held.keep("main", key);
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
  held.keep("main", "a");
  held.keep("window-3", "b");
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
  held.keep("main", "a");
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
    held.keep("main", "x");
    const auto keys = held.end_without_field(c.says);
    EXPECT_EQ(keys.has_value(), c.ends) << c.says;
    EXPECT_EQ(held.holding(), !c.ends) << c.says;
  }
}

TEST(HeldKeys, AShortcutAmongTheKeysHoldsTheRestForItsOwnField) {
  HeldKeys<std::string> held;
  held.hold("main", FieldOpening::ThisWindow);
  for (const char* key : {"a", "b", "^t", "c", "d"}) held.keep("main", key);
  Keys delivered;
  const auto deliver = [&](std::string key) {
    if (key == "^t") held.hold("main", FieldOpening::ThisWindow);
    delivered.push_back(std::move(key));
  };
  held.deliver_in_order("main", *held.end_for("main"), deliver);
  EXPECT_EQ(delivered, (Keys{"a", "b", "^t"}));
  ASSERT_TRUE(held.holding());
  held.keep("main", "e");
  held.deliver_in_order("main", *held.end_for("main"), deliver);
  EXPECT_EQ(delivered, (Keys{"a", "b", "^t", "c", "d", "e"}));
}

// A shortcut pressed in another window while keys are held for a field of one: what is typed
// there from then on is held for the other window's field, and the keys of the first window,
// those held so far and those typed there after, still go to their own window's field when it
// takes them, never to the other's.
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
    held.keep("main", "a");
    held.hold("window-2", FieldOpening::ThisWindow, {"main", "window-2"});
    EXPECT_TRUE(held.keeps_keys_of("main"));
    EXPECT_TRUE(held.keeps_keys_of("window-2"));
    held.keep("window-2", "c");
    held.keep("main", "b");
    EXPECT_EQ(held.end_for("window-2"), Keys{"c"});
    EXPECT_EQ(held.end_for(c.field), (Keys{"a", "b"}));
    EXPECT_FALSE(held.holds_for(c.field));
  }

  // Each time limit ends only its own hold; keys handed to the first window meanwhile are not
  // taken by the second's.
  HeldKeys<std::string> held;
  const auto first = held.hold("main", FieldOpening::ThisWindow);
  held.keep("main", "a");
  held.hold("window-2", FieldOpening::ThisWindow);
  held.keep("window-2", "b");
  EXPECT_EQ(held.held_for(first), "main");
  EXPECT_EQ(held.end_if(first), Keys{"a"});
  EXPECT_EQ(held.held_for(first), std::nullopt);
  EXPECT_EQ(held.end_for("main"), std::nullopt);
  Keys delivered;
  held.deliver_in_order("main", {"a"},
                        [&](std::string key) { delivered.push_back(std::move(key)); });
  EXPECT_EQ(delivered, Keys{"a"});
  EXPECT_EQ(held.end_for("window-2"), Keys{"b"});

  // A window's keys held while another's hold runs stay in its own hold, which a shortcut of
  // the window asking for a field again goes on with.
  held.hold("main", FieldOpening::ThisWindow);
  held.keep("main", "a");
  held.hold("window-2", FieldOpening::ThisWindow);
  held.keep("window-2", "b");
  held.hold("main", FieldOpening::ThisWindow);
  held.keep("main", "c");
  EXPECT_EQ(held.end_for("main"), (Keys{"a", "c"}));
  EXPECT_EQ(held.end_for("window-2"), Keys{"b"});
  EXPECT_FALSE(held.holding());
}

TEST(HeldKeys, ATimeLimitEndsOnlyTheHoldItWasSetFor) {
  HeldKeys<std::string> held;
  const auto first = held.hold("main", FieldOpening::ThisWindow);
  held.keep("main", "a");
  ASSERT_TRUE(held.end_for("main"));
  const auto second = held.hold("main", FieldOpening::ThisWindow);
  held.keep("main", "b");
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
    held.keep("main", "x");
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

// The platform's part, played by hand: each step is something a slow machine may let happen in
// any order (a key typed in a window at a display time, the engine handing a page's key back
// late, an interface saying its field has the caret or that none comes, a time limit, a window
// going), and the test writes down where every key went.
class Desk {
 public:
  // "main ^l 10": a key typed in a window at a time; "field main" (its address field has the
  // caret), "field main find" (the field named), "none main", "limit 1", "gone main"; "back
  // main": a tab shown again gives the keys back to the field it was left with; "page main
  // find": the field named gave the keyboard back to the page ("[page main]" when it goes
  // there); "caret main": the user clicked into a field the interface does not name.
  void step(const std::string& line) {
    std::istringstream words(line);
    std::string what, window, key;
    words >> what;
    if (what == "caret") {
      words >> window;
      m_held.caret_in_unnamed_field(window);
    } else if (what == "field" || what == "none" || what == "page") {
      std::string name;
      words >> window >> name;
      const auto field = name.empty() ? ChromeField::Address : *chrome_field_named(name);
      if (what == "page" && m_held.page_takes_keyboard_from(window, field)) {
        m_went.push_back("[page " + window + "]");
      }
      auto keys = what == "field" ? m_held.field_took_caret(window, field)
                  : what == "page" ? m_held.end_for(window, field)
                                   : m_held.end_without_field(window);
      if (!keys) return;
      if (what != "page") {
        m_went.push_back("[" + what + " " + window + (name.empty() ? "" : " " + name) + "]");
      }
      m_held.deliver_in_order(window, std::move(*keys),
                              [&](std::string held) { take(window, held, 0); });
    } else if (what == "limit") {
      std::uint64_t number = 0;
      words >> number;
      if (m_held.end_if(number)) m_went.push_back("[dropped]");
    } else if (what == "back") {
      // Keys held for a field of the window: that field takes the caret, not the tab's.
      words >> window;
      if (m_held.holds_for_own_field(window)) return;
      if (!m_held.keeps_keys_of(window)) {
        m_held.hold(window, FieldOpening::ThisWindow, m_windows, 0, ChromeField::Returned);
      }
      m_went.push_back("[back " + window + "]");
    } else if (what == "gone") {
      words >> window;
      std::erase(m_windows, window);
      if (m_held.end_with_window(window)) m_went.push_back("[dropped]");
    } else {
      InputTime at = 0;
      words >> key >> at;
      if (std::find(m_windows.begin(), m_windows.end(), what) == m_windows.end()) {
        m_windows.push_back(what);
      }
      if (m_held.keeps_key(what, at)) {
        m_held.keep(what, key);
      } else {
        take(what, key, at);
      }
    }
  }
  const Keys& went() const { return m_went; }

 private:
  // The window takes the key: a shortcut asks for its field, and goes on.
  void take(const std::string& window, const std::string& key, InputTime at) {
    if (key == "^l" || key == "^t") {
      m_held.hold(window, FieldOpening::ThisWindow, m_windows, at);
    } else if (key == "^f") {
      m_held.hold(window, FieldOpening::ThisWindow, m_windows, at, ChromeField::Find);
    } else if (key == "^n") {
      m_held.hold(window, FieldOpening::NewWindow, m_windows, at);
    }
    m_went.push_back(window + ":" + key);
  }

  HeldKeys<std::string> m_held;
  std::vector<std::string> m_windows{"main", "window-2"};
  Keys m_went;
};

TEST(HeldKeys, EveryKeyGoesToItsOwnWindowsFieldInEveryOrderOfEvents) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    Keys went;
  } cases[] = {
      {"a page's key the engine hands back after a new-window shortcut is the page's",
       {"main x 5", "main ^n 10", "main y 11", "main x 5", "field window-3"},
       {"main:x", "main:^n", "main:x", "[field window-3]", "window-3:y"}},
      {"a page's key handed back after the address field's shortcut is the page's",
       {"main ^l 10", "main a 12", "main q 8", "field main"},
       {"main:^l", "main:q", "[field main]", "main:a"}},
      {"keys typed in a window after a shortcut in another are still held for its field",
       {"main ^l 10", "main a 11", "window-2 ^f 12", "window-2 c 13", "main b 14",
        "field window-2 find", "field main"},
       {"main:^l", "window-2:^f", "[field window-2 find]", "window-2:c", "[field main]", "main:a",
        "main:b"}},
      {"the find bar asked for after the address field takes only the keys typed after it",
       {"main ^l 10", "main a 11", "window-2 ^f 12", "main ^f 13", "main b 14", "field main",
        "field main find"},
       {"main:^l", "window-2:^f", "[field main]", "main:a", "main:^f", "[field main find]",
        "main:b"}},
      {"each new window takes the keys of its own shortcut",
       {"main ^n 10", "main a 11", "window-2 ^n 12", "window-3 b 13", "field window-3",
        "window-4 c 14", "field window-4"},
       {"main:^n", "window-2:^n", "[field window-3]", "window-3:a", "window-3:b",
        "[field window-4]", "window-4:c"}},
      {"a window that goes with its keys held lets no other window's field take them",
       {"window-2 ^l 10", "window-2 a 11", "gone window-2", "main ^t 12", "main b 13",
        "field main"},
       {"window-2:^l", "[dropped]", "main:^t", "[field main]", "main:b"}},
      {"a new window whose field was another's is not this shortcut's new window",
       {"main ^n 10", "window-2 ^n 11", "window-3 a 12", "field window-3", "window-3 b 13",
        "window-4 c 14", "field window-4"},
       {"main:^n", "window-2:^n", "[field window-3]", "window-3:a", "window-3:b",
        "[field window-4]", "window-4:c"}},
      {"a time limit drops its keys: the field opened next gets none of them",
       {"main ^l 10", "main a 11", "limit 1", "main ^f 20", "main b 21", "field main find"},
       {"main:^l", "[dropped]", "main:^f", "[field main find]", "main:b"}},
      // Another field of the window that takes the caret on its own (the find bar coming back
      // with its tab, a field the interface focuses by itself) takes none of the keys.
      {"the find bar taking the caret first leaves the address field's keys for it",
       {"main ^l 10", "main a 11", "main b 12", "field main find", "field main"},
       {"main:^l", "[field main]", "main:a", "main:b"}},
      {"the address field taking the caret first leaves the find bar's keys for it",
       {"main ^f 10", "main a 11", "field main", "main b 12", "field main find"},
       {"main:^f", "[field main find]", "main:a", "main:b"}},
      {"a tab that comes back while the address field's keys are held gives its field nothing",
       {"main ^l 10", "main a 11", "back main", "field main returned", "main b 12", "field main"},
       {"main:^l", "[field main]", "main:a", "main:b"}},
      {"keys held for a field given back are not the address field's, nor its shortcut's after",
       {"back main", "main a 11", "main ^l 12", "main b 13", "field main", "field main returned",
        "field main"},
       {"[back main]", "[field main returned]", "main:a", "main:^l", "[field main]", "main:b"}},
      {"a new window's hold leaves the tab's field its own",
       {"main ^n 10", "back main", "field main returned", "window-3 a 11", "field window-3"},
       {"main:^n", "[back main]", "[field window-3]", "window-3:a"}},
      {"a new window's find bar takes none of its address field's keys",
       {"main ^n 10", "main a 11", "field window-3 find", "window-3 b 12", "field window-3"},
       {"main:^n", "[field window-3]", "window-3:a", "window-3:b"}},
      {"the find bar of the window the new window was asked in takes none of its keys",
       {"main ^n 10", "main a 11", "field main find", "field window-3"},
       {"main:^n", "[field window-3]", "window-3:a"}},
      // The interface's word that a field gave the keyboard back to the page may come after
      // the user asked for another field of the window: it takes the keyboard from none.
      {"the find bar's late word does not take the keyboard from the address field asked for",
       {"main ^f 10", "field main find", "main ^l 20", "main a 21", "field main",
        "page main find", "main b 22"},
       {"main:^f", "[field main find]", "main:^l", "[field main]", "main:a", "main:b"}},
      {"nor when it comes before the address field says it has the caret",
       {"main ^f 10", "field main find", "main ^l 20", "main a 21", "page main find",
        "field main", "main b 22"},
       {"main:^f", "[field main find]", "main:^l", "[field main]", "main:a", "main:b"}},
      {"the address field's late word does not take the keyboard from the find bar",
       {"main ^l 10", "field main", "main ^f 20", "field main find", "page main address",
        "main b 21"},
       {"main:^l", "[field main]", "main:^f", "[field main find]", "main:b"}},
      {"a field the user closes gives the keyboard back to the page",
       {"main ^l 10", "field main find", "field main", "page main address", "main ^f 20",
        "field main find", "page main find"},
       {"main:^l", "[field main]", "[page main]", "main:^f", "[field main find]", "[page main]"}},
      {"the field given back with its tab, or clicked into, gives the keyboard back to the page",
       {"main ^l 10", "field main", "back main", "field main returned", "page main find",
        "main ^l 20", "field main", "caret main", "page main find"},
       {"main:^l", "[field main]", "[back main]", "[field main returned]", "[page main]",
        "main:^l", "[field main]", "[page main]"}},
      {"a field that never came leaves the word of the one before counting",
       {"main ^f 10", "field main find", "main ^t 20", "none main", "page main find",
        "window-2 ^l 30", "limit 3", "page window-2 find"},
       {"main:^f", "[field main find]", "main:^t", "[none main]", "[page main]", "window-2:^l",
        "[dropped]", "[page window-2]"}},
      {"a new window's address field asked for leaves this window's find bar its word",
       {"main ^f 10", "field main find", "main ^n 20", "page main find", "field window-3"},
       {"main:^f", "[field main find]", "main:^n", "[page main]", "[field window-3]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Desk desk;
    for (const auto& step : c.steps) desk.step(step);
    EXPECT_EQ(desk.went(), c.went);
  }
}

}  // namespace
// A window whose interface is still coming keeps every key typed in it until the interface has
// drawn itself; a field's word meanwhile takes none of them. A window a new-window shortcut
// waits for has its keys kept by that shortcut's hold, after the keys typed before it came.
TEST(HeldKeys, AWindowsKeysWaitForItsInterface) {
  HeldKeys<std::string> held;
  const auto coming = held.hold_until_drawn("window-2");
  ASSERT_TRUE(coming);
  EXPECT_EQ(held.state_of(*coming)->waits_for, HoldFor::Interface);
  EXPECT_TRUE(held.keeps_key("window-2", 5));
  held.keep("window-2", "ctrl+w");
  held.keep("window-2", "a");
  EXPECT_FALSE(held.keeps_keys_of("main"));
  EXPECT_EQ(held.end_for("window-2"), std::nullopt);
  EXPECT_EQ(held.field_took_caret("window-2", ChromeField::Address), std::nullopt);
  EXPECT_EQ(held.end_when_drawn("main"), std::nullopt);
  EXPECT_EQ(held.end_when_drawn("window-2"), (Keys{"ctrl+w", "a"}));
  EXPECT_FALSE(held.holding());

  held.hold("main", FieldOpening::NewWindow, {"main"});
  held.keep("main", "f");
  EXPECT_EQ(held.hold_until_drawn("window-3"), std::nullopt);
  held.keep("window-3", "o");
  EXPECT_EQ(held.end_when_drawn("window-3"), std::nullopt);
  EXPECT_EQ(held.field_took_caret("window-3", ChromeField::Address), (Keys{"f", "o"}));
}

// After the address field's Return the keys wait for the page it opens: not for the document the
// view showed before, only for the one it commits next, once drawn. A view that goes leaves them
// waiting for what the window shows next; what is there already takes them at once.
TEST(HeldKeys, KeysAfterTheAddressFieldsReturnWaitForThePageItOpens) {
  HeldKeys<std::string> held;
  const auto page = held.hold_for_page("main", 100);
  ASSERT_TRUE(page);
  EXPECT_FALSE(held.keeps_key("main", 99));  // typed before the Return, handed back late
  EXPECT_TRUE(held.keeps_key("main", 101));
  held.keep("main", "a");
  held.keep("main", "page-down");
  // Another Return, or a shortcut, is one of the keys.
  EXPECT_EQ(held.hold_for_page("main"), std::nullopt);
  EXPECT_EQ(held.hold("main", FieldOpening::ThisWindow), *page);
  held.keep("main", "ctrl+s");
  EXPECT_TRUE(held.holds_for_unnamed_page("main"));
  EXPECT_EQ(held.page_ready("tab-1"), std::nullopt);
  held.page_coming("main", "tab-1");
  EXPECT_TRUE(held.holds_for_named_page("main"));
  EXPECT_TRUE(held.awaits_page("tab-1"));
  EXPECT_EQ(held.page_ready("tab-1"), std::nullopt);  // still the document before
  EXPECT_EQ(held.end_for("main"), std::nullopt);
  EXPECT_EQ(held.page_shown("main"), std::nullopt);
  held.page_committed("tab-2");
  EXPECT_EQ(held.page_ready("tab-1"), std::nullopt);
  held.page_committed("tab-1");
  const auto ready = held.page_ready("tab-1");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->first, "main");
  EXPECT_EQ(ready->second, (Keys{"a", "page-down", "ctrl+s"}));
  EXPECT_FALSE(held.holding());

  held.hold_for_page("main");
  held.keep("main", "b");
  held.page_coming("main", "tab-1");
  held.page_view_gone("tab-1");  // its load failed: the failure page comes in its place
  EXPECT_FALSE(held.awaits_page("tab-1"));
  EXPECT_EQ(held.page_shown("main"), Keys{"b"});

  held.hold_for_page("main");
  held.keep("main", "c");
  held.page_coming("main", "tab-4");
  const auto unshown = held.page_gone("tab-4");  // a download: no document of its own
  ASSERT_TRUE(unshown);
  EXPECT_EQ(unshown->second, Keys{"c"});

  // The field said no page comes.
  held.hold_for_page("main");
  held.keep("main", "d");
  EXPECT_EQ(held.end_without_field("main"), Keys{"d"});
}

// A Return after the address field lost the caret within the chrome is not the field's.
TEST(HeldKeys, TheAddressFieldLeftIsNoLongerAskedFor) {
  HeldKeys<std::string> held;
  held.hold("main", FieldOpening::ThisWindow);
  ASSERT_TRUE(held.field_took_caret("main", ChromeField::Address));
  EXPECT_EQ(held.asked_last("main"), ChromeField::Address);
  held.field_left("main", ChromeField::Find);
  EXPECT_EQ(held.asked_last("main"), ChromeField::Address);
  held.field_left("main", ChromeField::Address);
  EXPECT_EQ(held.asked_last("main"), std::nullopt);
}

TEST(ActsOnPage, ThePagesOwnShortcutsWaitForItTheChromesDoNot) {
  for (const char* intent : {"save-page", "print", "reload", "zoom-in", "view-source"}) {
    EXPECT_TRUE(acts_on_page(intent)) << intent;
  }
  for (const char* intent : {"new-tab", "close-tab", "focus-address", "find", "jump-tab-2",
                             "new-window", "tab-search"}) {
    EXPECT_FALSE(acts_on_page(intent)) << intent;
  }
}

}  // namespace tov::browser
