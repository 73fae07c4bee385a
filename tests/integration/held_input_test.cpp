// What the user makes while a page, a tab or a window is still coming, in real windows with keys
// and clicks as the display sends them: it reaches its target as soon as that is on the screen
// (not at its parse or its load), in the order made, a click after the keys made before it; the
// browser's own keys act at once; a close the person calls off hands the keyboard back at once;
// a window never waits on another; and a page cannot keep the user's address from loading, nor
// get what was typed for the page that replaces it.

#include <string>
#include <vector>

#include "browser/keys/input_holds.h"
#include "chrome_keys_fixture.h"
#include "platform/shell/chrome_keys.h"

namespace tov::testing {
namespace {

// The first screen of a long page, with plenty to show at once; the page tells when it has been
// drawn, and notes every key it is given.
std::string first_screen(const std::string& title, const std::string& rest = "") {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "A line of the first screen, plainly there to read. ";
  return "<!doctype html><title>" + title +
         "</title><body style=\"margin:0;height:6000px\"><input id=box autofocus>"
         "<script>window.seen = []; addEventListener('keydown', (e) => seen.push(e.key), true);"
         "requestAnimationFrame(() => { window.drawn = true; });</script><p>" +
         text + "</p>" + rest;
}

class HeldInputTest : public ChromeKeysTest {
 protected:
  GtkWindow* top(const std::string& window = "main") {
    return app->gtk_shell()->gtk_window(window);
  }
  // Ctrl+L, the address, and Return, as the user types them.
  void open_address(const std::string& address, const std::string& window = "main") {
    type(window, "l", GDK_CONTROL_MASK);
    type(window, address.c_str());
    ASSERT_TRUE(field_holds(window, ".address-input", address));
    user_key_in_window(top(window), GDK_KEY_Return);
  }
  bool page_saw(const std::string& id, const Json& keys) {
    return spin_until([&] {
      auto seen = run_js(tab_view(id), "return window.seen ?? null;");
      return seen && *seen == keys;
    });
  }
  bool page_says(const std::string& id, const std::string& expression) {
    return spin_until([&] {
      auto said = run_js(tab_view(id), "return " + expression + ";");
      return said && *said == Json(true);
    });
  }
  std::optional<browser::HoldEnd> last_end() { return app->gtk_shell()->keys().last_hold_end(); }
};

// A page whose first screen is drawn at once while the rest of it is still coming (its stream
// open, or a script of another site that answers late) takes the keys as soon as it is drawn:
// Page Down moves it, and text goes into its focused field.
TEST_F(HeldInputTest, APageDrawnAtOnceTakesTheKeysWhileItsRestStillComes) {
  struct Case {
    const char* what;
    std::string path;
    std::string title;
    std::string page;
  } cases[] = {
      {"the rest of the page never comes", "/open/stream", "stream", first_screen("stream")},
      {"a script of the page's answers late", "/held-script/page", "late",
       first_screen("late", "<script src=\"/held/late.js\"></script><p>after</p>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = typing_tab();
    server.set_page(c.path, c.page);
    open_address(server.url(c.path));
    // Asked in the page once it is there: a question asked of the page being left may go
    // unanswered.
    ASSERT_TRUE(wait_for_title(id, c.title));
    ASSERT_TRUE(page_says(id, "window.drawn === true && document.readyState === 'loading'"));
    type("main", "hi");
    user_key_in_window(top(), GDK_KEY_Page_Down);
    ASSERT_TRUE(page_saw(id, Json({"h", "i", "PageDown"})))
        << run_js(tab_view(id), "return window.seen;")->dump();
    EXPECT_TRUE(page_says(id, "box.value === 'hi' && scrollY > 0"));
    EXPECT_TRUE(tab(id).loading);
  }
}

// A page whose first screen waits on a script that never answers is never drawn: what the user
// types goes to its document a moment after it committed, not after the load (which never ends).
TEST_F(HeldInputTest, APageNeverDrawnTakesTheKeysABoundAfterItsDocumentCame) {
  const std::string id = typing_tab();
  server.set_page("/blocked/page",
                  "<!doctype html><html><head><title>blocked</title><script>window.seen = [];"
                  "addEventListener('keydown', (e) => seen.push(e.key), true);</script>"
                  "<script src=\"/held/never.js\"></script></head><body>never</body></html>");
  open_address(server.url("/blocked/page"));
  ASSERT_TRUE(wait_for_title(id, "blocked"));
  type("main", "xy");
  EXPECT_TRUE(page_saw(id, Json({"x", "y"})));
  EXPECT_TRUE(tab(id).loading);
}

// A small page of another site comes in a process started for it (as after the browser ended a
// page that stopped the user's load), can finish loading before the engine first draws it, and
// its autofocus field takes the focus only as it is drawn: what was typed for it waits for that
// drawing, so none of it reaches the page before its field has the focus.
TEST_F(HeldInputTest, ASmallPageDoneBeforeItsFirstFrameTakesEveryKeyInItsField) {
  PagesServer other("127.0.0.3");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string id = typing_tab();
    webkit_web_view_terminate_web_process(tab_view(id));
    const std::string path = "/held/small-" + std::to_string(round);
    other.set_page(path,
                   "<!doctype html><title>small</title><input id=box autofocus>"
                   "<script>window.seen = []; addEventListener('keydown', (e) => seen.push(e.key"
                   " + (document.activeElement === box ? '' : ' unfocused')), true);</script>");
    other.hold_again();
    open_address(other.url(path));
    ASSERT_TRUE(spin_until([&] { return other.requests(path) > 0; }));
    type("main", "secret");
    other.release_held();
    ASSERT_TRUE(wait_for_title(id, "small"));
    EXPECT_TRUE(page_saw(id, Json({"s", "e", "c", "r", "e", "t"})))
        << run_js(tab_view(id), "return window.seen;")->dump();
    EXPECT_TRUE(page_says(id, "box.value === 'secret'"));
  }
}

// Escape while the page the address opens is still coming stops its load at once; what was typed
// for that page goes to no page, not to the one being left.
TEST_F(HeldInputTest, EscapeStopsTheLoadOfTheAddressAtOnce) {
  const std::string id = typing_tab();
  open_address(server.url("/held/stopped"));
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/stopped") > 0; }));
  type("main", "se");
  user_key_in_window(top(), GDK_KEY_Escape);
  ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(tab_view(id)); }));
  EXPECT_TRUE(spin_until([&] { return !tab(id).loading; }));
  // Held no longer: the next key goes to the page that stayed.
  type("main", "z");
  ASSERT_TRUE(page_box_holds(id, "z"));
  EXPECT_EQ(page_seen(id), Json({"keydown z", "keypress z", "input z"}));
}

