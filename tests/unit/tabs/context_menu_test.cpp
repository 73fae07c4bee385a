// The tab and page context menus as data, what they are shown for, and what a chosen item does.

#include "browser/menus/context_menus.h"

#include "base/utf8.h"
#include "browser/commands/menu_actions.h"
#include "fake_menu_host.h"
#include "tab_fixture.h"

namespace tov::browser::testing {
namespace {

// A separator is told by its empty id and written as "-", so one flat list checks both the wording
// and where the dividers stand.
std::vector<std::string> labels_of(const std::vector<MenuItem>& items) {
  std::vector<std::string> labels;
  for (const auto& item : items) labels.push_back(item.id.empty() ? "-" : item.label);
  return labels;
}

using Labels = std::vector<std::string>;

TEST(TabMenuItems, FollowTheTabAndItsWindow) {
  // Default facts describe a lone, ungrouped tab: with no neighbours there is nothing to close
  // beside it, so both close-several items are left out.
  EXPECT_EQ(labels_of(tab_menu_items({})),
            (Labels{"Duplicate", "Pin tab", "Mute site", "New tab group", "-",
                    "Move tab to new window", "-", "Close tab"}));
  // Tabs to the right are a fact of their own, so setting this one alone adds "Close other tabs"
  // and nothing more.
  TabMenuFacts last_of_several;
  last_of_several.several_tabs = true;
  EXPECT_EQ(labels_of(tab_menu_items(last_of_several)),
            (Labels{"Duplicate", "Pin tab", "Mute site", "New tab group", "-", "Close other tabs",
                    "Move tab to new window", "-", "Close tab"}));
  // Filled by position with all seven flags true; a flag added later at the end would keep its
  // default here and have to be set by hand.
  TabMenuFacts first_in_collapsed{true, true, true, true, true, true, true};
  EXPECT_EQ(labels_of(tab_menu_items(first_in_collapsed)),
            (Labels{"Duplicate", "Unpin tab", "Unmute site", "Remove from group", "-",
                    "Expand group", "Close other tabs", "Close tabs to the right",
                    "Move tab to new window", "Move tab to next window", "-", "Close tab"}));
  // Grouped but not collapsed. Index 4 is the first separator, so the group toggle sits at 5,
  // while 3 holds the removal item in place of "New tab group". Whole items are compared here,
  // which pins the ids as well as the labels.
  TabMenuFacts expanded;
  expanded.grouped = true;
  const auto items = tab_menu_items(expanded);
  EXPECT_EQ(items[3], (MenuItem{"ctx-tab-remove-group", "Remove from group"}));
  EXPECT_EQ(items[5], (MenuItem{"ctx-tab-toggle-group", "Collapse group"}));
}

TEST(PageMenuItems, LinkSelectionAndPageItemsInOrder) {
  // Ten entries, two of them separators. They end every page menu in this test, and link and
  // selection entries go in front of them.
  const Labels page{"Back",          "Forward",           "Reload", "-",      "View page source",
                    "Save page as…", "Copy page address", "-",      "Print…", "Open DevTools"};
  EXPECT_EQ(labels_of(page_menu_items({"main", "tab-1", std::nullopt, std::nullopt})), page);

  Labels both{"Open link in new tab",
              "Open link in new window",
              "Copy link address",
              "-",
              "Copy",
              "Search for “ example.com ”",
              "Open “ example.com ” in a new tab",
              "-"};
  both.insert(both.end(), page.begin(), page.end());
  // The spaces around the selection stay in the labels, yet the text still counts as an address
  // and gets its open item at index 6.
  const auto items = page_menu_items({"main", "tab-1", "https://a.example/", " example.com "});
  EXPECT_EQ(labels_of(items), both);
  EXPECT_EQ(items[0].id, "ctx-open-link-tab");
  EXPECT_EQ(items[5].id, "ctx-search");
  EXPECT_EQ(items[6].id, "ctx-open-selection");

  // A selection that is no address offers no open item.
  EXPECT_EQ(page_menu_items({"main", "tab-1", std::nullopt, "two words"}).size(), page.size() + 3);
}

// Lengths are counted in characters, not bytes. The text before the selection, opening quotation
// mark included, takes 12, so 35 more and the closing mark make exactly 48, the longest label left
// whole.
TEST(MenuLabels, ShortenedPastFortyEightCharacters) {
  const std::string thirty_five(35, 'x');
  EXPECT_EQ(shorten_menu_label("Search for “" + thirty_five + "”"),
            "Search for “" + thirty_five + "”");  // 48 characters: whole
  // One character more gives 49, which is cut to its first 45 (12 + é + 32 y) plus "…”", 47 in
  // all. The two-byte é would shift the cut if bytes were counted.
  const std::string thirty_six = "é" + std::string(35, 'y');
  const std::string shortened = shorten_menu_label("Search for “" + thirty_six + "”");
  EXPECT_EQ(shortened, "Search for “é" + std::string(32, 'y') + "…”");
  EXPECT_EQ(utf8_length(shortened), 47u);
  // The open label loses its tail and still ends with the closing quotation mark.
  EXPECT_EQ(shorten_menu_label("Open “" + std::string(40, 'z') + "” in a new tab"),
            "Open “" + std::string(39, 'z') + "…”");
}

// One selected text and whether the menu should offer to open it as an address.
struct AddressCase {
  const char* text;
  bool address;
};

class SelectionAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SelectionAddressTest, Reads) {
  // The text is streamed into the failure message because the generated test names carry only a
  // number.
  EXPECT_EQ(selection_looks_like_address(GetParam().text), GetParam().address) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Selections, SelectionAddressTest,
    ::testing::Values(AddressCase{"example.com", true}, AddressCase{"sub.example.org/a.b?c", true},
                      AddressCase{"http://", true}, AddressCase{"https://x y", false},
                      AddressCase{"https://anything", true},
                      AddressCase{"HTTP://EXAMPLE.COM", false}, AddressCase{"example.c0m", false},
                      AddressCase{"example.c", false}, AddressCase{"1.2.3.4", false},
                      AddressCase{"localhost", false}, AddressCase{".com", false},
                      AddressCase{"-a.com", false}, AddressCase{"a-.com", false},
                      AddressCase{"a..com", false}, AddressCase{"a\u00a0b.com", false},
                      AddressCase{"a.com#x.y", true}, AddressCase{"", false}));

class ContextMenuTest : public TabTest {
 protected:
  // The app is given the same shared host the fixture keeps, so a test can read what the menu code
  // sent to it and set its refusals. The base fixture is set up first.
  void SetUp() override {
    TabTest::SetUp();
    app.manage<MenuHost>(menus);
  }
  // Answers the new window's label, which the other helpers take as their window argument.
  std::string open_window(WindowKind kind) {
    return open_browser_window(app, default_window_request(kind), {}).value();
  }
  // The lambda returns by value, so the test holds its own copy of the target and a later menu
  // event can't change it.
  std::optional<PageMenuRequest> menu_target() {
    return state().menu_target.with([](auto& target) { return target; });
  }
  // Runs a menu event with standard error captured; answers what was written.
  std::string choose(const std::string& id) {
    ::testing::internal::CaptureStderr();
    // The event carries only the item's id; the tab, link and selection come from the menu shown
    // last, so a menu has to be shown before each choice. An empty answer means only that no
    // failure was written, which is also the case when nothing was done, so the tests check the
    // effect too.
    on_menu_event(app, id);
    return ::testing::internal::GetCapturedStderr();
  }
  // Unlike show_tab_menu this gives no status back: a failure to show the menu is a line on
  // standard error.
  void show_page_menu_for(const std::string& tab, std::optional<std::string> link,
                          std::optional<std::string> text, const std::string& window = "main") {
    show_page_menu(app, {window, tab, std::move(link), std::move(text)});
  }

