// A tab dragged with the display's real pointer from one window's tab strip into another's: the
// two interfaces and the toolkit's drag and drop carry it over, it lands where it was dropped and
// its source window refills. The toolkit ends the drag in the source as the drop happens, so the
// source's end of the drag and the target's drop reach the browser in either order.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "browser/commands/page_commands.h"
#include "browser/tabs/tab_command_operations.h"
#include "browser_fixture.h"
#include "local_http_server.h"
#include "platform/pages/page_host.h"
#include "platform/pages/page_wiring.h"

namespace tov::testing {
namespace {

class TabDragTest : public BrowserFixture {
 protected:
  // Notes the order in which the native side runs the drag's commands; a drop may be held back
  // (it runs as a task) so that it surely comes after the source's end of the drag.
  void add_commands() override {
    browser::register_page_commands(table);
    for (const char* name : {"begin_tab_drag", "end_tab_drag", "drop_tab_into_window"}) {
      const CommandEntry entry = *table.find(name);
      table.add(name, entry.mode, [this, name, handler = entry.handler](const Call& call) {
        if (std::string_view(name) == "drop_tab_into_window")
          std::this_thread::sleep_for(hold_drop);
        {
          std::lock_guard lock(m_mutex);
          m_calls.push_back(std::string(name) + " " + call.caller.window_label);
        }
        return handler(call);
      });
    }
  }

  // Pages report their titles to the model, as in the browser.
  void install_handlers() override {
    app->manage<browser::PageHost>(std::make_shared<platform::PageHostGtk>(*app));
    platform::install_page_handlers(*app);
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

  // Opens a second browser window as the browser does, placed by the test: no window manager
  // places windows here.
  std::string open_second_window(browser::WindowKind kind = browser::WindowKind::Normal) {
    auto label = browser::open_browser_window(*app, browser::default_window_request(kind), {});
    EXPECT_TRUE(label) << label.message();
    if (!label) return {};
    wait_for_interface(*label);
    place(*label, 420, 300);
    return *label;
  }
  // Puts the window at a place of the display and waits until it stands there: points aimed at
  // its tabs are worked out from where it is. The windows are larger than half the display, so
  // the second one overlaps the first below the first one's tab strip.
  void place(const std::string& window, int x, int y) {
    GtkWindow* gtk = app->gtk_shell()->gtk_window(window);
    gtk_window_move(gtk, x, y);
    shell->show_window(window);
    int at_x = -1, at_y = -1;
    const bool placed = spin_until(
        [&] {
          GdkWindow* area = gtk_widget_get_window(GTK_WIDGET(gtk));
          if (area) gdk_window_get_root_origin(area, &at_x, &at_y);
          return at_x == x && at_y == y;
        },
        std::chrono::seconds(5));
    ASSERT_TRUE(placed) << window << " stands at " << at_x << "," << at_y;
    spin_for(std::chrono::milliseconds(100));
  }

  // Root coordinates of a point of the window's interface, from its position on the display.
  std::pair<int, int> on_screen(const std::string& window, double x, double y) {
    int wx = 0, wy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view(window))), &wx, &wy);
    return {wx + int(x), wy + int(y)};
  }
  // A point of the window's n-th tab of the strip, once the strip draws `count` tabs: `across`
  // is how far across the tab, 0.5 its middle.
  std::pair<int, int> tab_point(const std::string& window, int n, int count, double across = 0.5) {
    Result<Json> box = make_error("not drawn");
    const std::string script =
        "const tabs = document.querySelectorAll('.tabs > .tab'); if (tabs.length !== " +
        std::to_string(count) + ") return null; const r = tabs[" + std::to_string(n) +
        "].getBoundingClientRect(); return [r.left + r.width * " + std::to_string(across) +
        ", r.top + r.height / 2];";
    EXPECT_TRUE(spin_until([&] {
      box = js(window, script);
      return box && box->is_array();
    })) << window
        << " does not draw " << count << " tabs";
    if (!box || !box->is_array()) return {0, 0};
    return on_screen(window, (*box)[0].get<double>(), (*box)[1].get<double>());
  }

