#include "browser/model/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "browser/tabs/split_view.h"

namespace tov::browser {
namespace {

TEST(ContentRect, InsetScaleAndMeasures) {
  struct Case {
    WindowMetrics metrics;
    LayoutMeasures measures;
    Rect expected;
  };
  const Case cases[] = {
      {{1.0, 1000, 700}, {80, 0, 0}, {8, 88, 984, 604}},
      {{2.0, 2000, 1400}, {80, 0, 0}, {8, 88, 984, 604}},
      {{1.0, 1000, 700}, {80, 320, 48}, {8, 88, 664, 556}},
      {{1.0, 10, 10}, {80, 0, 0}, {8, 88, 1, 1}},
      {{std::nullopt, std::nullopt, std::nullopt}, {0, 0, 0}, {8, 8, 1, 1}},
      {{0.0, 1000, 700}, {0, 0, 0}, {8, 8, 984, 684}},
      {{std::numeric_limits<double>::quiet_NaN(), 1000, 700}, {0, 0, 0}, {8, 8, 984, 684}},
      {{1.5, 1650, 1080}, {64.5, 0, 0}, {8, 72.5, 1084, 639.5}},
  };
  for (const auto& c : cases) EXPECT_EQ(content_rect(c.metrics, c.measures), c.expected);
}

TEST(SplitPanes, ShareTheContentWidth) {
  auto panes = split_panes({1.0, 1000, 700}, {80, 0, 0});
  EXPECT_EQ(panes.left, (Rect{8, 88, 488, 604}));
  EXPECT_EQ(panes.right, (Rect{504, 88, 488, 604}));
  auto tiny = split_panes({1.0, 10, 10}, {80, 0, 0});
  EXPECT_EQ(tiny.left, (Rect{8, 88, 1, 1}));
  EXPECT_EQ(tiny.right, (Rect{17, 88, 1, 1}));
}

TEST(StoredMeasure, NeverNegative) {
  EXPECT_EQ(stored_measure(-5), 0);
  EXPECT_EQ(stored_measure(0), 0);
  EXPECT_EQ(stored_measure(64.5), 64.5);
  EXPECT_EQ(stored_measure(std::numeric_limits<double>::quiet_NaN()), 0);
}

Tab tab(std::string id, TabTarget target) {
  Tab t;
  t.id = id;
  t.label = "view-" + id;
  t.target = std::move(target);
  return t;
}

BrowserWindow window_of(std::optional<std::string> active) {
  BrowserWindow w;
  w.label = "main";
  w.tabs = {tab("tab-1", WebTarget{"https://a.example/"}),
            tab("tab-2", WebTarget{"https://b.example/"}),
            tab("tab-3", InternalTarget{InternalRoute::History})};
  w.active_tab = std::move(active);
  return w;
}

TEST(SplitViewLabels, FromActiveAndPartner) {
  auto w = window_of("tab-1");
  w.split_partner = "tab-2";
  EXPECT_EQ(split_view_labels(w), std::make_pair(std::optional<std::string>("view-tab-1"),
                                                 std::optional<std::string>("view-tab-2")));
  // The panes follow the strip, whichever of the two tabs is the active one.
  w.active_tab = "tab-2";
  w.split_partner = "tab-1";
  EXPECT_EQ(split_view_labels(w), std::make_pair(std::optional<std::string>("view-tab-1"),
                                                 std::optional<std::string>("view-tab-2")));
  w.split_partner.reset();
  EXPECT_EQ(split_view_labels(w),
            std::make_pair(std::optional<std::string>("view-tab-2"), std::optional<std::string>()));
  w.split_partner = "tab-9";
  w.active_tab.reset();
  EXPECT_EQ(split_view_labels(w),
            std::make_pair(std::optional<std::string>(), std::optional<std::string>()));
}

TEST(SplitRequest, Failures) {
  struct Case {
    std::optional<std::string> active;
    std::optional<std::string> requested;
    std::string_view error;
  };
  const Case cases[] = {
      {std::nullopt, "", "no active tab"},
      {"tab-9", "", "active tab is unavailable"},
      {"tab-3", "", "split view requires a web page in the active tab"},
      {"tab-1", "tab-1", "choose a different tab for split view"},
      {"tab-3", "tab-1", "split view requires a web page in the active tab"},
      {"tab-1", "tab-3", "choose an open web tab for split view"},
      {"tab-1", "tab-44", "choose an open web tab for split view"},
  };
  for (const auto& c : cases) {
    auto w = window_of(c.active);
    auto result = apply_split_request(w, c.requested);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), c.error);
    EXPECT_FALSE(w.split_view);
    EXPECT_EQ(w.split_partner, std::nullopt);
  }
}

TEST(SplitRequest, EnterPairAndLeave) {
  auto w = window_of("tab-1");
  auto leave_when_off = apply_split_request(w, std::nullopt);
  ASSERT_TRUE(leave_when_off.ok());
  EXPECT_FALSE(leave_when_off->split);
  EXPECT_TRUE(leave_when_off->hide.empty());

  auto enter = apply_split_request(w, std::string());
  ASSERT_TRUE(enter.ok());
  EXPECT_TRUE(enter->split);
  EXPECT_EQ(enter->show, (std::vector<PaneView>{{"view-tab-1", "https://a.example/"}}));
  EXPECT_TRUE(w.split_view);

  auto pair = apply_split_request(w, std::string("tab-2"));
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(pair->show, (std::vector<PaneView>{{"view-tab-1", "https://a.example/"},
                                               {"view-tab-2", "https://b.example/"}}));
  EXPECT_EQ(w.split_partner, "tab-2");

  auto leave = apply_split_request(w, std::nullopt);
  ASSERT_TRUE(leave.ok());
  EXPECT_FALSE(leave->split);
  EXPECT_EQ(leave->hide, (std::vector<std::string>{"view-tab-2", "view-tab-3"}));
  EXPECT_FALSE(w.split_view);
  EXPECT_EQ(w.split_partner, std::nullopt);
}

}  // namespace
}  // namespace tov::browser