  // GoogleTest builds a new fixture for each test, so the records start empty every time.
  std::shared_ptr<FakeMenuHost> menus = std::make_shared<FakeMenuHost>();
};

TEST_F(ContextMenuTest, TabMenuIsShownInTheCallingWindowAndOnlyForItsTabs) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/"});
  const std::string hidden = open_window(WindowKind::Incognito);
  open_tab("https://p.example/", hidden);

  ASSERT_EQ(*call("show_tab_menu", {{"tabId", ids[0]}}), Json(nullptr));
  // Stops the test here if no menu was recorded, since the next line indexes the first one.
  ASSERT_EQ(menus->shown.size(), 1u);
  EXPECT_EQ(menus->shown[0].window, "main");
  // A private window is no next window for an ordinary one.
  EXPECT_EQ(labels_of(menus->shown[0].items),
            (Labels{"Duplicate", "Pin tab", "Mute site", "New tab group", "-", "Close other tabs",
                    "Close tabs to the right", "Move tab to new window", "-", "Close tab"}));
  const auto target = menu_target();
  ASSERT_TRUE(target);
  EXPECT_EQ(target->window_label, "main");
  EXPECT_EQ(target->tab_id, ids[0]);
  EXPECT_FALSE(target->link || target->selection);

  // The tab exists, but in the main window. Asked from another window it gets the same answer as
  // an id that doesn't exist.
  EXPECT_EQ(call("show_tab_menu", {{"tabId", ids[0]}}, hidden).message(),
            "unknown tab id: " + ids[0]);
  EXPECT_EQ(show_tab_menu(app, "window-77", "tab-1").message(), "unknown tab id: tab-1");
  // From here on the host refuses to pop up menus, and its message has to reach the caller
  // unchanged.
  menus->popup_error = "no display";
  EXPECT_EQ(show_tab_menu(app, "main", ids[1]).message(), "no display");
}