  static bool xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
  }
  static std::string at(std::pair<int, int> p) {
    return std::to_string(p.first) + " " + std::to_string(p.second);
  }
  // Moves the pointer in steps as a hand does: the toolkit starts a drag only past its
  // threshold, and a target answers each position it is shown.
  void glide(std::pair<int, int> from, std::pair<int, int> to, int steps) {
    for (int i = 1; i <= steps; ++i) {
      const std::pair<int, int> step{from.first + (to.first - from.first) * i / steps,
                                     from.second + (to.second - from.second) * i / steps};
      ASSERT_TRUE(xdotool("mousemove " + at(step)));
      spin_for(std::chrono::milliseconds(40));
    }
  }
  // Presses on `from`, glides into the target window below its strip, then into the strip just
  // left of `to`, and lets go as it arrives on `to`: the last move enters the tab under `to`.
  // `over` runs while the pointer rests on `to`, before it lets go.
  void drag(std::pair<int, int> from, std::pair<int, int> to,
            const std::function<void()>& over = {}) {
    ASSERT_TRUE(xdotool("mousemove --sync " + at(from)));
    spin_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(xdotool("mousedown 1"));
    spin_for(std::chrono::milliseconds(150));
    const std::pair<int, int> below{to.first, to.second + 60};
    const std::pair<int, int> beside{to.first - 40, to.second};
    glide(from, below, 24);
    glide(below, beside, 6);
    spin_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(xdotool("mousemove " + at(to)));
    spin_for(std::chrono::milliseconds(300));
    if (over) over();
    ASSERT_TRUE(xdotool("mouseup 1"));
  }

  // How the window's strip shows a tab dragged in from another window: "has-incoming",
  // "has-refused", or "" without one.
  std::string strip_outline(const std::string& window) {
    std::string seen;
    spin_until(
        [&] {
          auto outline =
              js(window,
                 "const c = document.querySelector('.tabs').classList; return "
                 "c.contains('has-incoming') ? 'has-incoming' : c.contains('has-refused') "
                 "? 'has-refused' : '';");
          seen = outline && outline->is_string() ? outline->get<std::string>() : "";
          return !seen.empty();
        },
        std::chrono::seconds(2));
    return seen;
  }

  std::vector<browser::Tab> tabs_of(const std::string& window) {
    return browser::window_tabs_snapshot(state(), window);
  }
  bool model_title(const std::string& id, const std::string& title) {
    return spin_until([&] {
      for (auto& window : state().windows.with([](auto& w) { return w; })) {
        if (const browser::Tab* tab = browser::find_tab(window.tabs, id))
          return tab->title == title;
      }
      return false;
    });
  }
  std::vector<std::string> urls_of(const std::string& window) {
    std::vector<std::string> urls;
    for (const auto& tab : tabs_of(window)) urls.push_back(tab.url);
    return urls;
  }

  // A tab of `window` whose page has loaded and named itself.
  std::string loaded_tab(const std::string& window, const std::string& name) {
    const std::string id = open_tab(window, server.url("/page/" + name));
    EXPECT_TRUE(model_title(id, name)) << name;
    return id;
  }
  std::string url(const std::string& name) { return server.url("/page/" + name); }
  bool came_before(const std::string& first, const std::string& second) {
    const auto seen = calls();
    const auto a = std::find(seen.begin(), seen.end(), first);
    return a != seen.end() && std::find(a, seen.end(), second) != seen.end();
  }
  // Nothing is pending any more once the drag is over in both windows.
  bool drag_over(const std::string& window) {
    return spin_until([&] {
      auto pending = invoke(window, "pending_tab_drag");
      return pending && pending->is_null();
    });
  }

  std::chrono::milliseconds hold_drop{0};
  LocalHttpServer server;
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

