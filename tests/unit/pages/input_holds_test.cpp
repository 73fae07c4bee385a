// What the user makes while what it is for is still coming: held in the order made until its
// target is there (a field of the chrome, a window's interface, the page the address field's
// Return opens, the tab shown after Ctrl+W), then handed on in that order, one event at a time,
// what is made meanwhile behind it.

#include "browser/keys/input_holds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "browser/keys/chrome_fields.h"

namespace tov::browser {
namespace {

using Keys = std::vector<std::string>;

// The holds with events named for the test: what an ended hold handed on is read back from its
// window's replay, as the platform would hand it on.
class Held {
 public:
  void keep(std::string_view window, std::string name) {
    m_names[++m_next] = std::move(name);
    holds.keep(window, m_next);
  }
  // What the outcome handed on, in order (the events dropped, when dropped). `take` sees each
  // event of the replay as it goes, and may begin a hold again.
  template <typename Take>
  std::optional<Keys> went(const std::optional<HoldOutcome>& outcome, Take&& take) {
    if (!outcome) return std::nullopt;
    Keys keys;
    for (HeldEvent event : outcome->dropped) keys.push_back(m_names.at(event));
    drain(outcome->window, keys, take);
    return keys;
  }
  std::optional<Keys> went(const std::optional<HoldOutcome>& outcome) {
    return went(outcome, [](const std::string&) {});
  }
  template <typename Take>
  void drain(std::string_view window, Keys& keys, Take&& take) {
    while (const auto step = holds.next(window)) {
      holds.take_next(window);
      keys.push_back(m_names.at(step->event));
      take(keys.back());
    }
  }
  InputHolds holds;

 private:
  std::map<HeldEvent, std::string> m_names;
  HeldEvent m_next = 0;
};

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

TEST(InputHolds, AFieldOfTheWindowTakesItsKeysInTheOrderTyped) {
  Held held;
  EXPECT_FALSE(held.holds.end_for("main"));
  held.holds.hold_for_field("main", FieldOpening::ThisWindow);
  for (const char* key : {"q", "u", "i", "c", "k"}) held.keep("main", key);
  // Another window's field is not the one opened.
  EXPECT_FALSE(held.holds.end_for("window-2"));
  EXPECT_TRUE(held.holds.holding());
  const auto outcome = held.holds.end_for("main");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->handing, Handing::TextToField);
  EXPECT_EQ(held.went(outcome), (Keys{"q", "u", "i", "c", "k"}));
  EXPECT_FALSE(held.holds.holding());
  EXPECT_FALSE(held.holds.end_for("main"));
}

TEST(InputHolds, ANewWindowsFieldTakesTheKeysTypedInTheWindowBefore) {
  Held held;
  held.holds.hold_for_field("main", FieldOpening::NewWindow, {"main"});
  held.keep("main", "a");
  held.keep("window-3", "b");
  // The window it was pressed in has no say: the keys are the new window's.
  EXPECT_FALSE(held.holds.end_for("main"));
  const auto outcome = held.holds.end_for("window-3");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->window, "window-3");
  EXPECT_EQ(held.went(outcome), (Keys{"a", "b"}));
}

TEST(InputHolds, OnlyTheKeysOfTheWindowsTheFieldIsForAreHeld) {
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
    InputHolds holds;
    EXPECT_FALSE(holds.keeps(c.window));
    holds.hold_for_field("main", c.opening, {"main", "window-2"});
    EXPECT_EQ(holds.keeps(c.window), c.kept) << c.window;
  }
  // Another window that was open already is not the new window: its field takes nothing.
  Held held;
  held.holds.hold_for_field("main", FieldOpening::NewWindow, {"main", "window-2"});
  held.keep("main", "a");
  EXPECT_FALSE(held.holds.end_for("window-2"));
  EXPECT_EQ(held.went(held.holds.end_for("window-3")), Keys{"a"});
}

