// The native context menus in a real window: a right click on a tab pops the tab's menu under
// the pointer and its items act; the page menu copies a link to the clipboard.

#include <cstdlib>

#include "browser/menus/context_menus.h"
#include "browser/commands/menu_actions.h"
#include "browser_fixture.h"
#include "local_http_server.h"
#include "platform/menus/native_menus.h"

namespace tov::testing {
namespace {

class TabMenusTest : public BrowserFixture {
 protected:
  void install_handlers() override {
    menus = platform::install_native_menus(
        *app, [this](std::string_view id) { browser::on_menu_event(*app, id); });
  }

  // Root coordinates of a point of the window, from its position on the display.
  std::pair<int, int> on_screen(const std::string& window, double x, double y) {
    int wx = 0, wy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(app->gtk_shell()->gtk_window(window))),
                          &wx, &wy);
    return {wx + int(x), wy + int(y)};
  }
  static bool xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
  }
  void click(std::pair<int, int> at, int button) {
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(at.first) + " " +
                        std::to_string(at.second) + " click " + std::to_string(button)));
  }
  bool menu_shown() {
    GtkMenu* menu = menus->shown_menu();
    return menu && gtk_widget_get_mapped(GTK_WIDGET(menu));
  }
  // The shown menu's item whose label reads exactly so on screen.
  GtkWidget* item(const std::string& label) {
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menus->shown_menu()));
    for (GList* it = children; it; it = it->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
      if (child && GTK_IS_LABEL(child) && label == gtk_label_get_text(GTK_LABEL(child))) {
        found = GTK_WIDGET(it->data);
      }
    }
    g_list_free(children);
    return found;
  }
  // Clicks the shown menu's item with that label, as the user would.
  void choose(const std::string& label) {
    ASSERT_TRUE(spin_until([&] { return menu_shown(); }));
    GtkWidget* found = item(label);
    ASSERT_NE(found, nullptr) << label;
    // Let the menu settle where it opened before aiming at the item.
    spin_for(std::chrono::milliseconds(200));
    GtkAllocation box{};
    gtk_widget_get_allocation(found, &box);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(found), &x, &y);
    click({x + box.x + box.width / 2, y + box.y + box.height / 2}, 1);
  }
  bool pinned(const std::string& id) {
    return state().windows.with([&](auto& windows) {
      const browser::Tab* tab = browser::find_tab(browser::window_record(windows, "main").tabs, id);
      return tab && tab->pinned;
    });
  }
  std::string clipboard_text() {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }

  std::shared_ptr<platform::NativeMenus> menus;
  LocalHttpServer server;
};

TEST_F(TabMenusTest, RightClickOnATabPopsItsMenuAndPinTabPinsIt) {
  const std::string first = open_tab("main", server.url("/page/first"));
  const std::string second = open_tab("main", server.url("/page/second"));
  // The strip draws the second tab; its middle is where the user right-clicks.
  Result<Json> box = make_error("not drawn");
  ASSERT_TRUE(spin_until([&] {
    box = js("main",
             "const tabs = document.querySelectorAll('.tab'); if (tabs.length < 2) return null;"
             "const r = tabs[1].getBoundingClientRect(); return [r.left + r.width / 2, r.top + "
             "r.height / 2];");
    return box && box->is_array();
  }));
  click(on_screen("main", (*box)[0].get<double>(), (*box)[1].get<double>()), 3);
  choose("Pin tab");
  ASSERT_TRUE(spin_until([&] { return pinned(second); }));
  EXPECT_FALSE(pinned(first));
  EXPECT_EQ(browser::window_tabs_snapshot(state(), "main")[0].id, second);
  EXPECT_TRUE(spin_until([&] { return !menu_shown(); }));
}

TEST_F(TabMenusTest, PageMenuCopiesTheLinkAddress) {
  const std::string page = open_tab("main", server.url("/page/links"));
  ASSERT_TRUE(wait_for_title(page, "links"));
  // The pointer rests over the page, where the right click was.
  auto bounds = browser::webview_bounds(*app, "main");
  const auto at = on_screen("main", bounds.x + 40, bounds.y + 40);
  click(at, 1);
  // The menu opens from the window's last press, as after a real right click: wait until the
  // window has seen this one, or the menu would pop up before it with nothing to go by.
  ASSERT_TRUE(spin_until([&] { return app->gtk_shell()->last_button_press("main") != nullptr; }));
  const std::string link = "https://example.com/a_b?<b>x</b>";
  app->spawn_task([this, page, link] {
    browser::show_page_menu(*app, {"main", page, link, std::string("some_<b>text</b>")});
  });
  // Page text shows as typed: no mnemonic eats the underscore, no markup the tags.
  ASSERT_TRUE(spin_until([&] { return menu_shown(); }));
  EXPECT_NE(item("Search for \u201Csome_<b>text</b>\u201D"), nullptr);
  choose("Copy link address");
  EXPECT_TRUE(spin_until([&] { return clipboard_text() == link; }));
}

// How light the shown menu's background is drawn: 0 black to 1 white.
double shown_menu_lightness(GtkMenu* menu) {
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(menu));
  GdkRGBA* color = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &color,
                        nullptr);
  if (!color) return -1;
  const double lightness = 0.2126 * color->red + 0.7152 * color->green + 0.0722 * color->blue;
  gdk_rgba_free(color);
  return lightness;
}

// The interface tells its window's theme; a menu wears the theme last told and is up as soon
// as it is asked for, never waiting for the interface to answer a question first (a busy
// interface view must not hold up the menus of its tabs and pages).
TEST_F(TabMenusTest, MenusWearTheThemeTheInterfaceLastToldWithoutWaitingOnIt) {
  const std::string tab = open_tab("main", server.url("/page/first"));
  wait_for_told_theme("main");
  for (const std::string theme : {"dark", "light", "dark"}) {
    ASSERT_TRUE(invoke("main", "set_window_theme", {{"theme", theme}})) << theme;
    ASSERT_TRUE(browser::show_tab_menu(*app, "main", tab)) << theme;
    ASSERT_NE(menus->shown_menu(), nullptr) << theme;
    ASSERT_TRUE(spin_until([&] { return menu_shown(); })) << theme;
    const double lightness = shown_menu_lightness(menus->shown_menu());
    if (theme == "dark") {
      EXPECT_LT(lightness, 0.35) << theme;
    } else {
      EXPECT_GT(lightness, 0.7) << theme;
    }
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(menus->shown_menu()));
    ASSERT_TRUE(spin_until([&] { return !menu_shown(); }));
  }
}

}  // namespace
}  // namespace tov::testing