TEST_F(TabDragTest, DroppedOnAnotherWindowsStripItLandsThereAndTheEmptiedSourceRefills) {
  place("main", 0, 0);
  const std::string moved = loaded_tab("main", "travelling");
  const std::string other = open_second_window();
  ASSERT_FALSE(other.empty());
  loaded_tab(other, "staying");

  // From the middle of main's only tab onto the left part of the other window's only tab; on
  // its way the other strip shows it will take the tab.
  std::string outline;
  drag(tab_point("main", 0, 1), tab_point(other, 0, 1, 0.25),
       [&] { outline = strip_outline(other); });
  EXPECT_EQ(outline, "has-incoming");

  // The new tab opens at the end and is put in its place after.
  const std::vector<std::string> landed{url("travelling"), url("staying")};
  ASSERT_TRUE(spin_until([&] { return urls_of(other) == landed; }))
      << ::testing::PrintToString(urls_of(other))
      << " after the drag's commands: " << ::testing::PrintToString(calls());
  const browser::Tab arrived = tabs_of(other)[0];
  EXPECT_NE(arrived.id, moved);
  EXPECT_TRUE(arrived.active);
  EXPECT_EQ(arrived.title, "travelling");
  // The other window's strip draws it first.
  tab_point(other, 0, 2);

  // The source keeps one tab, an active new-tab page, and its strip shows it; the moved tab's
  // page is gone with its view.
  ASSERT_TRUE(spin_until([&] { return urls_of("main").size() == 1; }));
  EXPECT_EQ(urls_of("main")[0], "tovrelin//newtab");
  EXPECT_TRUE(tabs_of("main")[0].active);
  EXPECT_FALSE(app->gtk_shell()->has_view(moved));
  tab_point("main", 0, 1);
  EXPECT_TRUE(drag_over(other));
}

TEST_F(TabDragTest, ADropThatComesAfterItsDragEndedStillCarriesTheTab) {
  hold_drop = std::chrono::milliseconds(300);
  place("main", 0, 0);
  const std::string staying = loaded_tab("main", "first");
  const std::string moved = loaded_tab("main", "second");
  const std::string other = open_second_window();
  ASSERT_FALSE(other.empty());
  loaded_tab(other, "there");

  // The active second tab onto the right part of the other window's only tab: behind it.
  drag(tab_point("main", 1, 2), tab_point(other, 0, 1, 0.8));

  const std::vector<std::string> landed{url("there"), url("second")};
  ASSERT_TRUE(spin_until([&] { return urls_of(other) == landed; }))
      << ::testing::PrintToString(urls_of(other))
      << " after the drag's commands: " << ::testing::PrintToString(calls());
  EXPECT_TRUE(came_before("end_tab_drag main", "drop_tab_into_window " + other))
      << ::testing::PrintToString(calls());
  EXPECT_TRUE(tabs_of(other)[1].active);
  tab_point(other, 1, 2);

  // The moved tab was active: the tab left behind is active now.
  ASSERT_TRUE(spin_until([&] { return urls_of("main").size() == 1; }));
  EXPECT_EQ(tabs_of("main")[0].id, staying);
  EXPECT_TRUE(tabs_of("main")[0].active);
  EXPECT_FALSE(app->gtk_shell()->has_view(moved));
  tab_point("main", 0, 1);
  EXPECT_TRUE(drag_over(other));
}

TEST_F(TabDragTest, APrivateWindowsStripRefusesATabOfAnOrdinaryOne) {
  place("main", 0, 0);
  const std::string kept = loaded_tab("main", "ordinary");
  const std::string hidden = open_second_window(browser::WindowKind::Incognito);
  ASSERT_FALSE(hidden.empty());
  const std::string own = loaded_tab(hidden, "private");

  std::string outline;
  drag(tab_point("main", 0, 1), tab_point(hidden, 0, 1, 0.25),
       [&] { outline = strip_outline(hidden); });
  EXPECT_EQ(outline, "has-refused");

  // The drop was asked for and refused; both windows keep what they had, and the drag is over.
  ASSERT_TRUE(spin_until([&] {
    return came_before("drop_tab_into_window " + hidden, "end_tab_drag " + hidden);
  })) << ::testing::PrintToString(calls());
  EXPECT_TRUE(drag_over(hidden));
  ASSERT_EQ(tabs_of("main").size(), 1u);
  EXPECT_EQ(tabs_of("main")[0].id, kept);
  ASSERT_EQ(tabs_of(hidden).size(), 1u);
  EXPECT_EQ(tabs_of(hidden)[0].id, own);
  EXPECT_TRUE(app->gtk_shell()->has_view(kept));
}

}  // namespace
}  // namespace tov::testing