// The browser's own keys act at once while the page the address opens is still coming: Reload
// asks again without waiting for the page being opened (for the page it opens, or the one
// shown, whichever the engine takes for the tab's).
TEST_F(HeldInputTest, TheBrowsersOwnKeysActAtOnceWhileAPageComes) {
  typing_tab();
  const int loads = server.requests("/keys/typing");
  open_address(server.url("/held/reloaded"));
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/reloaded") > 0; }));
  user_key_in_window(top(), GDK_KEY_F5);
  EXPECT_TRUE(spin_until([&] {
    return server.requests("/keys/typing") > loads || server.requests("/held/reloaded") > 1;
  }));
}

// Back while the address the user typed is still on its way goes back at once: the step the
// browser asks of the engine is the user's own, not the page's (which would keep the typed
// address), so the tab shows the page before.
TEST_F(HeldInputTest, BackWhileATypedAddressComesGoesBackAtOnce) {
  const std::string id = typing_tab();
  const std::string before = server.url("/keys/typing");
  server.set_page("/keys/second", "<!doctype html><title>second</title><p>second</p>");
  open_address(server.url("/keys/second"));
  ASSERT_TRUE(wait_for_title(id, "second"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  server.hold_again();
  open_address(server.url("/held/coming"));
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/coming") > 0; }));
  user_key_in_window(top(), GDK_KEY_Left, GDK_MOD1_MASK);
  EXPECT_TRUE(wait_for_title(id, "typing"));
  EXPECT_TRUE(spin_until([&] { return tab(id).url == before && !tab(id).loading; }));
}

// Ctrl+W on a page that asks before it goes, and the person keeps it: what they type next goes to
// the page at once, and so do their clicks.
TEST_F(HeldInputTest, ACloseThePersonCallsOffHandsTheKeyboardBackAtOnce) {
  const std::string id =
      typing_tab("main", "/keys/asking",
                 std::string(kTypingPage) +
                     "<script>addEventListener('beforeunload', (e) => { e.preventDefault();"
                     " e.returnValue = ''; });</script>");
  // The engine lets a page ask only once the user has acted in it.
  user_click(tab_view(id), 5, 5);
  ASSERT_TRUE(run_js(tab_view(id), "box.focus(); return 1;"));
  user_key_in_window(top(), GDK_KEY_w, GDK_CONTROL_MASK);
  GtkWindow* question = nullptr;
  ASSERT_TRUE(spin_until([&] {
    for (GList* it = gtk_window_list_toplevels(); it; it = it->next) {
      auto* w = GTK_WINDOW(it->data);
      const char* title = gtk_window_get_title(w);
      if (GTK_IS_MESSAGE_DIALOG(w) && title && std::string(title) == "Leave page?" &&
          gtk_widget_get_visible(GTK_WIDGET(w))) {
        question = w;
      }
    }
    return question != nullptr;
  }));
  gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return last_end().has_value(); }));
  EXPECT_EQ(last_end(), browser::HoldEnd::CalledOff);
  type("main", "ok");
  EXPECT_TRUE(page_box_holds(id, "ok"));
}

