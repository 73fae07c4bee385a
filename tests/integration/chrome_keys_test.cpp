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
  // The text of the window's chrome field `css` while it has the caret.
  std::string focused_text(const std::string& window, const std::string& css) {
    auto text = js(window, "const e = document.querySelector(" + Json(css).dump() +
                               "); return e && document.activeElement === e ? e.value : null;");
    return text && text->is_string() ? text->get<std::string>() : "<not focused>";
  }
  bool field_holds(const std::string& window, const std::string& css, const std::string& text) {
    return spin_until([&] { return focused_text(window, css) == text; });
  }
  Json page_seen(const std::string& id) {
    auto seen = run_js(tab_view(id), "return seen;");
    return seen ? *seen : Json();
  }
  // Keys as the display sends them to the window, one right after the other.
  void type(const std::string& window, const char* text, guint modifiers = 0) {
    GtkWindow* top = app->gtk_shell()->gtk_window(window);
    for (const char* c = text; *c; ++c) {
      user_key_in_window(top, gdk_unicode_to_keyval(static_cast<guint>(*c)), modifiers);
    }
  }
};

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
  std::string opened;
  ASSERT_TRUE(spin_until([&] {
    for (const auto& label : shell->window_labels()) {
      if (label != "main") opened = label;
    }
    return !opened.empty();
  }));
  wait_for_interface(opened);
  // Its first tab, a New Tab page, as the start-up gives a new window once its interface is
  // ready (this browser has no set-up to finish).
  ASSERT_TRUE(spin_until([&] { return invoke(opened, "create_tab", {}).ok(); }));
  ASSERT_TRUE(field_holds(opened, ".address-input", "fox"))
      << focused_text(opened, ".address-input");
  EXPECT_EQ(page_seen(id), Json::array());
}

}  // namespace
}  // namespace tov::testing
