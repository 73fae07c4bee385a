// Tabs in real windows: web views of pages served from 127.0.0.2, activation, layout, split view
// and the web data of ordinary and private windows.

#include <filesystem>

#include "browser_fixture.h"
#include "local_http_server.h"

namespace tov::testing {
namespace {

namespace fs = std::filesystem;

// Drives a running browser through the commands of its own interface and checks the outcome from
// outside it: in GTK widgets, in the pages themselves and in the files of the profile. Pages come
// from the test's HTTP server, and their titles tell what has loaded and which cookies came with
// the request. Commands, layout, page loads and disk writes finish at different times, so a test
// polls for a step's result before it builds on it. Expected positions are worked out anew from
// the window's current size and measures, not written down as pixels.
class BrowserTabsTest : public BrowserFixture {
 protected:
  // The same folder SetUp gives the shell as `interface_data_dir`, so the interface's own files
  // are found here beside the profile's.
  fs::path profile_folder() const { return fs::path(profile_dir) / "profiles" / "default"; }

  // False also for a tab whose view does not exist, since `tab_view` answers null then. It reads
  // the widget's own flag, so it tells nothing of whether something else covers the view.
  bool visible(const std::string& label) {
    WebKitWebView* view = tab_view(label);
    return view && gtk_widget_get_visible(GTK_WIDGET(view));
  }
  browser::Rect allocation(const std::string& label) {
    // Overlay children sit in windows of their own: place them relative to the toplevel.
    GtkAllocation a{};
    // What a missing view answers: -1, -1 with no width or height. Loops may therefore poll a tab
    // before its view is built.
    int x = -1, y = -1;
    if (WebKitWebView* view = tab_view(label)) {
      gtk_widget_get_allocation(GTK_WIDGET(view), &a);
      gtk_widget_translate_coordinates(GTK_WIDGET(view), gtk_widget_get_toplevel(GTK_WIDGET(view)),
                                       0, 0, &x, &y);
    }
    return {double(x), double(y), double(a.width), double(a.height)};
  }
  // The content rectangle the window's size and measures call for, in whole pixels.
  browser::Rect expected_rect(const std::string& window) {
    // The shell's size is in logical pixels, while the metrics take physical ones: 1400 wide at a
    // scale of 2 goes in as 2800. The window must exist, as the size is used unchecked.
    auto size = shell->inner_size(window);
    browser::WindowMetrics metrics{size->scale_factor, size->width * size->scale_factor,
                                   size->height * size->scale_factor};
    // Read at each call, so a loop that polls this rectangle also picks up a chrome height set a
    // moment before.
    auto measures = state().windows.with(
        [&](auto& w) { return browser::measures_of(browser::window_record(w, window)); });
    browser::Rect r = browser::content_rect(metrics, measures);
    // GTK allocates whole pixels, so the fractions are cut off to let the tests compare with ==.
    // Each number is cut separately: x 8.5 and width 100.5 become 8 and 100.
    return {double(int(r.x)), double(int(r.y)), double(int(r.width)), double(int(r.height))};
  }
  // Whether any file under `folder` holds `text`.
  static bool folder_mentions(const fs::path& folder, const std::string& text) {
    // With an error code, a folder that cannot be opened gives an empty walk, and so the answer
    // false, instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
      // The browser is still running and may remove a file between its listing and this check; the
      // error code makes that a file to skip. The search covers raw bytes of the contents, not
      // file names.
      if (entry.is_regular_file(ec) && file_text(entry.path()).find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  // Built before SetUp runs and destroyed after TearDown, so pages can be served during the whole
  // life of the browser.
  LocalHttpServer server;
};

TEST_F(BrowserTabsTest, TabsOpenSwitchAndFollowTheWindowSize) {
  // Listening starts before the first tab opens, so that no change is missed. The list hangs on
  // `window` because later scripts read it back.
  ASSERT_TRUE(js("main",
                 "window.__strips = []; await window.__TOVRELIN__.listen('tabs-changed', "
                 "(e) => window.__strips.push(e.payload), 'window'); return 1;"));
  const std::string first = open_tab("main", server.url("/page/first"));
  // Pins the first id given out: a set-up step that opened a tab of its own would show here.
  ASSERT_EQ(first, "tab-1");
  ASSERT_TRUE(wait_for_title(first, "first"));
  const std::string second = open_tab("main", server.url("/page/second"));
  ASSERT_TRUE(wait_for_title(second, "second"));
  EXPECT_FALSE(visible(first));
  EXPECT_TRUE(visible(second));
  // Each view has a content manager of its own, never the interface's.
  auto* first_content = webkit_web_view_get_user_content_manager(tab_view(first));
  EXPECT_NE(first_content, webkit_web_view_get_user_content_manager(tab_view(second)));
  // A content manager carries injected scripts and message handlers, so a page sharing the
  // interface's would get the interface's handlers too.
  EXPECT_NE(first_content, webkit_web_view_get_user_content_manager(view("main")));

  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", first}}));
  // Both flags in one condition: one view may be shown before the other is hidden.
  ASSERT_TRUE(spin_until([&] { return visible(first) && !visible(second); }));

  // The interface hears every change with the whole strip.
  ASSERT_TRUE(spin_until([&] {
    auto strips = js("main", "return window.__strips;");
    // Opening the second tab left that one active, so a last strip with its first entry active can
    // come only from the activation.
    return strips && !strips->empty() && strips->back().size() == 2 &&
           strips->back()[0]["active"] == true;
  }));
  auto listed = invoke("main", "get_tabs");
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)[1]["url"], server.url("/page/second"));