// What was held goes on in the order made, each event handled before the next: keys, then a
// click before the first letter of the field's text, then more keys; then a click into another
// field and what is typed there. The engine keeps keys and clicks in queues of their own, so a
// click handed on right behind keys overtook them.
TEST_F(HeldInputTest, HeldKeysAndClicksGoOnInTheOrderMade) {
  server.set_page("/keys/two-fields",
                  "<!doctype html><title>two</title><body style=\"margin:0\">"
                  "<input id=one value=unsaved style=\"font:16px monospace;margin:0;padding:0 0 0 "
                  "0;border:0;width:300px;height:24px\">"
                  "<br><input id=two style=\"margin:20px 0 0 0;width:300px;height:24px\">"
                  "<script>window.order = [];"
                  "for (const kind of ['keydown', 'mousedown'])"
                  "  addEventListener(kind, (e) => order.push(kind === 'keydown' ? e.key : 'click '"
                  " + e.target.id), true);</script>");
  const std::string id = open_tab("main", server.url("/keys/two-fields"));
  ASSERT_TRUE(wait_for_title(id, "two"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  app->gtk_shell()->focus_view(id);
  ASSERT_TRUE(run_js(tab_view(id), "one.focus(); one.setSelectionRange(7, 7); return 1;"));
  auto second = run_js(tab_view(id),
                       "const r = two.getBoundingClientRect(); return [r.left + 5, r.top + 5];");
  ASSERT_TRUE(second && second->is_array());
  // Held for a field the interface then says does not come: everything goes on to the page.
  ASSERT_TRUE(invoke("main", "set_keyboard_focus", {{"target", "opening"}}));
  type("main", "abc");
  user_click(tab_view(id), 1, 12);
  type("main", "x");
  user_click(tab_view(id), (*second)[0].get<double>(), (*second)[1].get<double>());
  type("main", "yz");
  ASSERT_EQ(run_js(tab_view(id), "return order;").value(), Json::array());
  ASSERT_TRUE(invoke("main", "set_keyboard_focus", {{"target", "none"}}));
  ASSERT_TRUE(page_says(id, "one.value === 'xunsavedabc' && two.value === 'yz'"))
      << run_js(tab_view(id), "return [one.value, two.value];")->dump();
  EXPECT_EQ(run_js(tab_view(id), "return order;").value(),
            Json({"a", "b", "c", "click one", "x", "click two", "y", "z"}));
}

// Ctrl+N, then a click into the page of the window it was pressed in: that window waits for
// nothing of its own, so the click is its page's at once, while the new window is still coming;
// what is typed there after it is the page's too.
TEST_F(HeldInputTest, ANewWindowAskedForHoldsNoClickOfTheWindowItWasAskedIn) {
  const std::string id = typing_tab();
  ASSERT_TRUE(run_js(tab_view(id), "box.blur(); return 1;"));
  user_key_in_window(top(), GDK_KEY_n, GDK_CONTROL_MASK);
  auto box = run_js(tab_view(id), "const r = box.getBoundingClientRect();"
                                  "return [r.left + 5, r.top + r.height / 2];");
  ASSERT_TRUE(box && box->is_array());
  user_click(tab_view(id), (*box)[0].get<double>(), (*box)[1].get<double>());
  ASSERT_TRUE(page_says(id, "document.activeElement === box"));
  // The new window's hold still waits for its address field.
  EXPECT_EQ(last_end(), std::nullopt);
  const std::string opened = window_from_shortcut();
  ASSERT_FALSE(opened.empty());
  // The user comes back to the first window and types on.
  gtk_window_present(top());
  ASSERT_TRUE(spin_until([&] { return gtk_window_is_active(top()) != FALSE; }));
  type("main", "zz");
  EXPECT_TRUE(page_box_holds(id, "zz"));
}

// A page whose beforeunload starts a navigation of its own (from a timer, to an answer with no
// content or to a page) while the address the user typed is on its way: the user's page comes,
// and what they typed after Return reaches it, not the page they were leaving.
TEST_F(HeldInputTest, APagesOwnNavigationDoesNotCancelTheUsersAddress) {
  struct Case {
    const char* what;
    std::string to;
  } cases[] = {
      {"an answer with no content", "/nocontent/kept"},
      {"a page of its own", "/page/its-own"},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string leaving = "/keys/leaving-" + std::to_string(round);
    const std::string target = "/held/target-" + std::to_string(round++);
    server.set_page(target, first_screen("target"));
    server.hold_again();
    const std::string id =
        typing_tab("main", leaving,
                   std::string(kTypingPage) +
                       "<script>addEventListener('beforeunload', () => setTimeout(() => {"
                       " fetch('/page/tried', { keepalive: true }); location.href = " +
                       Json(c.to).dump() + "; }, 0));</script>");
    open_address(server.url(target));
    ASSERT_TRUE(spin_until([&] { return server.requests(target) > 0; }));
    // The page tried: its timer ran while the user's page was on its way.
    ASSERT_TRUE(spin_until([&] { return server.requests("/page/tried") > round - 1; }));
    type("main", "secret");
    server.release_held();
    ASSERT_TRUE(wait_for_title(id, "target"));
    EXPECT_TRUE(page_says(id, "box.value === 'secret'"));
    EXPECT_EQ(server.requests(c.to), 0);
  }
}

}  // namespace
}  // namespace tov::testing
