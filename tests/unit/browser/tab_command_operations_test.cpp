#include "browser/tabs/tab_command_operations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/browser_hooks.h"
#include "base/build_config.h"
#include "browser/commands/browser_commands.h"
#include "browser/common/page_scripts.h"
#include "browser/model/tab_json.h"
#include "browser/navigation/navigation_commands.h"
#include "browser/tabs/tab_close.h"
#include "core/command.h"
#include "fake_view_host.h"
#include "store/store.h"
#include "support/fake_app.h"

namespace tov::browser {
namespace {

namespace fs = std::filesystem;
using testing::FakeViewHost;

class TabOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("tov-tab-ops-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    // The session save writes under the data home; keep it inside the test's folder.
    ::setenv("XDG_DATA_HOME", (m_dir / "home").c_str(), 1);
    store = store::Store::load(m_dir / "profile");
    app.manage<BrowserState>(std::make_shared<BrowserState>());
    app.manage<store::Store>(store);
    app.manage<TabViewHost>(host);
    install_browser_hooks(app);
    state().window_manager.lock()->register_main_window(m_dir / "profile");
    host->windows["main"] = WindowMetrics{1.0, 1000, 700};
    state().windows.with([](auto& w) { window_record(w, "main").chrome_height = 80; });
  }
  void TearDown() override { fs::remove_all(m_dir); }

  BrowserState& state() { return app.state<BrowserState>(); }
  std::vector<Tab> tabs(std::string_view label = "main") {
    return window_tabs_snapshot(state(), label);
  }
  std::optional<std::string> active_tab(std::string_view label = "main") {
    return state().windows.with([&](auto& w) { return window_record(w, label).active_tab; });
  }
  int tabs_changed_events() {
    int count = 0;
    for (const auto& e : app.take_events()) count += e.event == "tabs-changed";
    return count;
  }