  // Pages in tab views see no trace of the bridge.
  auto probe =
      run_js(tab_view(first), "return [typeof window.webkit, typeof window.__TOVRELIN__];");
  ASSERT_TRUE(probe) << probe.message();
  EXPECT_EQ(*probe, (Json{"undefined", "undefined"}));

  ASSERT_TRUE(invoke("main", "set_chrome_height", {{"height", 80}}));
  ASSERT_TRUE(spin_until([&] { return allocation(first) == expected_rect("main"); }))
      << allocation(first).x << "," << allocation(first).y << " " << allocation(first).width << "x"
      << allocation(first).height << " want " << expected_rect("main").x << ","
      << expected_rect("main").y << " " << expected_rect("main").width << "x"
      << expected_rect("main").height;

  gtk_window_resize(app->gtk_shell()->gtk_window("main"), 1400, 900);
  // The resize is a request that takes effect later. Without this wait the next check could pass
  // at once, with the old allocation matching the old size.
  ASSERT_TRUE(spin_until([&] { return shell->inner_size("main")->width == 1400; }));
  ASSERT_TRUE(spin_until([&] { return allocation(first) == expected_rect("main"); }))
      << allocation(first).x << "," << allocation(first).y << " " << allocation(first).width << "x"
      << allocation(first).height << " want " << expected_rect("main").x << ","
      << expected_rect("main").y << " " << expected_rect("main").width << "x"
      << expected_rect("main").height;
}

TEST_F(BrowserTabsTest, NewViewsStartAtTheDefaultZoom) {
  app->state<store::Store>().change_settings([](store::SettingsFile& s) { s.default_zoom = 1.25; });
  const std::string tab = open_tab("main", server.url("/page/zoomed"));
  // 1.25 is exact in binary, so == is enough here; a factor such as 1.1 might not compare equal.
  ASSERT_TRUE(spin_until([&] { return webkit_web_view_get_zoom_level(tab_view(tab)) == 1.25; }));
}

TEST_F(BrowserTabsTest, SplitViewBuildsItsPaneOnTheMainThreadWithoutWaitingOnItself) {
  const std::string left = open_tab("main", server.url("/page/left"));
  const std::string right = open_tab("main", server.url("/page/right"));
  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", left}}));
  // The partner's view is gone (as after the memory saver): the at-once command, answered on
  // the main thread, builds it there.
  shell->close_content_view(right);
  auto split = invoke("main", "toggle_split_view", {{"tabId", right}});
  ASSERT_TRUE(split) << split.message();
  EXPECT_EQ(*split, Json(true));
  // The old view was closed, so this title can come only from a view built again with its page
  // loaded.
  ASSERT_TRUE(wait_for_title(right, "right"));
  EXPECT_TRUE(visible(left));
  EXPECT_TRUE(visible(right));
  // Eight pixels lie left of the first pane and eight between the two: with panes 600 wide, the
  // left one spans 8 to 608 and the right one starts at 616.
  ASSERT_TRUE(spin_until([&] {
    const auto a = allocation(left);
    const auto b = allocation(right);
    return a.x == 8 && b.x == a.width + 16 && a.width == b.width;
  })) << allocation(left).x
      << "+" << allocation(left).width << " " << allocation(right).x << "+"
      << allocation(right).width;

  // Without a tab id the toggle ends the split; false is the new state, not a failure.
  EXPECT_EQ(*invoke("main", "toggle_split_view"), Json(false));
  ASSERT_TRUE(spin_until([&] { return !visible(right); }));
  EXPECT_TRUE(visible(left));
}

// Split view from the right-hand tab of the two: the left tab's page is in the left pane.
TEST_F(BrowserTabsTest, SplitViewShowsEachPaneOnItsTabsSide) {
  const std::string left = open_tab("main", server.url("/page/left"));
  const std::string right = open_tab("main", server.url("/page/right"));
  ASSERT_TRUE(wait_for_title(left, "left"));
  ASSERT_TRUE(wait_for_title(right, "right"));
  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", right}}));
  auto split = invoke("main", "toggle_split_view", {{"tabId", left}});
  ASSERT_TRUE(split) << split.message();
  // The active tab is the right one here. Were panes placed by activation, it would stand at x = 8
  // and this would time out.
  ASSERT_TRUE(spin_until([&] {
    const auto a = allocation(left);
    const auto b = allocation(right);
    return a.x == 8 && b.x == a.width + 16 && a.width == b.width;
  })) << allocation(left).x
      << " " << allocation(right).x;
}

TEST_F(BrowserTabsTest, PrivateWindowsKeepNothingWhileOrdinaryOnesKeepTheirCookies) {
  auto label = invoke("main", "create_private_window");
  ASSERT_TRUE(label) << label.message();
  const std::string secret_window = label->get<std::string>();
  wait_for_interface(secret_window);
  auto info = invoke(secret_window, "window_info");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["kind"], "incognito");
  EXPECT_EQ((*info)["isPrivate"], true);

