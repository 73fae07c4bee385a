// A tab's audio mark, as the engine reports its view's sound: stored in the tab, announced to
// its window only when it changes.

#include "browser/tabs/tab_audio.h"

#include "tab_fixture.h"

namespace tov::browser::testing {
namespace {

class TabAudioTest : public TabTest {};

TEST_F(TabAudioTest, TheMarkFollowsTheViewAndIsAnnouncedOncePerChange) {
  const std::string background = open_tab("https://a.example/");
  const std::string other =
      open_browser_window(app, default_window_request(WindowKind::Normal), {}).value();
  const std::string elsewhere = open_tab("https://b.example/", other);
  settle();

  apply_audio_state(app, background, true);
  EXPECT_TRUE(tab(background).audio);
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].event, "tabs-changed");
  EXPECT_EQ(saves, 0);

  // The same state again: nothing to announce.
  apply_audio_state(app, background, true);
  EXPECT_TRUE(app.take_events().empty());

  // A tab of another window: that window hears of it.
  apply_audio_state(app, elsewhere, true);
  events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, other);

  apply_audio_state(app, background, false);
  EXPECT_FALSE(tab(background).audio);
  EXPECT_EQ(events_named("tabs-changed"), 1);

  // A report for a tab that has gone changes nothing.
  apply_audio_state(app, "tab-99", true);
  EXPECT_TRUE(app.take_events().empty());
}

// The engine's reports of one view, applied by tasks that the workers may run in any order: the
// mark ends on the engine's last word, and every report in between is applied in turn.
TEST_F(TabAudioTest, ReportsOfAViewApplyInTheOrderTheEngineMadeThem) {
  const std::string id = open_tab("https://a.example/");
  settle();
  const auto queue = SerialQueue::create();
  app.hold_tasks = true;
  for (const bool playing : {true, false, true, false}) report_audio_state(app, queue, id, playing);
  app.run_tasks_newest_first();
  EXPECT_FALSE(tab(id).audio);
  EXPECT_EQ(events_named("tabs-changed"), 4);

  for (const bool playing : {false, true, false, true}) report_audio_state(app, queue, id, playing);
  app.run_tasks_newest_first();
  EXPECT_TRUE(tab(id).audio);
}

}  // namespace
}  // namespace tov::browser::testing
