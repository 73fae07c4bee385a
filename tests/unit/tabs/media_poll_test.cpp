// The media-state poll: the answers it understands, one pass over every tab's page, the flag it
// keeps and the thread that asks for passes.

#include "browser/media_poll.h"

#include <atomic>
#include <thread>

#include "tab_fixture.h"

namespace tov::browser::testing {
namespace {

struct AnswerCase {
  const char* text;
  AudioAnswer expected;
};

class AudioAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AudioAnswerTest, Parses) {
  EXPECT_EQ(parse_audio_answer(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, AudioAnswerTest,
                         ::testing::Values(AnswerCase{"true", AudioAnswer::Playing},
                                           AnswerCase{"\"1\"", AudioAnswer::Playing},
                                           AnswerCase{"  1 \n", AudioAnswer::Playing},
                                           AnswerCase{" \"0\" ", AudioAnswer::Silent},
                                           AnswerCase{"false", AudioAnswer::Silent},
                                           AnswerCase{"null", AudioAnswer::Unknown},
                                           AnswerCase{"\"2\"", AudioAnswer::Unknown},
                                           AnswerCase{"", AudioAnswer::Unknown},
                                           AnswerCase{"\"\"", AudioAnswer::Unknown},
                                           AnswerCase{"\"true\" x", AudioAnswer::Unknown}));

class MediaPollTest : public TabTest {
 protected:
  // Answers every evaluation of the last pass whose label is `label`.
  void answer(const std::string& label, Result<std::string> text) {
    for (auto& evaluation : views->evaluations) {
      if (evaluation.label == label) evaluation.answer(text);
    }
  }
};

TEST_F(MediaPollTest, OnePassAsksEveryPageAndKeepsTheFlagUntilAClearAnswer) {
  const std::string background = open_tab("https://a.example/");
  const std::string internal = open_tab("tovrelin//history");
  const std::string other =
      open_browser_window(app, default_window_request(WindowKind::Normal), {}).value();
  const std::string elsewhere = open_tab("https://b.example/", other);
  settle();

  poll_audio_state(app);
  std::vector<std::string> asked;
  for (const auto& evaluation : views->evaluations) {
    asked.push_back(evaluation.label);
    EXPECT_EQ(evaluation.script, media_state_script());
  }
  // Background tabs and other windows too; a tab without a page has nothing to ask.
  EXPECT_EQ(asked, (std::vector<std::string>{background, elsewhere}));

  answer(background, std::string("\"1\""));
  EXPECT_TRUE(tab(background).audio);
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].event, "tabs-changed");
  EXPECT_EQ(saves, 0);

  // The same answer again, no answer, an error: no change, no event.
  answer(background, std::string("\"1\""));
  answer(background, std::string("null"));
  answer(background, make_error("the page went away"));
  EXPECT_TRUE(tab(background).audio);
  EXPECT_TRUE(app.take_events().empty());

  answer(background, std::string("\"0\""));
  EXPECT_FALSE(tab(background).audio);
  EXPECT_EQ(events_named("tabs-changed"), 1);

  // An answer for a tab that has gone changes nothing.
  apply_audio_state(app, "tab-99", true);
  EXPECT_TRUE(app.take_events().empty());
  (void)internal;
}

// Counts the passes the thread asks for without running them.
class CountingApp : public tov::testing::FakeApp {
 public:
  bool on_main_thread() const override { return false; }
  void post_main(std::function<void()>) override { ++posts; }
  std::atomic<int> posts{0};
};

TEST(MediaPollThread, AsksForPassesUntilStopped) {
  CountingApp app;
  MediaPoll poll(app, std::chrono::milliseconds(5));
  poll.start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (app.posts < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(app.posts, 3);
  poll.stop();
  const int stopped_at = app.posts;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(app.posts, stopped_at);
  poll.stop();  // twice is harmless
}

TEST(MediaPollThread, StopEndsAWaitAtOnce) {
  CountingApp app;
  MediaPoll poll(app, std::chrono::hours(1));
  poll.start();
  const auto before = std::chrono::steady_clock::now();
  poll.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(app.posts, 0);
}

}  // namespace
}  // namespace tov::browser::testing
