// A tab's sound in real pages: muting mutes the tab's whole view in the engine, which no page
// script can undo and which covers sound the document does not hold; the audio mark follows
// what the engine hears, not what the page's elements claim.

#include <cstdlib>

#include "pages_fixture.h"

namespace tov::testing {
namespace {

// With the page handlers, as in the program: they carry the engine's reports of sound.
class TabMediaTest : public PagesFixture {
 protected:
  std::string open_page(const std::string& name) {
    const std::string id = open_tab("main", server.url("/page/" + name));
    EXPECT_TRUE(wait_for_title(id, name));
    return id;
  }
  bool tab_audio(const std::string& id) {
    return state().windows.with([&](auto& windows) {
      const browser::Tab* tab = browser::find_tab(browser::window_record(windows, "main").tabs, id);
      return tab && tab->audio;
    });
  }
  bool view_muted(const std::string& id) {
    WebKitWebView* view = tab_view(id);
    return view && webkit_web_view_get_is_muted(view);
  }
  // A tone made by Web Audio, away from any element of the document. The page makes its sound
  // output in one script and starts the tone in another: the engine never ran a context made and
  // started in one go whose output then waited on the sound server for more than a few seconds
  // (a starved server on a busy machine); made ahead, it plays once the server has answered.
  Result<Json> start_tone(const std::string& id) {
    auto made = run_js(tab_view(id), "window.__ctx = new AudioContext(); return 1;");
    if (!made) return made;
    return run_js(tab_view(id),
                  "const o = window.__ctx.createOscillator(); o.connect(window.__ctx.destination);"
                  "o.start(); window.__ctx.resume(); return 1;");
  }

};

TEST_F(TabMediaTest, MutingMutesTheViewWhateverThePageDoesAndAcrossItsLoads) {
  const std::string id = open_page("quiet");
  ASSERT_FALSE(view_muted(id));
  auto answer = invoke("main", "set_tab_muted", {{"tabId", id}, {"muted", true}});
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_EQ(*answer, Json(true));
  ASSERT_TRUE(spin_until([&] { return view_muted(id); }));

  // The page unmutes what it can reach, and makes a sound of its own elsewhere: the view stays
  // muted, and nothing is left for the page to undo.
  ASSERT_TRUE(run_js(tab_view(id),
                     "const a = new Audio(); a.muted = false; a.volume = 1;"
                     "document.querySelectorAll('audio, video').forEach((m) => (m.muted = false));"
                     "return 1;"));
  ASSERT_TRUE(start_tone(id));
  EXPECT_TRUE(view_muted(id));

  // The next page of the tab is muted from its start.
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/page/next")}}));
  ASSERT_TRUE(wait_for_title(id, "next"));
  EXPECT_TRUE(view_muted(id));

  ASSERT_TRUE(invoke("main", "set_tab_muted", {{"tabId", id}, {"muted", false}}));
  EXPECT_TRUE(spin_until([&] { return !view_muted(id); }));
}

TEST_F(TabMediaTest, TheMarkFollowsWhatTheEngineHears) {
  // An element that claims to play, with data ahead: no sound, so no mark.
  const std::string liar = open_page("liar");
  ASSERT_TRUE(run_js(tab_view(liar),
                     "const v = document.createElement('video');"
                     "Object.defineProperty(v, 'paused', {get: () => false});"
                     "Object.defineProperty(v, 'readyState', {get: () => 4});"
                     "document.body.appendChild(v); return 1;"));

  // A tone of Web Audio, held by no element: the tab is marked, muted or not, until it ends.
  // The engine marks only what its sound output plays: the session's own silent one.
  ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
      << "the session has no sound output of its own (scripts/with-session.sh starts one)";
  const std::string tone = open_page("tone");
  ASSERT_TRUE(start_tone(tone));
  ASSERT_TRUE(spin_until([&] { return tab_audio(tone); }));
  ASSERT_TRUE(invoke("main", "set_tab_muted", {{"tabId", tone}, {"muted", true}}));
  ASSERT_TRUE(spin_until([&] { return view_muted(tone); }));
  EXPECT_TRUE(tab_audio(tone));
  ASSERT_TRUE(run_js(tab_view(tone), "window.__ctx.close(); return 1;"));
  EXPECT_TRUE(spin_until([&] { return !tab_audio(tone); }));
  EXPECT_FALSE(tab_audio(liar));
}

}  // namespace
}  // namespace tov::testing
