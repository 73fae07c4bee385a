/*
 * Runs the page tool commands through a command table and checks their answers, their refusal
 * messages and what reaches the fakes behind them. SetUp registers the commands and puts the fake
 * host into the app; after that run() looks up a handler by name and calls it for a chosen window,
 * and zoom() unwraps the number it answers. The fakes record calls in order, so a test can also
 * show what was not called.
 */
#include "browser/page_tools/page_tools.h"

#include <gtest/gtest.h>

#include "unit/pages/fake_page_tools.h"
#include "unit/pages/page_fixture.h"

namespace tov::browser::testing {
namespace {

class PageToolsTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    register_page_tools_commands(table);
    // The template argument registers the fake under the interface's type. The fixture keeps its
    // own pointer to read the recorded calls.
    app.manage<PageToolsHost>(tools);
  }

  CommandResult run(const std::string& name, Json args = Json::object(),
                    const std::string& window = "main") {
    // The name must be a registered command, because the lookup result is dereferenced at once.
    Call call{app, name, std::move(args), false, {window, window}};
    return table.find(name)->handler(call);
  }
  double zoom(const std::string& direction, const std::string& window = "main") {
    auto answer = run("zoom_window", {{"direction", direction}}, window);
    EXPECT_TRUE(answer.ok()) << answer.message();
    // A refused command yields -1, which no expected zoom equals, so the caller's comparison fails
    // too.
    return answer.ok() ? answer->get<double>() : -1;
  }

  CommandTable table;
  std::shared_ptr<FakePageTools> tools = std::make_shared<FakePageTools>();
};

TEST_F(PageToolsTest, ZoomStepsRoundToTwoDecimalsAndStopAtTheBounds) {
  // Each step multiplies the already rounded value by 1.1: 1.33 gives 1.463, kept as 1.46.
  // Rounding only the exact power would give 2.14 where 2.15 stands. The last step, 5.093, is held
  // at 5.0.
  const std::vector<double> in = {1.1,  1.21, 1.33, 1.46, 1.61, 1.77, 1.95, 2.15, 2.37,
                                  2.61, 2.87, 3.16, 3.48, 3.83, 4.21, 4.63, 5.0,  5.0};
  for (double expected : in) EXPECT_DOUBLE_EQ(zoom("in"), expected);
  EXPECT_DOUBLE_EQ(zoom("reset"), 1.0);
  // Zooming out divides by 1.1, so 0.91 gives 0.827, kept as 0.83, and 0.26 would give 0.236 but
  // stops at 0.25.
  const std::vector<double> out = {0.91, 0.83, 0.75, 0.68, 0.62, 0.56, 0.51, 0.46,
                                   0.42, 0.38, 0.35, 0.32, 0.29, 0.26, 0.25, 0.25};
  for (double expected : out) EXPECT_DOUBLE_EQ(zoom("out"), expected);
  EXPECT_DOUBLE_EQ(zoom("reset"), 1.0);
  EXPECT_DOUBLE_EQ(zoom("in"), 1.1);
  EXPECT_DOUBLE_EQ(zoom("out"), 1.0);
}

TEST_F(PageToolsTest, ZoomReachesEveryLiveViewOfTheWindowOnlyAndLaterViewsTakeIt) {
  const std::string first = open_tab("https://a.example/");
  const std::string internal = open_tab("tovrelin://history");
  const std::string second = open_tab("https://b.example/");
  views->windows["window-9"] = WindowMetrics{1.0, 800, 600};
  const std::string elsewhere = open_tab("https://c.example/", "window-9");
  views->take_calls();

  EXPECT_DOUBLE_EQ(zoom("in"), 1.1);
  EXPECT_EQ(views->take_calls(),
            (std::vector<std::string>{"set_view_zoom " + first + " 1.100000",
                                      "set_view_zoom " + second + " 1.100000"}));
  EXPECT_FALSE(views->find(internal));
  // The other window's view was never given a zoom, not even 1.0.
  EXPECT_FALSE(views->find(elsewhere)->zoom.has_value());
  EXPECT_DOUBLE_EQ(run("get_zoom", Json::object(), "window-9")->get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(run("get_zoom")->get<double>(), 1.1);

  const std::string later = open_tab("https://d.example/");
  EXPECT_EQ(views->find(later)->zoom, 1.1);
}

TEST_F(PageToolsTest, AnUnknownDirectionIsRefusedByTheArgumentReader) {
  EXPECT_EQ(run("zoom_window", {{"direction", "up"}}).message(),
            "invalid args `direction` for command `zoom_window`: unknown variant `up`, expected "
            "one of `in`, `out`, `reset`");
  EXPECT_DOUBLE_EQ(run("get_zoom")->get<double>(), 1.0);
}

TEST_F(PageToolsTest, PrintAndInspectorNeedAPageOfTheWeb) {
  const std::string web = open_tab("https://a.example/");
  const std::string internal = open_tab("tovrelin://settings");
  EXPECT_EQ(run("print_tab", {{"tabId", internal}}).message(), "this page cannot be printed");
  EXPECT_EQ(run("toggle_devtools", {{"tabId", internal}}).message(),
            "this page has nothing to inspect");
  EXPECT_EQ(run("print_tab", {{"tabId", "tab-99"}}).message(), "unknown tab id: tab-99");
  EXPECT_EQ(run("toggle_devtools", {{"tabId", "tab-99"}}).message(), "unknown tab id: tab-99");

  EXPECT_TRUE(run("print_tab", {{"tabId", web}})->is_null());
  EXPECT_TRUE(run("toggle_devtools", {{"tabId", web}})->is_null());
  EXPECT_TRUE(run("toggle_devtools", {{"tabId", web}})->is_null());
  // Only the web tab's three calls arrive, so the four refusals above stopped before the host. The
  // second toggle on the same tab closes the inspector.
  EXPECT_EQ(tools->calls,
            (std::vector<std::string>{"print " + web, "inspect " + web, "uninspect " + web}));
}

TEST_F(PageToolsTest, FullScreenAnswersTheNewStateOfTheCallingWindow) {
  EXPECT_EQ(*run("toggle_fullscreen"), Json(true));
  EXPECT_TRUE(tools->fullscreen.count("main"));
  EXPECT_EQ(*run("toggle_fullscreen"), Json(false));
  EXPECT_TRUE(tools->fullscreen.empty());
  EXPECT_EQ(run("toggle_fullscreen", Json::object(), "").message(),
            "the calling web view has no window");
}

}  // namespace
}  // namespace tov::browser::testing
