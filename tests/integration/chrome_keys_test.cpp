// What the user types right after a shortcut that opens a field of the chrome, in real windows:
// from the moment the shortcut is pressed the keys are the chrome's, none reaches the page, and
// the field gets them all, in order, once the interface says it has the caret (a new window's
// field, for a new window), or the page does when the interface gives the keyboard back.

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "browser/keys/input_holds.h"
#include "browser/tabs/tab_command_operations.h"
#include "chrome_keys_fixture.h"
#include "platform/shell/chrome_keys.h"
#include "support/user_input.h"
#include "support/window_key_event.h"

namespace tov::testing {
namespace {

TEST_F(ChromeKeysTest, KeysTypedRightAfterANewTabShortcutAllReachItsAddressField) {
  const std::string id = typing_tab();
  type("main", "t", GDK_CONTROL_MASK);
  type("main", "quick3brownfox");
  ASSERT_TRUE(field_holds("main", ".address-input", "quick3brownfox"))
      << focused_text("main", ".address-input");
  EXPECT_EQ(page_seen(id), Json::array());
  // Held no longer: the next keys go straight to the field.
  type("main", "s");
  EXPECT_TRUE(field_holds("main", ".address-input", "quick3brownfoxs"));
}

// The interface starts (again) while the page has the keyboard: Ctrl+F and what is typed after
// it, before the chrome listens for the shortcut, open the find bar once it does, and the bar
// gets the keys.
TEST_F(ChromeKeysTest, KeysTypedAfterAShortcutPressedWhileTheChromeStartsReachItsField) {
  const std::string id = typing_tab();
  webkit_web_view_reload(app->gtk_shell()->web_view("main"));
  ASSERT_TRUE(spin_until([&] { return !app->window_listens("main", "shortcut"); }));
  app->gtk_shell()->focus_view(id);
  type("main", "f", GDK_CONTROL_MASK);
  type("main", "ic");
  ASSERT_TRUE(field_holds("main", ".findbar-input", "ic"))
      << focused_text("main", ".findbar-input");
  EXPECT_EQ(page_seen(id), Json::array());
}

// An event sent for a window's interface before it listens for it reaches the listener that
// comes first, in the order sent; an event sent once it listens comes at once.
TEST_F(ChromeKeysTest, AnEventForAnInterfaceNotListeningYetReachesItsFirstListener) {
  wait_for_interface("main");
  app->emit_to_when_heard("main", "probe-later", Json(1));
  app->emit_to_when_heard("main", "probe-later", Json(2));
  run_posted();
  listen("main", "probe-later");
  EXPECT_TRUE(spin_until([&] { return heard("main", "probe-later") == Json({1, 2}); }))
      << heard("main", "probe-later").dump();
  app->emit_to_when_heard("main", "probe-later", Json(3));
  EXPECT_TRUE(spin_until([&] { return heard("main", "probe-later") == Json({1, 2, 3}); }))
      << heard("main", "probe-later").dump();
}

TEST_F(ChromeKeysTest, AShortcutAmongTheHeldKeysHoldsTheRestForItsOwnField) {
  const std::string id = typing_tab();
  type("main", "l", GDK_CONTROL_MASK);
  type("main", "ab");
  type("main", "f", GDK_CONTROL_MASK);
  type("main", "cd");
  ASSERT_TRUE(field_holds("main", ".findbar-input", "cd"))
      << focused_text("main", ".findbar-input");
  EXPECT_EQ(page_seen(id), Json::array());
}

TEST_F(ChromeKeysTest, TheKeysGoBackToThePageWhenTheChromeGivesItTheKeyboardBack) {
  const std::string id = typing_tab();
  // The tab search opened and closed again at once: what was typed after is the page's.
  type("main", "a", GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  type("main", "a", GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  type("main", "xy");
  ASSERT_TRUE(spin_until([&] {
    auto value = run_js(tab_view(id), "return box.value;");
    return value && *value == Json("xy");
  }));
  EXPECT_EQ(page_seen(id),
            Json({"keydown x", "keypress x", "input x", "keydown y", "keypress y", "input y"}));
}

TEST_F(ChromeKeysTest, KeysTypedRightAfterANewWindowShortcutGoToTheNewWindowsAddressField) {
  const std::string id = typing_tab();
  type("main", "n", GDK_CONTROL_MASK);
  type("main", "fox");
  const std::string opened = window_from_shortcut();
  ASSERT_FALSE(opened.empty());
  ASSERT_TRUE(field_holds(opened, ".address-input", "fox"))
      << focused_text(opened, ".address-input");
  EXPECT_EQ(page_seen(id), Json::array());
}

TEST_F(ChromeKeysTest, ThePageThatSawTheShortcutsPressSeesItsRelease) {
  const std::string id = typing_tab();
  GtkWindow* top = app->gtk_shell()->gtk_window("main");
  // Ctrl goes down, T goes down and up, then Ctrl comes up: the new tab's field has the
  // keyboard by then, or is about to.
  key_event(top, GDK_KEY_PRESS, GDK_KEY_Control_L, 0);
  key_event(top, GDK_KEY_PRESS, GDK_KEY_t, GDK_CONTROL_MASK);
  key_event(top, GDK_KEY_RELEASE, GDK_KEY_t, GDK_CONTROL_MASK);
  key_event(top, GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK);
  type("main", "ab");
  ASSERT_TRUE(field_holds("main", ".address-input", "ab"))
      << focused_text("main", ".address-input");
  ASSERT_TRUE(spin_until([&] {
    auto ups = run_js(tab_view(id), "return ups;");
    return ups && ups->dump().find("keyup Control") != std::string::npos;
  })) << run_js(tab_view(id), "return ups;")->dump();
  // What the page saw of the keys: Ctrl down and up, and T's release (its press was the
  // browser's); nothing typed after.
  EXPECT_EQ(*run_js(tab_view(id), "return ups;"),
            Json({"keydown Control", "keyup t", "keyup Control"}));
}

TEST_F(ChromeKeysTest, KeysTypedInAnotherWindowAreNotHeldForThisWindowsField) {
  const std::string id = typing_tab();
  const std::string second = second_window();
  ASSERT_FALSE(second.empty());
  const std::string other_id = typing_tab(second, "/keys/second");
  ASSERT_FALSE(HasFailure());
  // The address field of "main" is asked for; before it says it has the caret, the user types
  // in the other window: that window's page gets the keys, now.
  type("main", "l", GDK_CONTROL_MASK);
  type(second, "xy");
  EXPECT_TRUE(page_box_holds(other_id, "xy"));
  type("main", "ab");
  EXPECT_TRUE(field_holds("main", ".address-input", "ab"));
  EXPECT_EQ(page_seen(id), Json::array());
}

// The keys are held for the address field of "main" when the user presses a shortcut in another
// window: the other window's field gets only what is typed there after, and the address field of
// "main" still gets what was typed for it.
TEST_F(ChromeKeysTest, HeldKeysFollowTheirWindow) {
  const std::string id = typing_tab();
  const std::string second = second_window();
  ASSERT_FALSE(second.empty());
  const std::string other_id = typing_tab(second, "/keys/second");
  ASSERT_FALSE(HasFailure());
  type("main", "l", GDK_CONTROL_MASK);
  type("main", "ab");
  type(second, "f", GDK_CONTROL_MASK);
  type(second, "cd");
  EXPECT_TRUE(field_holds(second, ".findbar-input", "cd"))
      << focused_text(second, ".findbar-input");
  EXPECT_TRUE(field_holds("main", ".address-input", "ab"))
      << focused_text("main", ".address-input");
  EXPECT_EQ(page_seen(id), Json::array());
  EXPECT_EQ(page_seen(other_id), Json::array());
}

TEST_F(ChromeKeysTest, AnActionThatOpensNoFieldLetsTheHeldKeysGoAtOnce) {
  const std::string id = typing_tab();
  // The keys wait for the field the user's click asked for; the interface then says none comes.
  ASSERT_TRUE(invoke("main", "set_keyboard_focus", {{"target", "opening"}}));
  app->gtk_shell()->focus_view(id);
  type("main", "xy");
  // Held: the hold still runs once the keys have gone through the window, and the page, asked
  // after anything sent its way, has seen none of them.
  ASSERT_EQ(app->gtk_shell()->keys().last_hold_end(), std::nullopt);
  ASSERT_EQ(page_seen(id), Json::array());
  ASSERT_TRUE(invoke("main", "set_keyboard_focus", {{"target", "none"}}));
  // At once: what ends the hold is the interface's word, not its time limit running out.
  ASSERT_TRUE(spin_until([&] { return app->gtk_shell()->keys().last_hold_end().has_value(); }));
  EXPECT_EQ(app->gtk_shell()->keys().last_hold_end(), browser::HoldEnd::NothingComes);
  EXPECT_TRUE(page_box_holds(id, "xy"));
  EXPECT_EQ(page_seen(id),
            Json({"keydown x", "keypress x", "input x", "keydown y", "keypress y", "input y"}));
}

TEST_F(ChromeKeysTest, KeysStayWithTheChromeFieldThatHasThemWhenTheUserSwitchesAwayAndBack) {
  server.set_page("/keys/other", "<!doctype html><title>other</title><p>other");
  const std::string third = open_tab("main", server.url("/keys/other"));
  ASSERT_TRUE(wait_for_title(third, "other"));
  const std::string id = typing_tab();
  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", id}}));
  type("main", "f", GDK_CONTROL_MASK);
  type("main", "ic");
  ASSERT_TRUE(field_holds("main", ".findbar-input", "ic"))
      << focused_text("main", ".findbar-input");
  // Another tab in front, then this one again, as the interface asks for them (Ctrl+Tab).
  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", third}}));
  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", id}}));
  type("main", "e");
  EXPECT_TRUE(field_holds("main", ".findbar-input", "ice"))
      << focused_text("main", ".findbar-input");
  EXPECT_EQ(run_js(tab_view(id), "return box.value;").value(), Json(""));
  // Once the page has the keyboard again (the user clicked it), a tab shown takes the keys, and
  // the find bar's field shows no focus.
  app->gtk_shell()->focus_view(id);
  ASSERT_TRUE(spin_until([&] {
    auto focus = js("main", "return !document.hasFocus();");
    return focus && *focus == Json(true);
  }));
  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", third}}));
  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", id}}));
  type("main", "z");
  EXPECT_TRUE(page_box_holds(id, "z"));
  EXPECT_EQ(
      js("main", "return document.querySelector('.findbar-input').matches(':focus');").value(),
      Json(false));
}

TEST_F(ChromeKeysTest, KeysGoBackToTheFindBarWhenATabOpenedMeanwhileCloses) {
  const std::string id = typing_tab();
  type("main", "f", GDK_CONTROL_MASK);
  type("main", "ic");
  ASSERT_TRUE(field_holds("main", ".findbar-input", "ic"))
      << focused_text("main", ".findbar-input");
  // A new tab, its address field holding the keys, closed again: the page with the find bar
  // is in front again, and the bar has the keys it had.
  type("main", "t", GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return focused_text("main", ".address-input") == ""; }));
  type("main", "w", GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return tab(id).active; }));
  // The tab is recorded in front before its window shows it: the bar has the keys once it does.
  ASSERT_TRUE(field_holds("main", ".findbar-input", "ic"))
      << focused_text("main", ".findbar-input");
  type("main", "e");
  EXPECT_TRUE(field_holds("main", ".findbar-input", "ice"))
      << focused_text("main", ".findbar-input");
  EXPECT_EQ(run_js(tab_view(id), "return box.value;").value(), Json(""));
  // A tab that shows a page, opened and closed by the user: its page took the keys, and the
  // tab left again gives them back to the bar.
  const std::string passing = open_tab("main", server.url("/keys/typing"));
  ASSERT_TRUE(wait_for_title(passing, "typing"));
  ASSERT_TRUE(invoke("main", "close_tab", {{"tabId", passing}}));
  ASSERT_TRUE(spin_until([&] { return tab(id).active; }));
  ASSERT_TRUE(field_holds("main", ".findbar-input", "ice"))
      << focused_text("main", ".findbar-input");
  type("main", "s");
  EXPECT_TRUE(field_holds("main", ".findbar-input", "ices"))
      << focused_text("main", ".findbar-input");
  EXPECT_EQ(run_js(tab_view(id), "return box.value;").value(), Json(""));
}