TEST_F(ContextMenuTest, NextWindowIsTheFirstOtherOfTheSameKind) {
  const std::string tab = open_tab("https://a.example/");
  open_window(WindowKind::Incognito);
  // The only other window is incognito, so an ordinary one has no next window yet.
  EXPECT_EQ(next_window_for(state(), "main"), std::nullopt);
  const std::string second = open_window(WindowKind::Normal);
  const std::string third = open_window(WindowKind::Normal);
  EXPECT_EQ(next_window_for(state(), "main"), second);
  // The search starts from the first window and not behind the asking one, so the third window
  // gets "main" and not the second.
  EXPECT_EQ(next_window_for(state(), third), "main");
  EXPECT_EQ(next_window_for(state(), "window-77"), std::nullopt);

  ASSERT_TRUE(show_tab_menu(app, "main", tab).ok());
  // The tab is alone in its window, so "Close other tabs" is missing and the item stands at index
  // 6, right after "Move tab to new window".
  EXPECT_EQ(menus->shown.back().items[6].label, "Move tab to next window");
  EXPECT_EQ(choose("ctx-tab-move-window"), "");
  ASSERT_EQ(tabs(second).size(), 1u);
  EXPECT_EQ(tabs(second)[0].url, "https://a.example/");
  // The window that lost its only tab stays open with a new tab page.
  EXPECT_EQ(tabs("main")[0].url, "tovrelin//newtab");
}

TEST_F(ContextMenuTest, TabItemsRunTheirBodyOnceAndReportFailures) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/"});
  ASSERT_TRUE(show_tab_menu(app, "main", ids[1]).ok());
  EXPECT_EQ(choose("ctx-tab-pin"), "");
  EXPECT_TRUE(tab(ids[1]).pinned);
  // Pinning also moved the tab to the front of the strip.
  EXPECT_EQ(tab_ids()[0], ids[1]);
  // The target was taken: the same item again does nothing.
  EXPECT_EQ(choose("ctx-tab-unpin"), "");
  // Had the first choice left the target in place, the unpin item would have cleared this flag.
  EXPECT_TRUE(tab(ids[1]).pinned);

  ASSERT_TRUE(show_tab_menu(app, "main", ids[0]).ok());
  EXPECT_EQ(choose("ctx-tab-new-group"), "");
  EXPECT_EQ(tab(ids[0]).group_id, "group-" + ids[0]);
  // Each choice uses up the target, so the menu is shown again before the next item.
  ASSERT_TRUE(show_tab_menu(app, "main", ids[0]).ok());
  EXPECT_EQ(choose("ctx-tab-mute"), "");
  EXPECT_TRUE(tab(ids[0]).muted);
  EXPECT_FALSE(tab(ids[1]).muted);

  // The tab closed while its menu was open: the body's own failure, on one line.
  ASSERT_TRUE(show_tab_menu(app, "main", ids[0]).ok());
  ASSERT_TRUE(call("close_tab", {{"tabId", ids[0]}}).ok());
  // The tab is looked up when the item is chosen, not when the menu is shown, so the failure comes
  // only now.
  EXPECT_EQ(choose("ctx-tab-duplicate"),
            "tovrelin: tab menu `ctx-tab-duplicate` failed: unknown tab id: " + ids[0] + "\n");
  EXPECT_EQ(tab_ids(), std::vector<std::string>{ids[1]});
}