  fs::path m_dir;
  tov::testing::FakeApp app;
  std::shared_ptr<store::Store> store;
  std::shared_ptr<FakeViewHost> host = std::make_shared<FakeViewHost>();
};

const Rect kContent{8, 88, 984, 604};

TEST_F(TabOpsTest, WebTabGetsItsViewInTheContentRectangle) {
  auto tab = create_tab_in_window(app, "main", "example.com/doc.PDF?x=1");
  ASSERT_TRUE(tab.ok()) << tab.message();
  EXPECT_EQ(tab->id, "tab-1");
  EXPECT_EQ(tab->url, "https://example.com/doc.PDF?x=1");
  EXPECT_EQ(tab->title, tab->url);
  EXPECT_TRUE(tab->loading);
  EXPECT_TRUE(tab->active);
  EXPECT_TRUE(tab->pdf);
  ASSERT_NE(host->find("tab-1"), nullptr);
  const auto& view = *host->find("tab-1");
  EXPECT_EQ(view.rect, kContent);
  EXPECT_EQ(view.spec.privacy, ViewPrivacy::Ordinary);
  EXPECT_EQ(view.spec.data_folder, m_dir / "profile" / "profiles" / "default");
  EXPECT_EQ(view.zoom, std::nullopt);  // window zoom 1 and default zoom 1: no zoom call
  EXPECT_EQ(active_tab(), "tab-1");
  EXPECT_EQ(tabs_changed_events(), 1);
  EXPECT_TRUE(fs::exists(m_dir / "home" / config::app_id() / "session.json"));
}

TEST_F(TabOpsTest, NewTabPageHasNoViewAndHidesThePreviousTab) {
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://a.example/").ok());
  host->take_calls();
  auto tab = create_tab_in_window(app, "main", "tovrelin//newtab");
  ASSERT_TRUE(tab.ok());
  EXPECT_EQ(tab->title, "New Tab");
  EXPECT_EQ(tab->url, "tovrelin//newtab");
  EXPECT_FALSE(tab->loading);
  EXPECT_FALSE(tab->pdf);
  // The page it replaced is hidden, so the keyboard goes to the interface that draws it, with
  // what was typed after an address field's Return that opened it.
  EXPECT_EQ(host->take_calls(), (std::vector<std::string>{"hide_view tab-1", "focus_interface main",
                                                          "keys_for_shown_page main -"}));
  auto strip = tabs();
  ASSERT_EQ(strip.size(), 2u);
  EXPECT_FALSE(strip[0].active);
  EXPECT_TRUE(strip[1].active);
}

TEST_F(TabOpsTest, CreationFailures) {
  EXPECT_EQ(create_tab_in_window(app, "main", "   ").message(), "empty address");
  EXPECT_EQ(create_tab_in_window(app, "window-7", "a.example").message(), "window unavailable");
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://a.example/").ok());
  app.take_events();
  host->build_error = "web view could not be built";
  EXPECT_EQ(create_tab_in_window(app, "main", "https://b.example/").message(),
            "web view could not be built");
  // The id is spent; the window keeps its active tab, still shown; nothing is sent.
  EXPECT_EQ(active_tab(), "tab-1");
  ASSERT_EQ(tabs().size(), 1u);
  EXPECT_TRUE(tabs()[0].active);
  EXPECT_TRUE(host->find("tab-1")->visible);
  EXPECT_EQ(tabs_changed_events(), 0);
  host->build_error.clear();
  EXPECT_EQ(create_tab_in_window(app, "main", "https://c.example/")->id, "tab-3");
}

TEST_F(TabOpsTest, StartingZoom) {
  struct Case {
    double window_zoom;
    double default_zoom;
    std::optional<double> expected;
  };
  const Case cases[] = {{1.0, 1.0, std::nullopt}, {1.5, 1.25, 1.5}, {1.0, 1.25, 1.25}};
  int n = 0;
  for (const auto& c : cases) {
    state().windows.with([&](auto& w) { window_record(w, "main").zoom = c.window_zoom; });
    store->change_settings([&](store::SettingsFile& s) { s.default_zoom = c.default_zoom; });
    const std::string label = "view-" + std::to_string(n++);
    ASSERT_EQ(*build_tab_webview(app, "main", label, "https://a.example/"), ViewBuild::Created);
    EXPECT_EQ(host->find(label)->zoom, c.expected);
  }
  host->take_calls();
  EXPECT_EQ(*build_tab_webview(app, "main", "view-0", "https://other.example/"),
            ViewBuild::Existing);
  EXPECT_EQ(host->take_calls(), std::vector<std::string>{});  // nothing built or loaded
}

TEST_F(TabOpsTest, PrivateAndUnregisteredWindowsViews) {
  {
    auto manager = state().window_manager.lock();
    auto request = default_window_request(WindowKind::Incognito);
    manager->add_entry(request, *manager->reserve_window(request));
  }
  host->windows["window-3"] = WindowMetrics{1.0, 1000, 700};
  host->windows["stray"] = WindowMetrics{1.0, 1000, 700};
  store->change_settings([](store::SettingsFile& s) { s.autofill = false; });
  ASSERT_TRUE(create_tab_in_window(app, "window-3", "https://a.example/").ok());
  ASSERT_TRUE(create_tab_in_window(app, "stray", "https://b.example/").ok());
  const auto& secret = host->find("tab-1")->spec;
  EXPECT_EQ(secret.privacy, ViewPrivacy::Private);
  EXPECT_EQ(secret.data_folder, std::nullopt);
  EXPECT_EQ(secret.private_session.rfind("private#", 0), 0u);
  EXPECT_FALSE(secret.autofill);
  const auto& stray = host->find("tab-2")->spec;
  EXPECT_EQ(stray.privacy, ViewPrivacy::Ordinary);
  EXPECT_EQ(stray.data_folder, std::nullopt);
}

TEST_F(TabOpsTest, ActivationSleepsIdleTabsAndWakesThemAgain) {
  store->change_settings([](store::SettingsFile& s) { s.memory_saver = true; });
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://a.example/").ok());
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://b.example/").ok());
  ASSERT_TRUE(create_tab_in_window(app, "main", "tovrelin//history").ok());
  state().windows.with([](auto& w) {
    for (auto& tab : window_record(w, "main").tabs) {
      tab.last_active = 1;  // long idle, and loaded
      tab.loading = false;
    }
  });
  host->take_calls();
  ASSERT_TRUE(activate_tab_in_window(app, "tab-2").ok());
  EXPECT_EQ(host->take_calls(),
            (std::vector<std::string>{"close_view tab-1", "hide_view tab-1", "hide_view tab-3",
                                      "show_view tab-2", "focus_shown_tab main tab-2",
                                      "keys_for_shown_page main -"}));
  EXPECT_EQ(host->find("tab-1"), nullptr);
  auto strip = tabs();
  EXPECT_TRUE(strip[0].sleeping);
  EXPECT_TRUE(strip[1].active);

  ASSERT_TRUE(activate_tab_in_window(app, "tab-1").ok());
  ASSERT_NE(host->find("tab-1"), nullptr);
  EXPECT_EQ(host->find("tab-1")->spec.url, "https://a.example/");
  EXPECT_TRUE(host->find("tab-1")->visible);
  EXPECT_EQ(host->find("tab-1")->rect, kContent);
  EXPECT_FALSE(tabs()[0].sleeping);

  EXPECT_EQ(activate_tab_in_window(app, "tab-99").message(), "unknown tab id");
}

TEST_F(TabOpsTest, LayoutFollowsMeasuresAndSplitView) {
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://a.example/").ok());
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://b.example/").ok());
  set_layout_measure(app, "main", Measure::PanelWidth, 320);
  set_layout_measure(app, "main", Measure::FindHeight, 48);
  EXPECT_EQ(host->find("tab-1")->rect, (Rect{8, 88, 664, 556}));
  EXPECT_EQ(host->find("tab-2")->rect, (Rect{8, 88, 664, 556}));
  set_layout_measure(app, "main", Measure::PanelWidth, -5);
  set_layout_measure(app, "main", Measure::FindHeight, 0);

  host->windows["main"] = WindowMetrics{2.0, 2000, 1400};
  layout_window(app, "main");
  EXPECT_EQ(host->find("tab-1")->rect, kContent);

  EXPECT_EQ(*toggle_split_view(app, "main", std::string("tab-1")), true);
  // Each pane on the side of its tab in the strip, whichever tab is the active one.
  EXPECT_EQ(host->find("tab-1")->rect, (Rect{8, 88, 488, 604}));
  EXPECT_EQ(host->find("tab-2")->rect, (Rect{504, 88, 488, 604}));
  EXPECT_TRUE(host->find("tab-1")->visible);

  EXPECT_EQ(*toggle_split_view(app, "main", std::nullopt), false);
  EXPECT_FALSE(host->find("tab-1")->visible);
  EXPECT_EQ(host->find("tab-1")->rect, kContent);
}

TEST_F(TabOpsTest, SplitViewBuildsAMissingPartnerView) {
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://a.example/").ok());
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://b.example/").ok());
  host->close_view("tab-1");
  EXPECT_EQ(*toggle_split_view(app, "main", std::string("tab-1")), true);
  ASSERT_NE(host->find("tab-1"), nullptr);
  EXPECT_TRUE(host->find("tab-1")->visible);
  EXPECT_EQ(host->find("tab-1")->rect, (Rect{8, 88, 488, 604}));  // in its pane at once
  EXPECT_EQ(toggle_split_view(app, "main", std::string("tab-2")).message(),
            "choose a different tab for split view");
}

TEST_F(TabOpsTest, UnloadedTabsGetTheirViewWhenFirstShown) {
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://a.example/").ok());
  app.take_events();
  host->take_calls();
  const auto added = add_unloaded_tabs(
      app, "main", {"https://b.example/", "   ", "tovrelin//history", "https://c.example/"});
  ASSERT_EQ(added.size(), 4u);
  ASSERT_TRUE(added[0] && added[2] && added[3]);
  EXPECT_FALSE(added[1]);  // resolves to nothing
  EXPECT_EQ(added[0]->id, "tab-2");
  EXPECT_EQ(added[3]->id, "tab-4");
  // No view, no event, and the active tab stays the one it was.
  EXPECT_EQ(host->take_calls(), std::vector<std::string>{});
  EXPECT_EQ(tabs_changed_events(), 0);
  EXPECT_EQ(active_tab(), "tab-1");
  auto strip = tabs();
  ASSERT_EQ(strip.size(), 4u);
  EXPECT_EQ(strip[1].url, "https://b.example/");
  EXPECT_EQ(strip[1].title, "https://b.example/");
  EXPECT_FALSE(strip[1].active);
  EXPECT_FALSE(strip[1].loading);
  EXPECT_TRUE(strip[1].sleeping);
  EXPECT_FALSE(strip[2].sleeping);  // an internal page never has a view
  EXPECT_EQ(strip[2].title, "History");

  // Activated, the tab builds its view for its address.
  ASSERT_TRUE(activate_tab_in_window(app, "tab-2").ok());
  ASSERT_NE(host->find("tab-2"), nullptr);
  EXPECT_EQ(host->find("tab-2")->spec.url, "https://b.example/");
  EXPECT_TRUE(host->find("tab-2")->visible);
  EXPECT_FALSE(tabs()[1].sleeping);
  EXPECT_EQ(host->find("tab-4"), nullptr);

  // Shown beside the active tab in split view, it builds its view too.
  EXPECT_EQ(*toggle_split_view(app, "main", std::string("tab-4")), true);
  ASSERT_NE(host->find("tab-4"), nullptr);
  EXPECT_EQ(host->find("tab-4")->spec.url, "https://c.example/");
  EXPECT_TRUE(host->find("tab-4")->visible);
  EXPECT_FALSE(tabs()[3].sleeping);

  const auto gone = add_unloaded_tabs(app, "window-7", {"https://d.example/"});
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_FALSE(gone[0]);
}

TEST_F(TabOpsTest, OpenWindowRegistersAfterBuilding) {
  auto label = open_browser_window(app, default_window_request(WindowKind::Normal),
                                   {SessionTab{"https://a.example/"}});
  ASSERT_TRUE(label.ok());
  EXPECT_EQ(*label, "window-3");
  EXPECT_EQ(host->take_calls(),
            (std::vector<std::string>{"open_window window-3", "watch_window window-3",
                                      "focus_window window-3"}));
  // Opened from no window: the shell puts it beside the window the user was last in.
  EXPECT_EQ(host->opened_beside["window-3"], "");
  EXPECT_NE(state().window_manager.lock()->find_entry("window-3"), nullptr);
  EXPECT_EQ(take_window_start_tabs(state(), "window-3"),
            std::vector<SessionTab>{SessionTab{"https://a.example/"}});

  host->open_error = "no window configured";
  EXPECT_EQ(open_browser_window(app, default_window_request(WindowKind::Incognito), {}).message(),
            "no window configured");
  auto manager = state().window_manager.lock();
  EXPECT_EQ(manager->find_entry("window-4"), nullptr);
  EXPECT_NE(manager->find_session(SessionId{"private"}), nullptr);  // created session stays
  EXPECT_EQ(manager->window_counter, 4u);                           // number consumed
}

TEST_F(TabOpsTest, WindowListenerLaysOutAndForgets) {
  auto label = open_browser_window(app, default_window_request(WindowKind::Normal), {});
  ASSERT_TRUE(label.ok());
  ASSERT_TRUE(create_tab_in_window(app, *label, "https://a.example/").ok());
  host->windows[*label] = WindowMetrics{1.0, 500, 400};
  host->listeners[*label](BrowserWindowEvent::Resized);
  EXPECT_EQ(host->find("tab-1")->rect, (Rect{8, 8, 484, 384}));
  host->listeners[*label](BrowserWindowEvent::Destroyed);
  EXPECT_EQ(state().window_manager.lock()->find_entry(*label), nullptr);
  EXPECT_EQ(window_of_tab(state(), "tab-1").message(), "unknown tab id: tab-1");
}

CommandResult call(tov::testing::FakeApp& app, std::string name, Json args,
                   std::string window = "main") {
  CommandTable table;
  register_browser_commands(table);
  std::optional<CommandResult> answer;
  const bool found = dispatch(table, Call{app, name, std::move(args), false, {window, window}},
                              [&](CommandResult r) { answer = std::move(r); });
  if (!found) return make_error("not found");
  return std::move(*answer);
}

// The window is told whether a tab came to the front at the user's own move there, or on its
// own: a field of the chrome the user types in keeps the caret only from the latter.
TEST_F(TabOpsTest, ATabShownSaysWhetherTheUserMovedToIt) {
  for (const char* url : {"https://a.example/", "https://b.example/", "https://c.example/",
                          "https://d.example/"}) {
    ASSERT_TRUE(create_tab_in_window(app, "main", url).ok());
  }
  const auto shown = [&] {
    std::string last;
    for (const auto& c : host->take_calls()) {
      if (c.starts_with("focus_shown_tab")) last = c;
    }
    return last;
  };
  shown();
  ASSERT_TRUE(call(app, "activate_tab", {{"tabId", "tab-1"}}).ok());
  EXPECT_EQ(shown(), "focus_shown_tab main tab-1 by user");
  ASSERT_TRUE(close_tab_asking(app, "tab-1").ok());
  EXPECT_EQ(shown(), "focus_shown_tab main tab-4 by user");
  ASSERT_TRUE(call(app, "focus_tab", {{"tabId", "tab-2"}}).ok());
  EXPECT_EQ(shown(), "focus_shown_tab main tab-2 by user");
  // A page that closes itself, a tab that comes forward to ask before it closes.
  ASSERT_TRUE(close_tab_core(app, "tab-2").ok());
  EXPECT_EQ(shown(), "focus_shown_tab main tab-4");
  bring_asking_tab_forward(app, "tab-3");
  EXPECT_EQ(shown(), "focus_shown_tab main tab-3");
}

TEST_F(TabOpsTest, Commands) {
  auto created = call(app, "create_tab", {{"predecessorVisitId", 42}});
  ASSERT_TRUE(created.ok()) << created.message();
  EXPECT_EQ((*created)["id"], "tab-1");
  EXPECT_EQ((*created)["url"], "tovrelin//newtab");
  EXPECT_EQ(tabs()[0].predecessor_visit, 42u);
  EXPECT_EQ(tabs()[0].opened_by, std::nullopt);
  // A tab opened for a page's new-window request remembers the page.
  auto for_page = call(app, "create_tab", {{"url", "https://b.example/"}, {"openedBy", "tab-1"}});
  ASSERT_TRUE(for_page.ok()) << for_page.message();
  EXPECT_EQ(tabs()[1].opened_by, "tab-1");
  ASSERT_TRUE(close_tab_core(app, (*for_page)["id"].get<std::string>()).ok());

  auto listed = call(app, "get_tabs", Json::object());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), 1u);
  EXPECT_EQ(call(app, "get_tabs", Json::object(), "window-8")->dump(), "[]");

  EXPECT_EQ(call(app, "create_tab", {{"url", 5}}).message(),
            "invalid args `url` for command `create_tab`: invalid type: integer `5`, expected a "
            "string");
  EXPECT_EQ(call(app, "activate_tab", {{"tabId", "tab-9"}}).message(), "unknown tab id");
  EXPECT_EQ(call(app, "focus_tab", {{"tabId", "tab-9"}}).message(), "unknown tab id: tab-9");
  ASSERT_TRUE(call(app, "focus_tab", {{"tabId", "tab-1"}}).ok());
  EXPECT_EQ(host->calls.back(), "present_window main");

  EXPECT_EQ(*call(app, "set_chrome_height", {{"height", -5}}), Json(nullptr));
  EXPECT_EQ(state().windows.with([](auto& w) { return window_record(w, "main").chrome_height; }),
            0.0);
  EXPECT_FALSE(call(app, "set_panel_width", {{"height", 5}}).ok());

  EXPECT_EQ(*call(app, "toggle_split_view", Json::object()), Json(false));
  EXPECT_EQ(call(app, "toggle_split_view", {{"tabId", ""}}).message(),
            "split view requires a web page in the active tab");

  auto label = call(app, "create_private_window", Json::object());
  ASSERT_TRUE(label.ok());
  EXPECT_EQ(*label, Json("window-3"));
  auto info = call(app, "window_info", Json::object(), "window-3");
  EXPECT_EQ((*info)["kind"], "incognito");
  EXPECT_EQ((*info)["isPrivate"], true);

  {
    auto manager = state().window_manager.lock();
    WindowRequest popup = default_window_request(WindowKind::Popup);
    popup.chrome = ChromeStyle::Minimal;
    manager->add_entry(popup, *manager->reserve_window(popup));
  }
  EXPECT_EQ(call(app, "create_tab", Json::object(), "window-4").message(),
            "this window does not take new tabs");
  EXPECT_EQ(call(app, "get_open_tabs", Json::object())->size(), 1u);
}

