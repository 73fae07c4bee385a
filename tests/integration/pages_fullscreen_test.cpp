// A page's full screen in a real window: the page that asked on the user's click lies alone over
// the whole window; each way it ends (Escape, another tab shown, a navigation, a crash, its tab
// closed with Ctrl+W, before or after it left full screen) gives the window back, and the browser
// lives on with its other tabs working. So does the browser when the page's window closes.

#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pages_fixture.h"
#include "platform/windows/native_window.h"
#include "support/user_input.h"

namespace tov::testing {
namespace {

constexpr const char* kPlayerPage = R"(<!doctype html><title>player</title>
<style>html, body { height: 100%; margin: 0; }</style>
<script>
addEventListener('click', () => {
  if (!document.fullscreenElement) document.documentElement.requestFullscreen();
});
</script><p>player)";

enum class Ending {
  Escape,
  EscapeWhileLoading,
  OtherTabShown,
  Navigated,
  Crashed,
  CtrlW,
  EscapeThenCtrlW
};

struct EndingCase {
  const char* name;
  Ending ending;
};

void PrintTo(const EndingCase& c, std::ostream* out) {
  *out << c.name;
}

class PagesFullscreenWindowTest : public PagesFixture {
 protected:
  GtkWidget* window_widget(const std::string& label = "main") {
    return GTK_WIDGET(app->gtk_shell()->gtk_window(label));
  }
  platform::NativeWindow* native(const std::string& label = "main") {
    return platform::NativeWindow::of(window_widget(label));
  }
  // Whether the view lies over the whole window.
  bool covers_window(WebKitWebView* view, const std::string& label = "main") {
    return gtk_widget_get_allocated_width(GTK_WIDGET(view)) ==
               gtk_widget_get_allocated_width(window_widget(label)) &&
           gtk_widget_get_allocated_height(GTK_WIDGET(view)) ==
               gtk_widget_get_allocated_height(window_widget(label));
  }
  // Whether the page sees itself full screen; none while it does not answer.
  std::optional<bool> page_fullscreen(const std::string& id) {
    auto full = run_js(tab_view(id), "return document.fullscreenElement !== null;",
                       std::chrono::seconds(2));
    if (!full || !full->is_boolean()) return std::nullopt;
    return full->get<bool>();
  }
  // Opens the player in the window and clicks it into full screen; `still_loading` holds a picture
  // of the page back, so that the page is still loading then.
  std::string player_full(const std::string& label = "main", bool still_loading = false) {
    server.set_page(
        "/player", std::string(kPlayerPage) + (still_loading ? "<img src=\"/held/picture\">" : ""));
    const std::string id = open_tab(label, server.url("/player"));
    EXPECT_TRUE(wait_for_title(id, "player"));
    user_gesture(tab_view(id));
    EXPECT_TRUE(spin_until([&] { return page_fullscreen(id) == true; }))
        << "the page never went full";
    EXPECT_TRUE(spin_until([&] { return covers_window(tab_view(id), label); }))
        << "the page is not alone over the window";
    EXPECT_EQ(native(label)->view_alone(), GTK_WIDGET(tab_view(id)));
    return id;
  }
  bool tab_open(const std::string& id) {
    for (const auto& window : state().windows.with([](auto& w) { return w; })) {
      for (const auto& t : window.tabs) {
        if (t.id == id) return true;
      }
    }
    return false;
  }
};

class PagesFullscreenTest : public PagesFullscreenWindowTest,
                            public ::testing::WithParamInterface<EndingCase> {};

TEST_P(PagesFullscreenTest, EndsAndGivesTheWindowBack) {
  const std::string other = open_tab("main", server.url("/page/other"));
  ASSERT_TRUE(wait_for_title(other, "other"));
  const std::size_t processes = own_web_processes().size();
  const std::string id = player_full("main", GetParam().ending == Ending::EscapeWhileLoading);
  ASSERT_FALSE(HasFailure());
  WebKitWebView* view = tab_view(id);
  switch (GetParam().ending) {
    case Ending::Escape:
      user_key(view, GDK_KEY_Escape);
      break;
    case Ending::EscapeWhileLoading:
      ASSERT_TRUE(webkit_web_view_is_loading(view));
      user_key(view, GDK_KEY_Escape);
      break;
    case Ending::OtherTabShown:
      ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", other}}));
      break;
    case Ending::Navigated:
      ASSERT_TRUE(
          invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/page/next")}}));
      ASSERT_TRUE(wait_for_title(id, "next"));
      break;
    case Ending::Crashed:
      webkit_web_view_terminate_web_process(view);
      break;
    case Ending::CtrlW:
      user_key(view, GDK_KEY_w, GDK_CONTROL_MASK);
      break;
    case Ending::EscapeThenCtrlW:
      user_key(view, GDK_KEY_Escape);
      ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == false; }));
      user_key(view, GDK_KEY_w, GDK_CONTROL_MASK);
      break;
  }
  // The window shows all its views again.
  ASSERT_TRUE(spin_until([&] { return native() && native()->view_alone() == nullptr; }));
  const bool closed =
      GetParam().ending == Ending::CtrlW || GetParam().ending == Ending::EscapeThenCtrlW;
  if (closed) {
    ASSERT_TRUE(spin_until([&] { return !tab_open(id); }));
    // The closed page's web process goes with it.
    EXPECT_TRUE(spin_until([&] { return own_web_processes().size() <= processes; }))
        << own_web_processes().size() << " web processes, " << processes << " before";
  } else {
    // In its tab again, shown, and out of full screen as the page sees it.
    ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", id}}));
    ASSERT_TRUE(spin_until([&] {
      return tab_view(id) && gtk_widget_get_visible(GTK_WIDGET(tab_view(id))) &&
             !covers_window(tab_view(id));
    }));
    // A page whose process the engine ended has nothing left to ask.
    if (GetParam().ending != Ending::Crashed) {
      ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == false; }));
    }
  }
  // The browser lives: a new tab loads, the other tab answers.
  const std::string after = open_tab("main", server.url("/page/after"));
  ASSERT_TRUE(wait_for_title(after, "after"));
  auto answer = run_js(tab_view(other), "return document.title;");
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_EQ(*answer, "other");
}

// The window of a page in full screen closes: the browser and its other window live on.
TEST_F(PagesFullscreenWindowTest, EndsWithItsWindow) {
  const std::string other = open_tab("main", server.url("/page/other"));
  ASSERT_TRUE(wait_for_title(other, "other"));
  auto second = invoke("main", "create_window");
  ASSERT_TRUE(second) << second.message();
  const std::string label = second->get<std::string>();
  wait_for_interface(label);
  player_full(label);
  ASSERT_FALSE(HasFailure());
  app->gtk_shell()->close_window_as_user(label);
  ASSERT_TRUE(spin_until([&] { return !app->gtk_shell()->has_window(label); }));
  const std::string after = open_tab("main", server.url("/page/after"));
  ASSERT_TRUE(wait_for_title(after, "after"));
  auto answer = run_js(tab_view(other), "return document.title;");
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_EQ(*answer, "other");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PagesFullscreenTest,
    ::testing::Values(EndingCase{"Escape", Ending::Escape},
                      EndingCase{"EscapeWhileLoading", Ending::EscapeWhileLoading},
                      EndingCase{"OtherTabShown", Ending::OtherTabShown},
                      EndingCase{"Navigated", Ending::Navigated},
                      EndingCase{"Crashed", Ending::Crashed}, EndingCase{"CtrlW", Ending::CtrlW},
                      EndingCase{"EscapeThenCtrlW", Ending::EscapeThenCtrlW}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tov::testing