TEST_F(ContextMenuTest, PageItemsCopyOpenAndHandShortcutsOn) {
  const std::string page = open_tab("https://page.example/article");
  show_page_menu_for(page, "https://link.example/x", "some words");
  ASSERT_EQ(menus->shown.size(), 1u);
  // Four link entries, three for a selection that is no address and the ten page entries: 4 + 3 +
  // 10 = 17.
  EXPECT_EQ(menus->shown[0].items.size(), 17u);
  EXPECT_EQ(choose("ctx-copy-link"), "");
  EXPECT_EQ(menus->clipboard, std::vector<std::string>{"https://link.example/x"});

  show_page_menu_for(page, std::nullopt, "some words");
  EXPECT_EQ(choose("ctx-copy"), "");
  show_page_menu_for(page, std::nullopt, std::nullopt);
  EXPECT_EQ(choose("ctx-copy-page-url"), "");
  EXPECT_EQ(menus->clipboard, (std::vector<std::string>{"https://link.example/x", "some words",
                                                        "https://page.example/article"}));

  show_page_menu_for(page, std::nullopt, std::nullopt);
  // Drops the events of opening the tab, so that the count below covers the reload alone.
  app.take_events();
  EXPECT_EQ(choose("ctx-reload"), "");
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  // Reload isn't carried out by the menu code: the window's interface is told to run its own
  // shortcut.
  EXPECT_EQ(events[0].event, "shortcut");
  EXPECT_EQ(events[0].payload, Json("reload"));

  show_page_menu_for(page, "https://link.example/x", std::nullopt);
  EXPECT_EQ(choose("ctx-open-link-tab"), "");
  EXPECT_EQ(tabs().back().url, "https://link.example/x");
  EXPECT_TRUE(tabs().back().active);

  show_page_menu_for(page, std::nullopt, "cats & dogs");
  EXPECT_EQ(choose("ctx-search"), "");
  // The space and the ampersand are percent-encoded; a bare & would end the query after "cats".
  EXPECT_EQ(tabs().back().url, "https://www.google.com/search?q=cats%20%26%20dogs");

  show_page_menu_for(page, std::nullopt, "  example.org/path ");
  EXPECT_EQ(choose("ctx-open-selection"), "");
  EXPECT_EQ(tabs().back().url, "https://example.org/path");
}

TEST_F(ContextMenuTest, PageItemsNeverActOnAnotherTab) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/"});
  show_page_menu_for(ids[0], std::nullopt, std::nullopt);
  ASSERT_TRUE(call("close_tab", {{"tabId", ids[0]}}).ok());
  app.take_events();
  // The reload event names no tab, so the interface couldn't tell that the menu's tab is gone. The
  // tab has to be checked before the event is sent, or the remaining tab could be reloaded
  // instead.
  EXPECT_EQ(choose("ctx-reload"),
            "tovrelin: page menu `ctx-reload` failed: unknown tab id: " + ids[0] + "\n");
  EXPECT_TRUE(app.take_events().empty());
  show_page_menu_for(ids[0], std::nullopt, std::nullopt);
  choose("ctx-copy-page-url");
  // With its tab gone the copy item writes nothing, rather than the address of the tab that is
  // left.
  EXPECT_TRUE(menus->clipboard.empty());
  // A stray event with no menu shown does nothing.
  EXPECT_EQ(choose("ctx-reload"), "");
  EXPECT_TRUE(app.take_events().empty());
}