TEST_F(ChromeKeysTest, KeysGoBackToTheFindBarWhenItsTabWasLeftWithThemForATabThatThenCloses) {
  const std::string id = typing_tab();
  type("main", "f", GDK_CONTROL_MASK);
  type("main", "ic");
  ASSERT_TRUE(field_holds("main", ".findbar-input", "ic"))
      << focused_text("main", ".findbar-input");
  // A new tab, its address field holding the keys; back to the page, where the find bar has
  // them again.
  type("main", "t", GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return focused_text("main", ".address-input") == ""; }));
  std::string opened;
  for (const auto& window : state().windows.with([](auto& w) { return w; })) {
    for (const auto& t : window.tabs) {
      if (t.active && t.id != id) opened = t.id;
    }
  }
  ASSERT_FALSE(opened.empty());
  // The tab `tab_id` is in front, as the model has it and as the strip shows it (the user's
  // next key acts on what the strip shows).
  auto shown = [&](const std::string& tab_id) {
    if (!tab(tab_id).active) return false;
    int index = -1, at = 0;
    for (const auto& window : state().windows.with([](auto& w) { return w; })) {
      if (window.label != "main") continue;
      for (const auto& t : window.tabs) {
        if (t.id == tab_id) index = at;
        ++at;
      }
    }
    auto selected =
        js("main",
           "const tabs = document.querySelectorAll('.tabs > .tab');"
           "return [...tabs].findIndex((t) => t.getAttribute('aria-selected') === 'true');");
    return selected && *selected == Json(index);
  };
  // Ctrl+Tab: the page's tab comes after the new one's, the first.
  user_key_in_window(app->gtk_shell()->gtk_window("main"), GDK_KEY_Tab, GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return shown(id); }));
  type("main", "e");
  ASSERT_TRUE(field_holds("main", ".findbar-input", "ice"))
      << focused_text("main", ".findbar-input");
  // The user leaves the page with the keys in the find bar for the new tab, and closes it: the
  // page is in front again, and the bar has the keys it had when the user left.
  // Ctrl+Shift+Tab, as the display sends it (Shift turns Tab into ISO_Left_Tab).
  user_key_in_window(app->gtk_shell()->gtk_window("main"), GDK_KEY_ISO_Left_Tab,
                     GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  ASSERT_TRUE(spin_until([&] { return shown(opened); }));
  type("main", "w", GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return shown(id); }));
  type("main", "s");
  EXPECT_TRUE(field_holds("main", ".findbar-input", "ices"))
      << focused_text("main", ".findbar-input");
  EXPECT_EQ(run_js(tab_view(id), "return box.value;").value(), Json(""));
}

