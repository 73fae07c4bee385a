// What the user types right after a shortcut that opens a field of the chrome, in real windows:
// from the moment the shortcut is pressed the keys are the chrome's, none reaches the page, and
// the field gets them all, in order, once the interface says it has the caret (a new window's
// field, for a new window), or the page does when the interface gives the keyboard back.

#include "pages_fixture.h"
#include "support/user_input.h"

namespace tov::testing {
namespace {

constexpr const char* kTypingPage = R"(<!doctype html><title>typing</title>
<body style="margin:0"><input id=box autofocus>
<script>
window.seen = [];
for (const kind of ['keydown', 'keypress', 'input'])
  window.addEventListener(kind, (e) => seen.push(kind + ' ' + (e.key ?? e.data)), true);
</script>)";

class ChromeKeysTest : public PagesFixture {
 protected:
  // A page whose field has the keyboard, in a tab of "main".
  std::string typing_tab() {
    server.set_page("/keys/typing", kTypingPage);
    const std::string id = open_tab("main", server.url("/keys/typing"));
    EXPECT_TRUE(wait_for_title(id, "typing"));
    EXPECT_TRUE(spin_until([&] { return !tab(id).loading; }));
    app->gtk_shell()->focus_view(id);
    EXPECT_TRUE(run_js(tab_view(id), "box.focus(); return 1;"));
    return id;
  }
  // A field of the window's interface, standing in for its address field.
  void add_field(const std::string& window) {
    auto done = js(window,
                   "const f = document.createElement('input'); f.id = 'chrome-field';"
                   "document.body.appendChild(f); return 1;");
    ASSERT_TRUE(done) << done.message();
  }
  // The field takes the caret, and the interface says so (or gives the keyboard back).
  void say(const std::string& window, const std::string& target) {
    auto done = js(window,
                   "document.getElementById('chrome-field')?.focus();"
                   "return await window.__TOVRELIN__.invoke('set_keyboard_focus', "
                   "{target: " +
                       Json(target).dump() + "});");
    ASSERT_TRUE(done) << done.message();
  }
  std::string field_text(const std::string& window) {
    auto text = js(window, "return document.getElementById('chrome-field').value;");
    return text && text->is_string() ? text->get<std::string>() : "<none>";
  }
  Json page_seen(const std::string& id) {
    auto seen = run_js(tab_view(id), "return seen;");
    return seen ? *seen : Json();
  }
  void type(const std::string& window, const char* text, guint modifiers = 0) {
    GtkWindow* top = app->gtk_shell()->gtk_window(window);
    for (const char* c = text; *c; ++c) {
      user_key_in_window(top, gdk_unicode_to_keyval(static_cast<guint>(*c)), modifiers);
    }
  }
};

TEST_F(ChromeKeysTest, KeysTypedRightAfterANewTabShortcutWaitForTheField) {
  const std::string id = typing_tab();
  add_field("main");
  listen("main", "shortcut");

  type("main", "t", GDK_CONTROL_MASK);
  type("main", "quick3brownfox");
  ASSERT_TRUE(spin_until([&] { return heard("main", "shortcut") == Json({"new-tab"}); }));
  // However long the field takes, the page being left gets none of the keys.
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(page_seen(id), Json::array());
  EXPECT_EQ(field_text("main"), "");

  say("main", "field");
  ASSERT_TRUE(spin_until([&] { return field_text("main") == "quick3brownfox"; }))
      << field_text("main");
  EXPECT_EQ(page_seen(id), Json::array());

  // Held no longer: the next keys go straight to the field.
  type("main", "s");
  ASSERT_TRUE(spin_until([&] { return field_text("main") == "quick3brownfoxs"; }));
}

TEST_F(ChromeKeysTest, AShortcutAmongTheHeldKeysHoldsTheRestForItsOwnField) {
  const std::string id = typing_tab();
  add_field("main");
  type("main", "l", GDK_CONTROL_MASK);
  type("main", "ab");
  type("main", "f", GDK_CONTROL_MASK);
  type("main", "cd");
  spin_for(std::chrono::milliseconds(200));
  say("main", "field");
  ASSERT_TRUE(spin_until([&] { return field_text("main") == "ab"; })) << field_text("main");
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(field_text("main"), "ab");
  say("main", "field");
  ASSERT_TRUE(spin_until([&] { return field_text("main") == "abcd"; })) << field_text("main");
  EXPECT_EQ(page_seen(id), Json::array());
}

TEST_F(ChromeKeysTest, TheKeysGoBackToThePageWhenTheInterfaceGivesItTheKeyboard) {
  const std::string id = typing_tab();
  type("main", "a", GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  type("main", "xy");
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(page_seen(id), Json::array());
  // The tab search closed again (the same shortcut, say): the page has the keyboard, and the
  // keys typed meanwhile.
  say("main", "page");
  ASSERT_TRUE(spin_until([&] {
    auto value = run_js(tab_view(id), "return box.value;");
    return value && *value == Json("xy");
  }));
}

TEST_F(ChromeKeysTest, KeysTypedRightAfterANewWindowShortcutGoToTheNewWindowsField) {
  const std::string id = typing_tab();
  add_field("main");
  type("main", "n", GDK_CONTROL_MASK);
  type("main", "fox");
  spin_for(std::chrono::milliseconds(200));
  // The window the shortcut was pressed in has no say over them.
  say("main", "field");
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(field_text("main"), "");

  open_window("window-2");
  shell->show_window("window-2");
  add_field("window-2");
  say("window-2", "field");
  ASSERT_TRUE(spin_until([&] { return field_text("window-2") == "fox"; }))
      << field_text("window-2");
  EXPECT_EQ(field_text("main"), "");
  EXPECT_EQ(page_seen(id), Json::array());
}

}  // namespace
}  // namespace tov::testing