// A window waits only for its own things: a click in the window a new window was asked in goes
// at once, and what is typed there after it is that window's again; the new window's keys, and
// those typed for it before the click, still go to it.
TEST(InputHolds, ANewWindowsHoldKeepsNoClickOfTheWindowItWasAskedIn) {
  Held held;
  held.holds.hold_for_field("main", FieldOpening::NewWindow, {"main"});
  held.keep("main", "a");
  EXPECT_FALSE(held.holds.keeps("main", 0, true));
  EXPECT_TRUE(held.holds.keeps("window-3", 0, true));
  held.holds.click_in("main");
  EXPECT_FALSE(held.holds.keeps("main"));
  EXPECT_TRUE(held.holds.keeps("window-3"));
  held.keep("window-3", "b");
  EXPECT_EQ(held.went(held.holds.end_for("window-3")), (Keys{"a", "b"}));
  // A field of the window's own keeps its clicks behind its keys.
  held.holds.hold_for_field("main", FieldOpening::ThisWindow);
  EXPECT_TRUE(held.holds.keeps("main", 0, true));
}

TEST(InputHolds, AnActionThatOpensNoFieldLetsTheKeysGoAtOnce) {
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
    Held held;
    held.holds.hold_for_field("main", c.opening, {"main", "window-2"});
    held.keep("main", "x");
    const auto keys = held.went(held.holds.end_without_field(c.says));
    EXPECT_EQ(keys.has_value(), c.ends) << c.says;
    if (keys) {
      EXPECT_EQ(*keys, Keys{"x"}) << c.says;
    }
    EXPECT_EQ(held.holds.holding(), !c.ends) << c.says;
  }
}

TEST(InputHolds, AShortcutAmongTheReplayHoldsTheRestForItsOwnFieldAheadOfWhatCameAfter) {
  Held held;
  held.holds.hold_for_field("main", FieldOpening::ThisWindow);
  for (const char* key : {"a", "b", "^t", "c", "d"}) held.keep("main", key);
  const auto take = [&](const std::string& key) {
    if (key == "^t") held.holds.hold_for_field("main", FieldOpening::ThisWindow);
  };
  EXPECT_EQ(held.went(held.holds.end_for("main"), take), (Keys{"a", "b", "^t"}));
  ASSERT_TRUE(held.holds.holding());
  EXPECT_FALSE(held.holds.replaying("main"));
  held.keep("main", "e");
  EXPECT_EQ(held.went(held.holds.end_for("main"), take), (Keys{"c", "d", "e"}));
}

// What is made while a replay goes on waits behind it: the replay is handed on one event at a
// time, each handled before the next, and nothing overtakes it.
TEST(InputHolds, WhatIsMadeDuringAReplayComesAfterIt) {
  Held held;
  held.holds.hold_until_drawn("main");
  held.keep("main", "a");
  held.keep("main", "click");
  const auto outcome = held.holds.interface_drawn("main");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->handing, Handing::AsMade);
  ASSERT_TRUE(held.holds.next("main"));
  held.holds.take_next("main");  // "a", its view still to answer
  EXPECT_TRUE(held.holds.keeps("main"));
  held.keep("main", "b");
  Keys rest;
  held.drain("main", rest, [](const std::string&) {});
  EXPECT_EQ(rest, (Keys{"click", "b"}));
  EXPECT_FALSE(held.holds.keeps("main"));
}