TEST_F(ChromeKeysTest, KeysTypedRightAfterAClickOnTheNewTabButtonAllReachItsAddressField) {
  const std::string id = typing_tab();
  // The strip shows the tab, and nothing in it moves any more: the button stays where it is
  // measured (drawn before the tab list came, it stood where the tab then came).
  ASSERT_TRUE(spin_until([&] {
    auto settled = js("main",
                      "const tab = document.querySelector('.tabs > .tab[aria-selected=\"true\"]');"
                      "return tab !== null && document.getAnimations().length === 0;");
    return settled && *settled == Json(true);
  }));
  auto middle = js("main",
                   "const r = document.querySelector('.strip-button').getBoundingClientRect();"
                   "return [r.left + r.width / 2, r.top + r.height / 2];");
  ASSERT_TRUE(middle && middle->is_array()) << (middle ? middle->dump() : middle.message());
  const double x = (*middle)[0].get<double>(), y = (*middle)[1].get<double>();
  WebKitWebView* interface = app->gtk_shell()->web_view("main");
  // Keys typed while the button is down and right after it comes up, before the interface has
  // even seen the click.
  button_event(interface, GDK_BUTTON_PRESS, x, y);
  type("main", "quick");
  button_event(interface, GDK_BUTTON_RELEASE, x, y);
  type("main", "brownfox");
  ASSERT_TRUE(field_holds("main", ".address-input", "quickbrownfox"))
      << focused_text("main", ".address-input");
  EXPECT_EQ(page_seen(id), Json::array());
  // Held no longer: the next keys go straight to the field.
  type("main", "s");
  EXPECT_TRUE(field_holds("main", ".address-input", "quickbrownfoxs"));
}