// Whatever shows the active tab has the keyboard: its web view, or the interface for a tab
// that has none; the chrome hands it between itself and the page.
TEST_F(TabOpsTest, KeyboardFollowsWhatTheActiveTabShows) {
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://a.example/").ok());
  ASSERT_TRUE(create_tab_in_window(app, "main", "tovrelin//history").ok());
  host->take_calls();
  ASSERT_TRUE(activate_tab_in_window(app, "tab-1").ok());
  // What was typed after an address field's Return that switched to the tab goes with the
  // keyboard.
  EXPECT_EQ(host->take_calls(),
            (std::vector<std::string>{"hide_view tab-2", "show_view tab-1",
                                      "focus_shown_tab main tab-1", "keys_for_shown_page main -"}));
  // An internal page shows in the interface, which the host gives the keyboard to.
  ASSERT_TRUE(activate_tab_in_window(app, "tab-2").ok());
  EXPECT_EQ(host->take_calls(), (std::vector<std::string>{"hide_view tab-1",
                                                          "focus_shown_tab main tab-2",
                                                          "keys_for_shown_page main -"}));

  // The web page's own tab going to an internal page: its view goes, the keyboard to the
  // interface; a tab in the background leaves the keyboard where it is.
  ASSERT_TRUE(activate_tab_in_window(app, "tab-1").ok());
  host->take_calls();
  ASSERT_TRUE(navigate_tab_to(app, "tab-1", "tovrelin//settings").ok());
  EXPECT_EQ(host->take_calls(),
            (std::vector<std::string>{"close_view tab-1", "focus_interface main",
                                      "keys_for_shown_page main -"}));
  ASSERT_TRUE(create_tab_in_window(app, "main", "https://b.example/").ok());
  host->take_calls();
  ASSERT_TRUE(navigate_tab_to(app, "tab-2", "tovrelin//downloads").ok());
  EXPECT_EQ(host->take_calls(), std::vector<std::string>{});

  struct Case {
    const char* active;
    Json args;
    std::vector<std::string> calls;
    const char* error;
  } cases[] = {
      {"tab-3",
       {{"target", "page"}, {"field", "find"}},
       {"note_field_caret main no", "keyboard_back_to_page main find tab-3"},
       nullptr},
      {"tab-3", {{"target", "interface"}}, {"focus_interface main"}, nullptr},
      {"tab-1",
       {{"target", "page"}, {"field", "address"}},
       {"note_field_caret main no", "keyboard_back_to_page main address"},
       nullptr},
      {"tab-1", {{"target", "interface"}}, {"focus_interface main"}, nullptr},
      // Keys held for a field go to it once it has the caret, never before: the field says which
      // it is, as keys held for another field are not its.
      {"tab-3",
       {{"target", "field"}, {"field", "address"}},
       {"focus_interface main", "field_took_caret main address"},
       nullptr},
      {"tab-3",
       {{"target", "field"}, {"field", "find"}},
       {"focus_interface main", "field_took_caret main find"},
       nullptr},
      {"tab-3",
       {{"target", "field"}, {"field", "tab-search"}},
       {"focus_interface main", "field_took_caret main tab-search"},
       nullptr},
      {"tab-3",
       {{"target", "field"}, {"field", "returned"}},
       {"focus_interface main", "field_took_caret main returned"},
       nullptr},
      {"tab-3",
       {{"target", "field"}, {"field", "bookmarks"}},
       {},
       "invalid args `field` for command `set_keyboard_focus`: no such field: bookmarks"},
      {"tab-3",
       {{"target", "page"}},
       {},
       "invalid args `field` for command `set_keyboard_focus`: command set_keyboard_focus missing "
       "required key field"},
      // Where the caret is in the chrome decides whether a tab shown later takes the keyboard.
      {"tab-3", {{"target", "caret"}}, {"note_field_caret main yes"}, nullptr},
      {"tab-3", {{"target", "no-caret"}}, {"note_field_caret main no"}, nullptr},
      // A click that opens a field holds the keys; an action that opens none lets them go.
      {"tab-3", {{"target", "opening"}}, {"hold_keys_for_field main"}, nullptr},
      {"tab-3", {{"target", "none"}}, {"release_keys_without_field main"}, nullptr},
      // The address field lost the caret within the chrome: a Return is not its.
      {"tab-3", {{"target", "left"}}, {"address_field_left main"}, nullptr},
      {"tab-3", {{"target", "no-page"}}, {"keys_for_shown_page main -"}, nullptr},
      {"tab-3", {{"target", "chrome"}}, {}, "unknown focus target: chrome"},
      {"tab-3",
       Json::object(),
       {},
       "invalid args `target` for command `set_keyboard_focus`: command set_keyboard_focus missing "
       "required key target"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(activate_tab_in_window(app, c.active).ok());
    host->take_calls();
    auto answer = call(app, "set_keyboard_focus", c.args);
    if (c.error) {
      EXPECT_EQ(answer.message(), c.error);
    } else {
      ASSERT_TRUE(answer.ok()) << answer.message();
      EXPECT_EQ(*answer, Json(nullptr));
    }
    EXPECT_EQ(host->take_calls(), c.calls) << c.args.dump();
  }

  // A web page loading in the active tab: the keys typed after the address field's Return wait
  // for its view's page, named before the load begins.
  ASSERT_TRUE(activate_tab_in_window(app, "tab-1").ok());
  host->take_calls();
  ASSERT_TRUE(navigate_tab_to(app, "tab-1", "https://c.example/").ok());
  const auto calls = host->take_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "keys_for_shown_page main tab-1");
}

TEST(ReplaceAll, LeftToRightWithoutOverlaps) {
  EXPECT_EQ(replace_all("a __TOKEN__ b __TOKEN__", "__TOKEN__", "\"t\""), "a \"t\" b \"t\"");
  EXPECT_EQ(replace_all("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(replace_all("aaa", "aa", "aab"), "aaba");
  EXPECT_EQ(replace_all("none", "x", "y"), "none");
  EXPECT_EQ(replace_all("x", "", "y"), "x");
}

}  // namespace
}  // namespace tov::browser