// A shortcut pressed in another window while keys are held for a field of one: what is typed
// there from then on is held for the other window's field, and the keys of the first window,
// those held so far and those typed there after, still go to their own window's field when it
// takes them, never to the other's.
TEST(InputHolds, HeldKeysFollowTheirWindow) {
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
    Held held;
    held.holds.hold_for_field("main", c.opening, {"main", "window-2"});
    held.keep("main", "a");
    held.holds.hold_for_field("window-2", FieldOpening::ThisWindow, {"main", "window-2"});
    EXPECT_TRUE(held.holds.keeps("main"));
    EXPECT_TRUE(held.holds.keeps("window-2"));
    held.keep("window-2", "c");
    held.keep("main", "b");
    EXPECT_EQ(held.went(held.holds.end_for("window-2")), Keys{"c"});
    EXPECT_EQ(held.went(held.holds.end_for(c.field)), (Keys{"a", "b"}));
    EXPECT_FALSE(held.holds.holds_for(c.field));
  }

  // Each check ends only its own hold.
  Held held;
  const auto first = held.holds.hold_for_field("main", FieldOpening::ThisWindow);
  held.keep("main", "a");
  held.holds.hold_for_field("window-2", FieldOpening::ThisWindow);
  held.keep("window-2", "b");
  EXPECT_EQ(held.holds.state_of(first)->window, "main");
  EXPECT_EQ(held.went(held.holds.end_unanswered(first)), Keys{"a"});
  EXPECT_EQ(held.holds.state_of(first), std::nullopt);
  EXPECT_EQ(held.holds.end_for("main"), std::nullopt);
  EXPECT_EQ(held.went(held.holds.end_for("window-2")), Keys{"b"});

  // A window's keys held while another's hold runs stay in its own hold, which a shortcut of
  // the window asking for a field again goes on with.
  held.holds.hold_for_field("main", FieldOpening::ThisWindow);
  held.keep("main", "a");
  held.holds.hold_for_field("window-2", FieldOpening::ThisWindow);
  held.keep("window-2", "b");
  held.holds.hold_for_field("main", FieldOpening::ThisWindow);
  held.keep("main", "c");
  EXPECT_EQ(held.went(held.holds.end_for("main")), (Keys{"a", "c"}));
  EXPECT_EQ(held.went(held.holds.end_for("window-2")), Keys{"b"});
  EXPECT_FALSE(held.holds.holding());
}

TEST(InputHolds, TellsWhatEndedTheLatestHold) {
  struct Case {
    const char* how;
    HoldEnd why;
  } cases[] = {
      {"field", HoldEnd::Came},
      {"no field", HoldEnd::NothingComes},
      {"check", HoldEnd::Unanswered},
  };
  for (const auto& c : cases) {
    Held held;
    EXPECT_EQ(held.holds.last_end(), std::nullopt) << c.how;
    const auto number = held.holds.hold_for_field("main", FieldOpening::ThisWindow);
    held.keep("main", "x");
    EXPECT_EQ(held.holds.last_end(), std::nullopt) << c.how;
    const std::string how = c.how;
    const auto outcome = how == "field"      ? held.holds.end_for("main")
                         : how == "no field" ? held.holds.end_without_field("main")
                                             : held.holds.end_unanswered(number);
    ASSERT_TRUE(outcome) << c.how;
    EXPECT_EQ(held.holds.last_end(), c.why) << c.how;
    // A call that ends nothing leaves the answer as it was; a new hold clears it.
    EXPECT_FALSE(held.holds.end_unanswered(number)) << c.how;
    EXPECT_EQ(held.holds.last_end(), c.why) << c.how;
    held.holds.hold_for_field("main", FieldOpening::ThisWindow);
    EXPECT_EQ(held.holds.last_end(), std::nullopt) << c.how;
  }
}