TEST_F(ChromeKeysTest, AClickWhileKeysAreHeldComesAfterThem) {
  const std::string id = typing_tab();
  ASSERT_TRUE(js("main",
                 "window.typed = [];"
                 "document.addEventListener('input', (e) => typed.push(e.target.value), true);"
                 "return 1;"));
  type("main", "l", GDK_CONTROL_MASK);
  type("main", "abcdefghijklmnopqrstuvwxyz");
  user_click(tab_view(id), 2, 2);
  // The field had all the letters before the click took the keyboard to the page.
  ASSERT_TRUE(spin_until([&] {
    auto typed = js("main", "return typed.at(-1) ?? '';");
    return typed && *typed == Json("abcdefghijklmnopqrstuvwxyz");
  })) << js("main", "return typed;")->dump();
  type("main", "z");
  EXPECT_TRUE(page_box_holds(id, "z"));
}

// A page with no field, slow to take each key: it takes none of them, so the engine hands every
// key back to the window, each a while after the one before.
constexpr const char* kSlowPage = R"(<!doctype html><title>slow</title>
<body><p>slow</p>
<script>
window.seen = 0;
addEventListener('keydown', () => {
  seen++;
  const end = performance.now() + 30;
  while (performance.now() < end) {}
}, true);
</script>)";

