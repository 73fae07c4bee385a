/*
 * Builds tabs and browser state by hand and compares the JSON made from them with literal text.
 * Most checks match whole strings, so key order, null fields and number format are pinned along
 * with the values. The last two tests also fill the window manager and the window records inside
 * locked blocks, then pass the whole state to the function under test once those locks are
 * released.
 */
#include "browser/model/tab_json.h"

#include <gtest/gtest.h>

namespace tov::browser {
namespace {

// The id doubles as label and the url as title, so expected strings repeat them. Flags, favicon
// and group stay at their defaults, and a test sets just the fields it is about.
Tab web_tab(std::string id, std::string url) {
  Tab tab;
  tab.id = id;
  tab.label = id;
  tab.title = url;
  tab.url = url;
  tab.target = WebTarget{url};
  tab.entries = {tab.target};
  return tab;
}

TEST(TabJson, GoldenBytesOfAPlainTab) {
  Tab tab = web_tab("tab-1", "https://example.com/");
  tab.active = true;
  tab.loading = true;
  // Unset favicon and group fields appear as null rather than being left out, and the tab's
  // entries are not part of the output.
  EXPECT_EQ(tabs_to_json({tab}),
            R"([{"id":"tab-1","label":"tab-1","title":"https://example.com/",)"
            R"("url":"https://example.com/","active":true,"loading":true,)"
            R"("target":{"kind":"web","url":"https://example.com/"},"favicon":null,"pdf":false,)"
            R"("pinned":false,"audio":false,"muted":false,"autofill":[],"group_id":null,)"
            R"("group_name":null,"group_color":null,"group_collapsed":false}])");
}

TEST(TabJson, EmptyWindowIsAnEmptyArray) {
  EXPECT_EQ(tabs_to_json({}), "[]");
}

TEST(TabJson, TargetsKeepTheirKeyOrder) {
  // Enum values come out as one lowercase word: ServerError becomes "servererror", with no
  // separator.
  EXPECT_EQ(compact_text(target_to_json(FailedTarget{"https://x/", LoadFailure::ServerError})),
            R"({"kind":"failed","url":"https://x/","reason":"servererror"})");
  EXPECT_EQ(compact_text(target_to_json(InternalTarget{InternalRoute::History})),
            R"({"kind":"internal","route":"history"})");
  EXPECT_EQ(compact_text(target_to_json(NotFoundTarget{"nowhere"})),
            R"({"kind":"notfound","route":"nowhere"})");
}

TEST(TabJson, GroupsFaviconAndAutofillFields) {
  Tab tab = web_tab("tab-7", "https://a/");
  tab.favicon = "data:x";
  tab.group_id = "g1";
  tab.group_name = "Work";
  tab.group_color = "blue";
  tab.group_collapsed = true;
  tab.pinned = tab.audio = tab.muted = true;
  // The outer braces are the list, the inner ones a single field in the order kind, type, name.
  tab.autofill = {{"login", "email", "user"}};
  const std::string text = compact_text(tab_to_json(tab));
  EXPECT_NE(text.find(R"("favicon":"data:x","pdf":false,"pinned":true,"audio":true,"muted":true,)"
                      R"("autofill":[{"kind":"login","type":"email","name":"user"}],)"
                      R"("group_id":"g1","group_name":"Work","group_color":"blue",)"
                      R"("group_collapsed":true})"),
            std::string::npos)
      << text;
}

TEST(TabJson, EscapesOnlyWhatJsonRequires) {
  Tab tab = web_tab("tab-2", "https://a/");
  tab.title = "say \"hi\" \\ \t \x01 \x1f / caf\xc3\xa9 \b\f\n\r";
  const std::string text = compact_text(tab_to_json(tab));
  EXPECT_NE(text.find(R"("title":"say \"hi\" \\ \t \u0001 \u001f / café \b\f\n\r")"),
            std::string::npos)
      << text;
}

TEST(TabJson, InvalidUtf8IsReplacedNotFatal) {
  Tab tab = web_tab("tab-3", "https://a/");
  tab.title = "bad \xff byte";
  // The byte ff can't occur in UTF-8; it becomes U+FFFD, the bytes ef bf bd, and the text around
  // it survives. The space after each hex escape also ends it, since a following "b" would be read
  // as another hex digit.
  EXPECT_NE(tabs_to_json({tab}).find("bad \xef\xbf\xbd byte"), std::string::npos);
}

TEST(OpenTabs, PrivateAndWindowIndex) {
  BrowserState state;
  {
    auto manager = state.window_manager.lock();
    manager->register_main_window("/data");
    WindowRequest request{ProfileId{"default"}, std::nullopt, std::nullopt, ChromeStyle::Full,
                          WindowKind::Incognito};
    auto reservation = manager->reserve_window(request);
    // Stops the test here on failure, before the reservation is dereferenced below.
    ASSERT_TRUE(reservation.ok());
    manager->add_entry(request, *reservation);
    WindowRequest popup{ProfileId{"default"}, std::nullopt, std::nullopt, ChromeStyle::Minimal,
                        WindowKind::Popup};
    auto popup_reservation = manager->reserve_window(popup);
    manager->add_entry(popup, *popup_reservation);
  }
  {
    auto windows = state.windows.lock();
    // Records are numbered in the order they are first asked for, not by name: main 0, window-9 1,
    // window-3 2, window-4 3.
    window_record(*windows, "main").tabs = {web_tab("tab-1", "https://a/"),
                                            web_tab("tab-2", "https://b/")};
    window_record(*windows, "window-9");  // a record without tabs still counts
    // The ids are written out, so they depend on the reservations above: the incognito window came
    // first and is window-3, the popup is window-4. Both are expected as private.
    window_record(*windows, "window-3").tabs = {web_tab("tab-3", "https://c/")};
    window_record(*windows, "window-4").tabs = {web_tab("tab-4", "https://d/")};
  }
  const std::string text = compact_text(open_tabs_json(state));
  EXPECT_EQ(text,
            R"([{"id":"tab-1","window":"main","windowIsPrivate":false,"title":"https://a/",)"
            R"("url":"https://a/","active":false,"pinned":false,"audio":false,"muted":false,)"
            R"("windowIndex":0},)"
            R"({"id":"tab-2","window":"main","windowIsPrivate":false,"title":"https://b/",)"
            R"("url":"https://b/","active":false,"pinned":false,"audio":false,"muted":false,)"
            R"("windowIndex":0},)"
            R"({"id":"tab-3","window":"window-3","windowIsPrivate":true,"title":"https://c/",)"
            R"("url":"https://c/","active":false,"pinned":false,"audio":false,"muted":false,)"
            R"("windowIndex":2},)"
            R"({"id":"tab-4","window":"window-4","windowIsPrivate":true,"title":"https://d/",)"
            R"("url":"https://d/","active":false,"pinned":false,"audio":false,"muted":false,)"
            R"("windowIndex":3}])");
}

TEST(WindowInfo, RegisteredPrivateAndUnknownWindows) {
  BrowserState state;
  {
    auto manager = state.window_manager.lock();
    manager->register_main_window("/data");
    WindowRequest request{ProfileId{"default"}, std::nullopt, std::nullopt, ChromeStyle::Full,
                          WindowKind::Incognito};
    manager->add_entry(request, *manager->reserve_window(request));
  }
  EXPECT_EQ(compact_text(window_info_json(state, "main")),
            R"({"kind":"main","chrome":"full","isPrivate":false,"platform":"linux"})");
  EXPECT_EQ(compact_text(window_info_json(state, "window-3")),
            R"({"kind":"incognito","chrome":"full","isPrivate":true,"platform":"linux"})");
  // No window was registered as "setup", so the answer falls back to a normal, full, non-private
  // window instead of failing.
  EXPECT_EQ(compact_text(window_info_json(state, "setup")),
            R"({"kind":"normal","chrome":"full","isPrivate":false,"platform":"linux"})");
}

}  // namespace
}  // namespace tov::browser