// A menu wears the theme its window's interface last told, known before the menu is asked for;
// until the interface has told one, the theme that interface starts with.
TEST_F(ContextMenuTest, MenusWearTheThemeTheirWindowsInterfaceLastTold) {
  const std::string tab = open_tab("https://a.example/");
  const std::string hidden = open_window(WindowKind::Incognito);
  const std::string hidden_tab = open_tab("https://p.example/", hidden);
  // Reads the newest record, so it is right only while the host accepts menus; after a refusal it
  // would answer the theme of an earlier one.
  auto shown_theme = [&](const std::string& window, const std::string& on) {
    show_page_menu_for(on, std::nullopt, std::nullopt, window);
    return menus->shown.back().theme;
  };
  // Nothing has been told yet: an ordinary window starts light and an incognito one dark.
  EXPECT_EQ(shown_theme("main", tab), MenuTheme::Light);
  EXPECT_EQ(shown_theme(hidden, hidden_tab), MenuTheme::Dark);

  ASSERT_TRUE(call("set_window_theme", {{"theme", "dark"}}).ok());
  EXPECT_EQ(shown_theme("main", tab), MenuTheme::Dark);
  // Tab menus take the told theme as well, not just page menus.
  ASSERT_TRUE(show_tab_menu(app, "main", tab).ok());
  EXPECT_EQ(menus->shown.back().theme, MenuTheme::Dark);
  EXPECT_EQ(shown_theme(hidden, hidden_tab), MenuTheme::Dark);
  ASSERT_TRUE(call("set_window_theme", {{"theme", "light"}}).ok());
  EXPECT_EQ(shown_theme("main", tab), MenuTheme::Light);

  // Only the window's own interface tells its theme, and only a theme there is.
  CommandTable table;
  register_browser_commands(table);
  // Empty until the callback runs, so the assertion below tells a command that never answered from
  // one that was refused.
  std::optional<CommandResult> from_page;
  // Dispatched by hand to set the caller: the call comes from the tab's page inside the main
  // window, not from the window's interface.
  dispatch(table, Call{app, "set_window_theme", {{"theme", "dark"}}, false, {"main", tab}},
           [&](CommandResult r) { from_page = std::move(r); });
  ASSERT_TRUE(from_page && !from_page->ok());
  EXPECT_EQ(from_page->message(), kWindowThemeRefusal);
  EXPECT_EQ(call("set_window_theme", {{"theme", "sepia"}}).message(), "unknown theme `sepia`");
  // Neither the refused call nor the unknown name has replaced the light theme told before.
  EXPECT_EQ(shown_theme("main", tab), MenuTheme::Light);
}

TEST_F(ContextMenuTest, LinkInANewWindowKeepsTheWindowsPrivacy) {
  const std::string hidden = open_window(WindowKind::Incognito);
  const std::string tab = open_tab("https://p.example/", hidden);
  show_page_menu_for(tab, "https://link.example/", std::nullopt, hidden);
  EXPECT_EQ(choose("ctx-open-link-window"), "");
  // A window just opened is the last entry; it is copied out so that it can be read after the
  // access ends.
  const WindowEntry opened =
      state().window_manager.with([](WindowManager& m) { return m.entries.back(); });
  EXPECT_NE(opened.label, hidden);
  EXPECT_EQ(opened.kind, WindowKind::Incognito);
  EXPECT_EQ(opened.session.value, "private");
  // The link waits as the new window's single start tab, with every field but the address at its
  // default.
  StartTab start;
  start.url = "https://link.example/";
  EXPECT_EQ(take_window_start_tabs(state(), opened.label), std::vector<StartTab>{start});
}

TEST_F(ContextMenuTest, PageMenuFailuresAreLines) {
  ::testing::internal::CaptureStderr();
  show_page_menu_for("tab-1", std::nullopt, std::nullopt, "window-77");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tovrelin: could not show a context menu: no window labelled `window-77`\n");
  // A menu that couldn't be shown leaves no target behind for a later event to act on.
  EXPECT_FALSE(menu_target().has_value());

  show_page_menu_for("tab-9", std::nullopt, std::nullopt, "window-77");
  // With no window entries left, placing a new window has to fail.
  state().window_manager.with([](WindowManager& m) { m.entries.clear(); });
  // The view host now knows the window, so the menu is shown and its target kept; the failure
  // moves from showing the menu to choosing the item.
  views->windows["window-77"] = {};
  show_page_menu_for("tab-9", "https://l.example/", std::nullopt, "window-77");
  EXPECT_EQ(choose("ctx-open-link-window"),
            "tovrelin: could not place a window for a link: NotInitialised\n");
}

}  // namespace
}  // namespace tov::browser::testing