// The platform's part, played by hand: each step is something a slow machine may let happen in
// any order (a key typed in a window at a display time, the engine handing a page's key back
// late, an interface saying its field has the caret or that none comes, a check, a window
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
    InputHolds& holds = m_held.holds;
    if (what == "caret") {
      words >> window;
      holds.caret_in_unnamed_field(window);
    } else if (what == "field" || what == "none" || what == "page") {
      std::string name;
      words >> window >> name;
      const auto field = name.empty() ? ChromeField::Address : *chrome_field_named(name);
      if (what == "page" && holds.page_takes_keyboard_from(window, field)) {
        m_went.push_back("[page " + window + "]");
      }
      const auto outcome = what == "field"  ? holds.field_took_caret(window, field)
                           : what == "page" ? holds.end_for(window, field)
                                            : holds.end_without_field(window);
      if (!outcome) return;
      if (what != "page") {
        m_went.push_back("[" + what + " " + window + (name.empty() ? "" : " " + name) + "]");
      }
      replay(outcome->window);
    } else if (what == "limit") {
      std::uint64_t number = 0;
      words >> number;
      if (const auto outcome = holds.end_unanswered(number)) {
        m_went.push_back("[limit]");
        replay(outcome->window);
      }
    } else if (what == "back") {
      // Keys held for a field of the window: that field takes the caret, not the tab's.
      words >> window;
      if (holds.holds_for_own_field(window)) return;
      if (!holds.keeps(window)) {
        holds.hold_for_field(window, FieldOpening::ThisWindow, m_windows, 0,
                             ChromeField::Returned);
      }
      m_went.push_back("[back " + window + "]");
    } else if (what == "gone") {
      words >> window;
      std::erase(m_windows, window);
      if (!holds.window_gone(window).empty()) m_went.push_back("[dropped]");
    } else {
      InputTime at = 0;
      words >> key >> at;
      if (std::find(m_windows.begin(), m_windows.end(), what) == m_windows.end()) {
        m_windows.push_back(what);
      }
      if (holds.keeps(what, at)) {
        m_held.keep(what, key);
      } else {
        take(what, key, at);
      }
    }
  }
  const Keys& went() const { return m_went; }

 private:
  void replay(const std::string& window) {
    Keys keys;
    m_held.drain(window, keys, [&](const std::string& key) { take(window, key, 0); });
  }
  // The window takes the key: a shortcut asks for its field, and goes on.
  void take(const std::string& window, const std::string& key, InputTime at) {
    InputHolds& holds = m_held.holds;
    if (key == "^l" || key == "^t") {
      holds.hold_for_field(window, FieldOpening::ThisWindow, m_windows, at);
    } else if (key == "^f") {
      holds.hold_for_field(window, FieldOpening::ThisWindow, m_windows, at, ChromeField::Find);
    } else if (key == "^n") {
      holds.hold_for_field(window, FieldOpening::NewWindow, m_windows, at);
    }
    m_went.push_back(window + ":" + key);
  }

  Held m_held;
  std::vector<std::string> m_windows{"main", "window-2"};
  Keys m_went;
};

TEST(InputHolds, EveryKeyGoesToItsOwnWindowsFieldInEveryOrderOfEvents) {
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
      {"a check that finds nothing coming hands the keys on; the field opened next gets none",
       {"main ^l 10", "main a 11", "limit 1", "main ^f 20", "main b 21", "field main find"},
       {"main:^l", "[limit]", "main:a", "main:^f", "[field main find]", "main:b"}},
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
        "[limit]", "[page window-2]"}},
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

// A window whose interface is still coming keeps everything made in it until the interface has
// drawn itself; a field's word meanwhile takes none of it. A window a new-window shortcut waits
// for has its keys kept by that shortcut's hold, after the keys typed before it came.
TEST(InputHolds, AWindowsInputWaitsForItsInterface) {
  Held held;
  const auto coming = held.holds.hold_until_drawn("window-2");
  ASSERT_TRUE(coming);
  EXPECT_EQ(held.holds.state_of(*coming)->waits_for, HoldFor::Interface);
  EXPECT_TRUE(held.holds.keeps("window-2", 5));
  EXPECT_TRUE(held.holds.keeps("window-2", 5, true));
  held.keep("window-2", "ctrl+w");
  held.keep("window-2", "a");
  EXPECT_FALSE(held.holds.keeps("main"));
  EXPECT_EQ(held.holds.end_for("window-2"), std::nullopt);
  EXPECT_EQ(held.holds.field_took_caret("window-2", ChromeField::Address), std::nullopt);
  EXPECT_EQ(held.holds.interface_drawn("main"), std::nullopt);
  EXPECT_EQ(held.went(held.holds.interface_drawn("window-2")), (Keys{"ctrl+w", "a"}));
  EXPECT_FALSE(held.holds.holding());

  held.holds.hold_for_field("main", FieldOpening::NewWindow, {"main"});
  held.keep("main", "f");
  EXPECT_EQ(held.holds.hold_until_drawn("window-3"), std::nullopt);
  held.keep("window-3", "o");
  EXPECT_EQ(held.holds.interface_drawn("window-3"), std::nullopt);
  EXPECT_EQ(held.went(held.holds.field_took_caret("window-3", ChromeField::Address)),
            (Keys{"f", "o"}));
}