// Letters typed into a page just before Ctrl+N come back from a busy page's engine after the
// shortcut, while the keys are held for the new window: they stay the page's, and the new
// window's address field gets only what was typed after the shortcut.
TEST_F(ChromeKeysTest, KeysAPageHandsBackLateAreNotHeldForTheNewWindowsField) {
  server.set_page("/keys/slow", kSlowPage);
  const std::string id = open_tab("main", server.url("/keys/slow"));
  ASSERT_TRUE(wait_for_title(id, "slow"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  app->gtk_shell()->focus_view(id);
  const char* letters = "lohgjklmnpqrstuvwxyzabcdeijklmnopqrs";
  type("main", letters);
  // The page has begun on them: the shortcut comes after them on the display's clock too.
  ASSERT_TRUE(spin_until([&] {
    auto seen = run_js(tab_view(id), "return seen;");
    return seen && seen->get<int>() >= 1;
  }));
  type("main", "n", GDK_CONTROL_MASK);
  type("main", "fox");
  const std::string opened = window_from_shortcut();
  ASSERT_FALSE(opened.empty());
  ASSERT_TRUE(field_holds(opened, ".address-input", "fox"))
      << focused_text(opened, ".address-input");
  // Every letter reached the page, and went on from there as the page's.
  ASSERT_TRUE(spin_until([&] {
    auto seen = run_js(tab_view(id), "return seen;");
    return seen && *seen == Json(std::string(letters).size());
  }));
  EXPECT_EQ(focused_text(opened, ".address-input"), "fox");
}

// The user asks for the address field of "main", types, presses a shortcut in another window and
// types there, then comes back and types on, all before either field says it has the caret:
// every key typed in "main" is its address field's, in order, none its page's.
TEST_F(ChromeKeysTest, KeysTypedBackInAWindowAfterAShortcutInAnotherStayHeldForItsField) {
  const std::string id = typing_tab();
  const std::string second = second_window();
  ASSERT_FALSE(second.empty());
  const std::string other_id = typing_tab(second, "/keys/second");
  ASSERT_FALSE(HasFailure());
  type("main", "l", GDK_CONTROL_MASK);
  type("main", "ab");
  type(second, "f", GDK_CONTROL_MASK);
  type(second, "cd");
  type("main", "ef");
  EXPECT_TRUE(field_holds("main", ".address-input", "abef"))
      << focused_text("main", ".address-input");
  EXPECT_TRUE(field_holds(second, ".findbar-input", "cd"))
      << focused_text(second, ".findbar-input");
  EXPECT_EQ(page_seen(id), Json::array());
  EXPECT_EQ(page_seen(other_id), Json::array());
}

// Ctrl+L, an address and Return typed while the interface is busy and says only later that the
// address field has the caret: the address opens in the tab, and the find bar opened after it
// holds none of it.
TEST_F(ChromeKeysTest, AnAddressTypedBeforeTheFieldSaysItHasTheCaretOpensInTheTab) {
  const std::string id = typing_tab();
  server.set_page("/keys/landed", "<!doctype html><title>landed</title><p>landed");
  const std::string address = server.url("/keys/landed");
  // The interface's own work keeps it from answering for a while from now on.
  ASSERT_TRUE(js("main",
                 "setTimeout(() => { const end = performance.now() + 1500;"
                 " while (performance.now() < end) {} }); return 1;"));
  type("main", "l", GDK_CONTROL_MASK);
  type("main", address.c_str());
  user_key_in_window(app->gtk_shell()->gtk_window("main"), GDK_KEY_Return);
  ASSERT_TRUE(wait_for_title(id, "landed"));
  EXPECT_EQ(tab(id).url, address);
  type("main", "f", GDK_CONTROL_MASK);
  EXPECT_TRUE(field_holds("main", ".findbar-input", "")) << focused_text("main", ".findbar-input");
}

// Ctrl+L and an address typed while the interface is busy, and meanwhile a tab left with the keys
// in its find bar comes to the front on its own (not at a key of the user's), before the address
// field says it has the caret: the field the user asked for first takes the caret and the keys,
// and the address opens in the tab; the find bar keeps only what it had.
TEST_F(ChromeKeysTest, AFieldATabComesBackWithTakesNoneOfTheAddressFieldsKeys) {
  const std::string id = typing_tab();
  server.set_page("/keys/landed", "<!doctype html><title>landed</title><p>landed");
  const std::string address = server.url("/keys/landed");
  type("main", "f", GDK_CONTROL_MASK);
  type("main", "ic");
  ASSERT_TRUE(field_holds("main", ".findbar-input", "ic"))
      << focused_text("main", ".findbar-input");
  // A new tab, its address field holding the keys: the page's tab was left with them in the bar.
  type("main", "t", GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return focused_text("main", ".address-input") == ""; }));
  ASSERT_TRUE(js("main",
                 "setTimeout(() => { const end = performance.now() + 1500;"
                 " while (performance.now() < end) {} }); return 1;"));
  type("main", "l", GDK_CONTROL_MASK);
  type("main", address.c_str());
  // The page's tab comes to the front without the interface asking (another window's tab
  // search, a page focusing itself).
  auto shown =
      std::async(std::launch::async, [&] { return browser::activate_tab_in_window(*app, id); });
  ASSERT_TRUE(spin_until(
      [&] { return shown.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  ASSERT_TRUE(shown.get().ok());
  user_key_in_window(app->gtk_shell()->gtk_window("main"), GDK_KEY_Return);
  ASSERT_TRUE(wait_for_title(id, "landed"));
  EXPECT_EQ(tab(id).url, address);
  auto bar = js("main", "return document.querySelector('.findbar-input').value;");
  EXPECT_EQ(bar ? *bar : Json(), Json("ic"));
}

// The user types an address into a new tab's field, which has taken the keys typed after Ctrl+T,
// when the tab they left with the keys in its find bar comes back on its own (a page that closed
// itself brought back its opener): the caret stays in the address field, the rest of the address
// goes there and opens in the tab, and the find bar keeps only what it had.
TEST_F(ChromeKeysTest, ATabComingBackOnItsOwnLeavesTheCaretInTheAddressFieldTheUserTypesIn) {
  const std::string id = typing_tab();
  server.set_page("/keys/landed", "<!doctype html><title>landed</title><p>landed");
  const std::string address = server.url("/keys/landed");
  const std::string typed_first = address.substr(0, address.size() / 2);
  const std::string typed_after = address.substr(typed_first.size());
  type("main", "f", GDK_CONTROL_MASK);
  type("main", "ic");
  ASSERT_TRUE(field_holds("main", ".findbar-input", "ic"))
      << focused_text("main", ".findbar-input");
  type("main", "t", GDK_CONTROL_MASK);
  type("main", typed_first.c_str());
  ASSERT_TRUE(field_holds("main", ".address-input", typed_first))
      << focused_text("main", ".address-input");
  auto shown =
      std::async(std::launch::async, [&] { return browser::activate_tab_in_window(*app, id); });
  ASSERT_TRUE(spin_until(
      [&] { return shown.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  ASSERT_TRUE(shown.get().ok());
  // The window has taken the tab in: what is typed from now on waits for the interface's word
  // on where the caret is.
  run_posted();
  type("main", typed_after.c_str());
  ASSERT_TRUE(field_holds("main", ".address-input", address))
      << focused_text("main", ".address-input");
  auto bar = js("main", "return document.querySelector('.findbar-input').value;");
  EXPECT_EQ(bar ? *bar : Json(), Json("ic"));
  EXPECT_EQ(page_seen(id), Json::array());
  user_key_in_window(app->gtk_shell()->gtk_window("main"), GDK_KEY_Return);
  ASSERT_TRUE(wait_for_title(id, "landed"));
  EXPECT_EQ(tab(id).url, address);
}

// The find bar's word that it gave the keyboard back to the page comes only after the user's
// Ctrl+L gave the address field the caret: the address field keeps the keyboard, and what the
// user types next goes there, none of it to the page.
TEST_F(ChromeKeysTest, ALateWordFromTheFindBarTakesNoKeysFromTheAddressField) {
  const std::string id = typing_tab();
  type("main", "f", GDK_CONTROL_MASK);
  type("main", "ic");
  ASSERT_TRUE(field_holds("main", ".findbar-input", "ic"))
      << focused_text("main", ".findbar-input");
  type("main", "l", GDK_CONTROL_MASK);
  type("main", "ab");
  ASSERT_TRUE(field_holds("main", ".address-input", "ab"))
      << focused_text("main", ".address-input");
  ASSERT_TRUE(invoke("main", "set_keyboard_focus", {{"target", "page"}, {"field", "find"}}));
  run_posted();
  type("main", "cd");
  EXPECT_TRUE(field_holds("main", ".address-input", "abcd"))
      << focused_text("main", ".address-input");
  EXPECT_EQ(page_seen(id), Json::array());
}

// The window loses the keyboard to the desktop (`in` false) or gets it back, as the window
// manager moves it around while it closes another window.
void window_focus_change(GtkWindow* window, bool in) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->focus_change.in = in ? 1 : 0;
  gdk_event_set_device(
      event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Ctrl+T's address field has the caret when the window loses the keyboard for a moment: the
// field keeps it, and what is typed once the window has the keyboard again goes there.
TEST_F(ChromeKeysTest, TheAddressFieldKeepsTheKeysWhenTheWindowLosesTheKeyboardForAMoment) {
  const std::string id = typing_tab();
  // Whether the interface's page has the keyboard, as it sees it.
  auto focus_is = [&](bool focused) {
    return spin_until([&] {
      auto focus = js("main", "return document.hasFocus();");
      return focus && *focus == Json(focused);
    });
  };
  type("main", "t", GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return focused_text("main", ".address-input") == ""; }));
  ASSERT_TRUE(focus_is(true));
  GtkWindow* top = app->gtk_shell()->gtk_window("main");
  window_focus_change(top, false);
  ASSERT_TRUE(focus_is(false));
  window_focus_change(top, true);
  ASSERT_TRUE(focus_is(true));
  type("main", "fox");
  EXPECT_TRUE(field_holds("main", ".address-input", "fox"))
      << focused_text("main", ".address-input");
  EXPECT_EQ(page_seen(id), Json::array());
  // Back to the page the user left for the new tab, and into it: editing there ends.
  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", id}}));
  ASSERT_TRUE(spin_until([&] { return tab(id).active; }));
  user_click(tab_view(id), 2, 2);
  EXPECT_TRUE(spin_until([&] {
    auto editing = js("main", "return document.querySelector('.address-input') !== null;");
    return editing && *editing == Json(false);
  }));
}

// A window shown before its interface has drawn itself (a busy machine) takes no key until it
// has: what is typed in it meanwhile, a shortcut and the text after it, reaches it in order.
TEST_F(ChromeKeysTest, KeysTypedInAWindowBeforeItsInterfaceHasDrawnReachItInOrder) {
  auto other = invoke("main", "create_window");
  ASSERT_TRUE(other) << other.message();
  const std::string second = other->get<std::string>();
  auto* gtk = app->gtk_shell();
  ASSERT_FALSE(gtk->interface_drawn(second));
  // Shown before its interface is ready, as a window is once it has waited long enough for it.
  gtk->show_window(second);
  type(second, "t", GDK_CONTROL_MASK);
  type(second, "quick");
  ASSERT_TRUE(spin_until([&] { return gtk->interface_drawn(second); }));
  ASSERT_TRUE(field_holds(second, ".address-input", "quick"))
      << focused_text(second, ".address-input");
}

// What the user types after the address field's Return, while the page it opens has yet to
// come, is that page's: the keyboard goes to it, and the keys reach it in order once it has
// drawn itself (the letters, and Page Down moving it).
TEST_F(ChromeKeysTest, KeysTypedAfterTheAddressFieldsReturnReachThePageItOpensOnceItComes) {
  const std::string id = typing_tab();
  server.set_page("/held/coming", kComingPage);
  type("main", "l", GDK_CONTROL_MASK);
  const std::string address = server.url("/held/coming");
  type("main", address.c_str());
  ASSERT_TRUE(field_holds("main", ".address-input", address));
  GtkWindow* top = app->gtk_shell()->gtk_window("main");
  user_key_in_window(top, GDK_KEY_Return);
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/coming") > 0; }));
  type("main", "hi");
  user_key_in_window(top, GDK_KEY_Page_Down);
  type("main", "z");
  // The page's answer comes only now: nothing of it was drawn when the keys were typed.
  server.release_held();
  ASSERT_TRUE(wait_for_title(id, "coming"));
  ASSERT_TRUE(spin_until([&] {
    auto seen = run_js(tab_view(id), "return seen;");
    return seen && *seen == Json({"h", "i", "PageDown", "z"});
  })) << run_js(tab_view(id), "return seen;")->dump();
  EXPECT_TRUE(spin_until([&] {
    auto moved = run_js(tab_view(id), "return scrollY > 0;");
    return moved && *moved == Json(true);
  }));
  // Held no longer: the next key goes to the page at once.
  type("main", "y");
  EXPECT_TRUE(spin_until([&] {
    auto seen = run_js(tab_view(id), "return seen;");
    return seen && *seen == Json({"h", "i", "PageDown", "z", "y"});
  }));
}

// A Return the address field did not take (it opened nothing) leaves what was typed after it
// with the field.
TEST_F(ChromeKeysTest, KeysTypedAfterAReturnThatOpensNothingStayWithTheAddressField) {
  const std::string id = typing_tab();
  type("main", "l", GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return focused_text("main", ".address-input") != "<not focused>"; }));
  // An empty address opens nothing.
  GtkWindow* top = app->gtk_shell()->gtk_window("main");
  user_key_in_window(top, GDK_KEY_BackSpace);
  ASSERT_TRUE(field_holds("main", ".address-input", ""));
  user_key_in_window(top, GDK_KEY_Return);
  type("main", "ab");
  EXPECT_TRUE(field_holds("main", ".address-input", "ab"))
      << focused_text("main", ".address-input");
  EXPECT_EQ(page_seen(id), Json::array());
}

}  // namespace
}  // namespace tov::testing