  const std::string setter = open_tab(secret_window, server.url("/set/secret=1"));
  // The cookie's answer must have arrived before the next tab asks for the echo, or that request
  // could go out without it.
  ASSERT_TRUE(wait_for_title(setter, "set"));
  const std::string echo = open_tab(secret_window, server.url("/echo"));
  ASSERT_TRUE(wait_for_title(echo, "cookie:secret=1"));  // the session's views share cookies

  // The dark-mode shim answers colour-scheme queries only, and leaves the page's own colour
  // scheme alone: its text takes the default colour of a page that offers no dark look.
  auto scheme = run_js(tab_view(echo), R"(
    return [matchMedia('(prefers-color-scheme: light)').matches,
            matchMedia('(max-width: 1px)').matches,
            matchMedia('(min-width: 1px)').matches,
            document.documentElement.style.colorScheme,
            getComputedStyle(document.documentElement).colorScheme,
            getComputedStyle(document.body).color];)");
  ASSERT_TRUE(scheme) << scheme.message();
  // The two width queries, false and true, show that questions other than the colour scheme keep
  // their real answers.
  EXPECT_EQ(*scheme, (Json{true, false, true, "", "normal", "rgb(0, 0, 0)"}));

  // An absence cannot be polled for, so the browser gets half a second to write whatever it is
  // going to write.
  spin_for(std::chrono::milliseconds(500));
  // The profile's folder holds the interface's own data, but nothing of the private session.
  EXPECT_FALSE(folder_mentions(profile_folder(), "secret"));