// After the address field's Return what is made waits for the page it opens: not for the
// document the view showed before, only for the one it commits next, once drawn. A view that
// goes leaves it waiting for what the window shows next; what is there already takes it at once.
TEST(InputHolds, WhatIsMadeAfterTheAddressFieldsReturnWaitsForThePageItOpens) {
  Held held;
  InputHolds& holds = held.holds;
  const auto page = holds.hold_for_page("main", 100);
  ASSERT_TRUE(page);
  EXPECT_FALSE(holds.keeps("main", 99));  // typed before the Return, handed back late
  EXPECT_TRUE(holds.keeps("main", 101));
  held.keep("main", "a");
  held.keep("main", "page-down");
  // Another Return is one of the keys.
  EXPECT_EQ(holds.hold_for_page("main"), std::nullopt);
  EXPECT_EQ(holds.page_drawn("tab-1"), std::nullopt);
  holds.page_coming("main", "tab-1");
  EXPECT_TRUE(holds.waits_for_page("main"));
  EXPECT_TRUE(holds.awaits_page("tab-1"));
  EXPECT_EQ(holds.page_drawn("tab-1"), std::nullopt);  // still the document before
  EXPECT_EQ(holds.end_for("main"), std::nullopt);
  EXPECT_EQ(holds.page_shown("main"), std::nullopt);
  holds.page_committed("tab-2");
  EXPECT_EQ(holds.page_drawn("tab-1"), std::nullopt);
  holds.page_committed("tab-1");
  EXPECT_TRUE(holds.page_committed_for("main"));
  const auto ready = holds.page_drawn("tab-1");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->window, "main");
  EXPECT_EQ(held.went(ready), (Keys{"a", "page-down"}));
  EXPECT_FALSE(holds.holding());

  holds.hold_for_page("main");
  held.keep("main", "b");
  holds.page_coming("main", "tab-1");
  holds.page_view_gone("tab-1");  // its load failed: the failure page comes in its place
  EXPECT_FALSE(holds.awaits_page("tab-1"));
  EXPECT_EQ(held.went(holds.page_shown("main")), Keys{"b"});

  // The field said no page comes.
  holds.hold_for_page("main");
  held.keep("main", "d");
  EXPECT_EQ(held.went(holds.end_without_field("main")), Keys{"d"});
}

// What was made for a page that never came, or that the user moved on from before it came, goes
// to no page: not to the page being left, which may be hostile. Once the page's document has
// come, what was made for it is its own.
TEST(InputHolds, WhatWasMadeForAPageThatNeverCameGoesToNone) {
  struct Case {
    const char* what;
    bool committed;
    const char* how;  // "never": its load ended without a document; "moved": the user moved on
    Handing handing;
  } cases[] = {
      {"a load that ended before its document (stopped, a download, no content)", false, "never",
       Handing::Dropped},
      {"a shortcut or a click before the page came", false, "moved", Handing::Dropped},
      {"a load whose document came, then stopped", true, "never", Handing::AsMade},
      {"a shortcut or a click once its document came, not yet drawn", true, "moved",
       Handing::AsMade},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Held held;
    InputHolds& holds = held.holds;
    holds.hold_for_page("main", 100);
    held.keep("main", "s");
    held.keep("main", "e");
    holds.page_coming("main", "tab-1");
    if (c.committed) holds.page_committed("tab-1");
    const auto outcome =
        std::string(c.how) == "never" ? holds.page_never_came("tab-1") : holds.moved_on("main");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->handing, c.handing);
    EXPECT_EQ(holds.replaying("main"), c.handing != Handing::Dropped);
    EXPECT_EQ(held.went(outcome), (Keys{"s", "e"}));
    EXPECT_FALSE(holds.holding());
  }
  // Not yet named (the interface has yet to act on the Return): moving on drops them too.
  Held held;
  held.holds.hold_for_page("main");
  held.keep("main", "x");
  const auto outcome = held.holds.moved_on("main");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->handing, Handing::Dropped);
}

