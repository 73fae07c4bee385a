// A tab's sound in real pages: the mute script silences what plays and what starts later, and
// the media-state poll marks a tab whose page plays.

#include "browser/media_poll.h"
#include "browser_fixture.h"
#include "local_http_server.h"

namespace tov::testing {
namespace {

class TabMediaTest : public BrowserFixture {
 protected:
  // A page with one video element that claims to play with data ahead (or to be paused).
  std::string open_video_page(const std::string& name, bool playing) {
    const std::string id = open_tab("main", server.url("/page/" + name));
    EXPECT_TRUE(wait_for_title(id, name));
    auto made = run_js(tab_view(id),
                       "const v = document.createElement('video'); v.id = 'v';"
                       "window.__paused = " +
                           std::string(playing ? "false" : "true") +
                           ";"
                           "Object.defineProperty(v, 'paused', {get: () => window.__paused});"
                           "Object.defineProperty(v, 'readyState', {get: () => 4});"
                           "document.body.appendChild(v); return 1;");
    EXPECT_TRUE(made) << made.message();
    return id;
  }
  bool tab_audio(const std::string& id) {
    return state().windows.with([&](auto& windows) {
      const browser::Tab* tab = browser::find_tab(browser::window_record(windows, "main").tabs, id);
      return tab && tab->audio;
    });
  }
  bool video_muted(const std::string& id) {
    auto muted = run_js(tab_view(id), "return document.getElementById('v').muted;");
    return muted && *muted == Json(true);
  }

  LocalHttpServer server;
};

TEST_F(TabMediaTest, MuteSilencesTheVideoAndEveryLaterStart) {
  const std::string id = open_video_page("quiet", false);
  auto answer = invoke("main", "set_tab_muted", {{"tabId", id}, {"muted", true}});
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_EQ(*answer, Json(true));
  ASSERT_TRUE(spin_until([&] { return video_muted(id); }));

  // The page unmutes its video and starts it again: muted as it starts.
  ASSERT_TRUE(run_js(tab_view(id),
                     "const v = document.getElementById('v'); v.muted = false;"
                     "v.dispatchEvent(new Event('play')); return v.muted;"));
  EXPECT_TRUE(video_muted(id));

  // Unmuted: what is there now plays aloud, and the listener no longer mutes.
  ASSERT_TRUE(invoke("main", "set_tab_muted", {{"tabId", id}, {"muted", false}}));
  ASSERT_TRUE(spin_until([&] { return !video_muted(id); }));
  ASSERT_TRUE(run_js(tab_view(id),
                     "document.getElementById('v').dispatchEvent(new Event('play')); return 1;"));
  EXPECT_FALSE(video_muted(id));
}

TEST_F(TabMediaTest, PollMarksAPlayingPageWithinAPass) {
  const std::string playing = open_video_page("playing", true);
  const std::string paused = open_video_page("paused", false);
  browser::MediaPoll poll(*app);
  poll.start();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(spin_until([&] { return tab_audio(playing); }, std::chrono::seconds(3)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_FALSE(tab_audio(paused));

  // The page stops: the next pass clears the mark.
  ASSERT_TRUE(run_js(tab_view(playing), "window.__paused = true; return 1;"));
  EXPECT_TRUE(spin_until([&] { return !tab_audio(playing); }, std::chrono::seconds(5)));
  poll.stop();
}

}  // namespace
}  // namespace tov::testing