  const std::string plain = open_tab("main", server.url("/echo"));
  // The title is compared whole: a cookie leaking from the private window would make it
  // "cookie:secret=1".
  ASSERT_TRUE(wait_for_title(plain, "cookie:"));
  auto ordinary_scheme =
      run_js(tab_view(plain), "return document.documentElement.style.colorScheme;");
  EXPECT_EQ(*ordinary_scheme, Json(""));
  const std::string keep = open_tab("main", server.url("/set/flavour=ginger"));
  ASSERT_TRUE(wait_for_title(keep, "set"));
  const std::string again = open_tab("main", server.url("/echo"));
  ASSERT_TRUE(wait_for_title(again, "cookie:flavour=ginger"));
  // Cookies reach the disk some time after the page has them. Finding this one also shows that a
  // stored cookie is visible to a plain text search, which the checks for "secret" rely on.
  EXPECT_TRUE(spin_until([&] {
    return file_text(profile_folder() / "cookies.sqlite").find("ginger") != std::string::npos;
  }));

  // The private session ends with its last window; the next private window starts clean.
  shell->close_window(secret_window);
  // The next private window must not open while this one still exists, or it could join the same
  // session.
  ASSERT_TRUE(spin_until([&] { return !shell->has_window(secret_window); }));
  auto next = invoke("main", "create_private_window");
  ASSERT_TRUE(next) << next.message();
  wait_for_interface(next->get<std::string>());
  const std::string fresh = open_tab(next->get<std::string>(), server.url("/echo"));
  EXPECT_TRUE(wait_for_title(fresh, "cookie:"));
  EXPECT_EQ(file_text(profile_folder() / "cookies.sqlite").find("secret"), std::string::npos);
}

TEST_F(BrowserTabsTest, TheDefaultProfilesPagesShareTheInterfacesContextButNotItsFiles) {
  const std::string plain = open_tab("main", server.url("/page/plain"));
  ASSERT_TRUE(spin_until([&] { return tab_view(plain) && !title_of(plain).empty(); }));
  // One web context, so one network process, for the interface and the profile's pages.
  EXPECT_EQ(webkit_web_view_get_context(tab_view(plain)),
            webkit_web_view_get_context(view("main")));

  auto assets = js("main", R"(
    return [document.querySelector('link[rel=stylesheet]').href,
            document.querySelector('script[type=module]').src];)");
  ASSERT_TRUE(assets) << assets.message();
  // A promise settles once, so the timer changes nothing after a load or an error; "no answer"
  // keeps a hang apart from a refusal. `no-cors` keeps a missing CORS header from passing for a
  // refusal.
  const std::string probe = R"(
    const ask = (tag, attribute, url) => new Promise((done) => {
      const element = document.createElement(tag);
      if (tag === 'link') element.rel = 'stylesheet';
      element.onload = () => done('served');
      element.onerror = () => done('refused');
      element[attribute] = url;
      document.head.append(element);
      setTimeout(() => done('no answer'), 5000);
    });
    const answers = [await ask('link', 'href', STYLE), await ask('script', 'src', SCRIPT)];
    try {
      await fetch(STYLE, { mode: 'no-cors' });
      answers.push('served');
    } catch (e) {
      answers.push('refused');
    }
    return answers;)";
  std::string body = probe;
  auto put = [&body](const std::string& name, const Json& value) {
    // The value goes in as JSON, which makes it a quoted script string. The search starts over
    // after each replacement, so a value containing the placeholder itself would never let the
    // loop end; "stylesheet" is no match, as case counts.
    for (auto at = body.find(name); at != std::string::npos; at = body.find(name))
      body.replace(at, name.size(), value.dump());
  };
  put("STYLE", (*assets)[0]);
  put("SCRIPT", (*assets)[1]);
  auto answers = run_js(tab_view(plain), body);
  ASSERT_TRUE(answers) << answers.message();
  EXPECT_EQ(*answers, (Json{"refused", "refused", "refused"}));

  // The interface itself is still served.
  auto own = js(
      "main", "return (await fetch(document.querySelector('link[rel=stylesheet]').href)).status;");
  ASSERT_TRUE(own) << own.message();
  // The same stylesheet answers the interface, so the refusals above depend on who asks and not on
  // a wrong address.
  EXPECT_EQ(*own, Json(200));
}

}  // namespace
}  // namespace tov::testing