// After Ctrl+W what is made is for the tab shown next: it goes there once the tab shows (or, a
// tab still to load, once its page is drawn); a close called off (the page asked and the person
// kept it) hands it on at once, to what has the keyboard; moving on hands it on too.
TEST(InputHolds, WhatIsMadeAfterCtrlWWaitsForTheNextTabOrTheCloseCalledOff) {
  Held held;
  InputHolds& holds = held.holds;
  ASSERT_TRUE(holds.hold_for_next_tab("main", 50));
  EXPECT_TRUE(holds.keeps("main", 51, true));
  held.keep("main", "a");
  EXPECT_EQ(holds.close_called_off("window-2"), std::nullopt);
  const auto kept = holds.close_called_off("main");
  ASSERT_TRUE(kept);
  EXPECT_EQ(held.went(kept), Keys{"a"});
  EXPECT_EQ(holds.last_end(), HoldEnd::CalledOff);

  holds.hold_for_next_tab("main", 60);
  held.keep("main", "b");
  EXPECT_EQ(held.went(holds.page_shown("main")), Keys{"b"});

  holds.hold_for_next_tab("main", 70);
  held.keep("main", "c");
  holds.page_coming("main", "tab-4");  // a sleeping tab woken
  EXPECT_EQ(holds.close_called_off("main"), std::nullopt);
  holds.page_committed("tab-4");
  EXPECT_EQ(held.went(holds.page_drawn("tab-4")), Keys{"c"});

  holds.hold_for_next_tab("main", 80);
  held.keep("main", "d");
  const auto moved = holds.moved_on("main");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->handing, Handing::AsMade);
  EXPECT_EQ(held.went(moved), Keys{"d"});
}

// A Return after the address field lost the caret within the chrome is not the field's.
TEST(InputHolds, TheAddressFieldLeftIsNoLongerAskedFor) {
  Held held;
  held.holds.hold_for_field("main", FieldOpening::ThisWindow);
  ASSERT_TRUE(held.holds.field_took_caret("main", ChromeField::Address));
  EXPECT_EQ(held.holds.asked_last("main"), ChromeField::Address);
  held.holds.field_left("main", ChromeField::Find);
  EXPECT_EQ(held.holds.asked_last("main"), ChromeField::Address);
  held.holds.field_left("main", ChromeField::Address);
  EXPECT_EQ(held.holds.asked_last("main"), std::nullopt);
}

// From a key of the replay that is not text on, the rest goes as made, not as text to the field.
TEST(InputHolds, TheTextTypedFirstGoesAsTextTheRestAsMade) {
  Held held;
  held.holds.hold_for_field("main", FieldOpening::ThisWindow);
  for (const char* key : {"a", "Return", "b"}) held.keep("main", key);
  ASSERT_TRUE(held.holds.end_for("main"));
  EXPECT_EQ(held.holds.next("main")->handing, Handing::TextToField);
  held.holds.take_next("main");
  held.holds.take_next("main");  // the Return
  held.holds.hand_rest_as_made("main");
  EXPECT_EQ(held.holds.next("main")->handing, Handing::AsMade);
}

}  // namespace
}  // namespace tov::browser
