// The page bridge in real windows: only the user's own keys and clicks reach the browser, a link
// to a new window opens through the engine, `window.open` needs a recent gesture, and the
// autofill field kinds of a served form.

#include <optional>

#include "browser/page_tools/page_tools_host.h"
#include "pages_fixture.h"
#include "support/user_input.h"

namespace tov::testing {
namespace {

class PagesBridgeTest : public PagesFixture {
 protected:
  // Runs a script in the browser's own script world of the tab; its value as JSON text.
  std::string tools_js(const std::string& id, const std::string& script) {
    std::optional<std::string> answer;
    bool done = false;
    app->state<browser::PageToolsHost>().evaluate(id, script, [&](std::optional<std::string> t) {
      answer = std::move(t);
      done = true;
    });
    EXPECT_TRUE(spin_until([&] { return done; }));
    return answer.value_or("<none>");
  }
  // A click of the user's at a point of the tab's page.
  void click_page(const std::string& id, int x, int y) { user_gesture(tab_view(id), x, y); }
  void key(const std::string& id, guint keyval, guint modifiers = 0) {
    user_key(tab_view(id), keyval, modifiers);
    spin_for(std::chrono::milliseconds(50));
  }
  Json page_js(const std::string& id, const std::string& body) {
    auto value = run_js(tab_view(id), body);
    EXPECT_TRUE(value) << value.message();
    return value ? *value : Json();
  }
};

constexpr const char* kKeysPage = R"(<!doctype html><title>keys</title>
<body style="margin:0"><div id=pad style="width:400px;height:200px">pad</div>
<a id=blank href="/page/opened" target="_blank" style="display:block;width:200px;height:40px">new</a>
<script>
window.seen = [];
window.addEventListener('keydown', (e) => seen.push((e.ctrlKey ? 'ctrl+' : '') + e.key), true);
window.addEventListener('mousedown', (e) => seen.push('mouse ' + e.clientX + ',' + e.clientY), true);
</script>)";

TEST_F(PagesBridgeTest, OnlyTheUsersOwnKeysReachTheBrowser) {
  server.set_page("/bridge/keys", kKeysPage);
  listen("main", "shortcut");
  const std::string id = open_tab("main", server.url("/bridge/keys"));
  ASSERT_TRUE(wait_for_title(id, "keys"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));

  // A page's own Ctrl+W is an ordinary event of the page.
  page_js(id,
          "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'w', ctrlKey: true})); "
          "document.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true})); return 1;");
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(heard("main", "shortcut"), Json::array());
  EXPECT_EQ(page_js(id, "return seen;"), Json({"ctrl+w"}));
  // (The page's seen list then gets the real click's press and the typed letter.)

  // The user's: the page never sees it, and the interface acts on it.
  click_page(id, 20, 20);
  key(id, GDK_KEY_a);
  ASSERT_TRUE(spin_until([&] { return page_js(id, "return seen.length;") == 3; }));
  key(id, GDK_KEY_F11);
  key(id, GDK_KEY_B, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  key(id, GDK_KEY_w, GDK_CONTROL_MASK);
  ASSERT_TRUE(spin_until([&] { return heard("main", "shortcut").size() == 3; }));
  EXPECT_EQ(heard("main", "shortcut"),
            Json({"toggle-fullscreen", "toggle-bookmarks-bar", "close-tab"}));
  ASSERT_TRUE(spin_until([&] { return tab(id).id.empty(); }));
}

TEST_F(PagesBridgeTest, NewWindowsNeedTheUser) {
  server.set_page("/bridge/keys", kKeysPage);
  const std::string id = open_tab("main", server.url("/bridge/keys"));
  ASSERT_TRUE(wait_for_title(id, "keys"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));

  // No gesture yet: a script's window opens nothing.
  EXPECT_EQ(page_js(id, "return window.open('/page/scripted') === null;"), true);

  // Right after a gesture a script may open a window; more than 5 s later it may not.
  click_page(id, 20, 20);
  EXPECT_EQ(page_js(id, "return window.open('/page/scripted') !== null;"), true);
  EXPECT_EQ(page_js(id,
                    "return await new Promise((r) => setTimeout(() => "
                    "r(window.open('/page/late') === null), 5200));"),
            true);

  // A plain click on a link to a new window goes the engine's new-window road (the scripted
  // window above opened as a tab in front of the page).
  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", id}}));
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_visible(GTK_WIDGET(tab_view(id))); }));
  spin_for(std::chrono::milliseconds(200));
  // The browser opens it as a tab or a window of its own.
  auto windows = [&] {
    return state().window_manager.with([](auto& m) { return m.entries.size(); });
  };
  const std::size_t windows_before = windows();
  click_page(id, 20, 220);
  ASSERT_TRUE(spin_until(
      [&] { return server.requests("/page/opened") > 0 || windows() > windows_before; }));
}

TEST_F(PagesBridgeTest, FieldKindsOfAForm) {
  std::string page = R"(<!doctype html><title>form</title><form>
<input autocomplete="shipping street-address">
<input autocomplete="section-blue username">
<input name="username">
<input type="email" name="mail">
<input name="first name">
<input id="zip">
<input placeholder="Card number">
<input aria-label="Security code">
<input type="password" name="pw">
<input type="search" name="email">
<input name="email" disabled>
<input type="hidden" name="email">
<textarea name="street address"></textarea>
<select name="country"><option>x</option></select>
<input name="nothing">
</form><form id=many>)";
  for (int i = 0; i < 70; ++i) page += "<input type=email name=m" + std::to_string(i) + ">";
  page += "</form>";
  server.set_page("/bridge/form", page);
  const std::string id = open_tab("main", server.url("/bridge/form"));
  ASSERT_TRUE(wait_for_title(id, "form"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));

  page_js(id, "document.querySelector('input').focus(); return 1;");
  ASSERT_TRUE(spin_until([&] { return tab(id).autofill.size() == 64; }));
  const auto fields = tab(id).autofill;
  std::vector<std::string> kinds;
  for (std::size_t i = 0; i < 12; ++i) kinds.push_back(fields[i].kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"address", "username", "username", "email", "name",
                                             "postal", "ccnumber", "cccsc", "password", "address",
                                             "country", "email"}));
  EXPECT_EQ(fields[3], (browser::AutofillField{"email", "email", "mail"}));
  EXPECT_EQ(fields[5].name, "zip");
  // The browser draws nothing of its own into the page at a login field.
  EXPECT_EQ(page_js(id, "return [...document.documentElement.children].map((e) => e.tagName);"),
            Json({"HEAD", "BODY"}));
}

}  // namespace
}  // namespace tov::testing
