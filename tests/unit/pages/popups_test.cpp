// New-window requests: the size a popup window gets, the tab road's event, the sign-in's
// addresses.

#include "browser/navigation/popups.h"

#include <algorithm>
#include <limits>

#include "browser/navigation/signin_handoff.h"
#include "page_fixture.h"

namespace tov::browser::testing {
namespace {

// The name becomes the suffix of the generated test's name, so it must be unique and made of
// letters and digits only.
struct ClampCase {
  const char* name;
  PopupSize requested;
  PopupSize expected;
};

// The clamp depends on its argument alone, so this suite does without the page fixture.
class PopupClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(PopupClamp, StaysWithinTheLimits) {
  EXPECT_EQ(clamp_popup_size(GetParam().requested), GetParam().expected);
}

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Width is kept within 240 to 1440 and height within 160 to 1080, each on its own: 100 by 5000
// becomes 240 by 1080. A value that is not finite takes the minimum, which is why an infinite
// width gives 240 and not 1440. NaN needs its own case because every ordering comparison with it
// is false.
INSTANTIATE_TEST_SUITE_P(Cases, PopupClamp,
                         ::testing::Values(ClampCase{"Inside", {500, 400}, {500, 400}},
                                           ClampCase{"NarrowAndTall", {100, 5000}, {240, 1080}},
                                           ClampCase{"WideAndFlat", {3000, 10}, {1440, 160}},
                                           ClampCase{"Edges", {240, 1080}, {240, 1080}},
                                           ClampCase{"NotANumber", {kNan, kNan}, {240, 160}},
                                           ClampCase{"Infinite", {kInf, -kInf}, {240, 160}}),
                         [](const auto& info) { return std::string(info.param.name); });

class PopupTest : public PageTest {};

TEST_F(PopupTest, WithoutASizeTheInterfaceOpensATabWithTheOpenersNewestVisit) {
  const std::string opener = open_tab("https://a.example/");
  // Opening the tab may leave events behind; draining them lets the count below speak for the
  // request alone.
  app.take_events();
  on_new_window(app, "main", opener, "https://b.example/x", std::nullopt, Gesture::User);
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].event, "popup-requested");
  // The comparison is on the serialized text, so the order of the keys is checked along with the
  // values. The visit is null because none has been recorded for the opener yet.
  EXPECT_EQ(
      events[0].payload.dump(),
      R"({"url":"https://b.example/x","predecessorVisitId":null,"openedBy":")" + opener + R"("})");

  // This is the first visit in the store, so the next event carries the id 1 where it carried null
  // before.
  store->record_visit({"https://a.example/", "main", opener, std::nullopt, 5});
  on_new_window(app, "main", opener, "https://b.example/x", std::nullopt, Gesture::User);
  events = app.take_events();
  EXPECT_EQ(events[0].payload["predecessorVisitId"], 1);
  // The request only announces the tab to the interface; the window list still holds just the main
  // window.
  EXPECT_EQ(state().window_manager.with([](auto& m) { return m.entries.size(); }), 1u);
}

// The platform passes `Gesture::User` only for the one request that spends the user's action in
// the page; every other request of a page opens nothing.
TEST_F(PopupTest, AWebAddressOpensOnlyOnTheUsersAction) {
  const std::string opener = open_tab("https://a.example/");
  app.take_events();
  ::testing::internal::CaptureStderr();
  on_new_window(app, "main", opener, "https://b.example/x", std::nullopt, Gesture::None);
  // A size does not get round the rule: without the user's action the popup window is refused just
  // like the tab.
  on_new_window(app, "main", opener, "https://b.example/y", PopupSize{400, 300}, Gesture::None);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(app.take_events().empty());
  EXPECT_EQ(state().window_manager.with([](auto& m) { return m.entries.size(); }), 1u);
  EXPECT_EQ(lines.find("[POPUP]"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[NAV] refuse https://b.example/x\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[NAV] refuse https://b.example/y\n"), std::string::npos) << lines;
}

TEST_F(PopupTest, WithASizeAPopupWindowOpensInTheOpenersSession) {
  const std::string window = open_private_window();
  const std::string opener = open_tab("https://a.example/", window);
  on_new_window(app, window, opener, "https://b.example/", PopupSize{100, 5000}, Gesture::User);
  // New windows are appended to the list, so the last entry is the popup just opened.
  auto popup =
      state().window_manager.with([](WindowManager& manager) { return manager.entries.back(); });
  EXPECT_EQ(popup.kind, WindowKind::Popup);
  EXPECT_EQ(popup.chrome, ChromeStyle::Minimal);
  // The opener sits in a private window, so sharing its session keeps the popup private as well.
  EXPECT_EQ(popup.session,
            state().window_manager.with([&](auto& m) { return m.find_entry(window)->session; }));
  ASSERT_TRUE(popup.opener.has_value());
  EXPECT_EQ(popup.opener->tab, opener);
  // It opens beside the window of the page that asked for it.
  EXPECT_EQ(views->opened_beside[popup.label], window);
  // The requested 100 by 5000 reaches the platform already clamped to 240 by 1080.
  EXPECT_EQ(pages->calls, std::vector<std::string>{"resize " + popup.label + " 240x1080"});
  // The address travels as the new window's start tab, not as an event to the interface.
  auto start = take_window_start_tabs(state(), popup.label);
  ASSERT_TRUE(start.has_value());
  ASSERT_EQ(start->size(), 1u);
  EXPECT_EQ((*start)[0].url, "https://b.example/");
  EXPECT_TRUE((*start)[0].active);
}

// A popup window has no tab strip: its pages' new tabs go to the window it was opened from, and
// when that one is gone, to a new window of the same kind.
TEST_F(PopupTest, APopupsNewTabsOpenInItsOpenersWindowOrANewWindowOfItsKind) {
  // Opens a sized popup from the given window and returns its label, read from the newest entry.
  const auto open_popup_window = [&](const std::string& window, const std::string& opener) {
    on_new_window(app, window, opener, "https://popup.example/", PopupSize{400, 300},
                  Gesture::User);
    return state().window_manager.with([](WindowManager& m) { return m.entries.back().label; });
  };
  const auto entry_count = [&] {
    return state().window_manager.with([](WindowManager& m) { return m.entries.size(); });
  };

  const std::string ordinary_popup = open_popup_window("main", open_tab("https://a.example/"));
  app.take_events();
  views->calls.clear();
  // The tab id is made up and no such tab was opened: the target window is found through the popup
  // window's own entry.
  on_new_window(app, ordinary_popup, "popup-tab", "https://b.example/", std::nullopt,
                Gesture::User);
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].event, "popup-requested");
  EXPECT_EQ(events[0].payload["url"], "https://b.example/");
  // The opener's window is also brought forward, since the new tab appears there and not in the
  // popup the user is looking at.
  EXPECT_NE(std::find(views->calls.begin(), views->calls.end(), "present_window main"),
            views->calls.end());

  const std::string incognito = open_private_window();
  const std::string private_popup =
      open_popup_window(incognito, open_tab("https://a.example/", incognito));
  // A popup of the popup still finds the private window.
  const std::string inner_popup = open_popup_window(private_popup, "popup-tab");
  app.take_events();
  // The request has to climb two steps, from the inner popup to the private popup and on to the
  // private window. Stopping after one would send the tab to a window without a tab strip.
  on_new_window(app, inner_popup, "inner-tab", "https://c.example/", std::nullopt, Gesture::User);
  events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, incognito);

  // The private window closes; its popups stay, and so does their private session.
  forget_window(state(), incognito);
  // Counted after the private window is forgotten, so one more entry means exactly the replacement
  // window.
  const std::size_t before = entry_count();
  on_new_window(app, private_popup, "popup-tab", "https://d.example/", std::nullopt, Gesture::User);
  EXPECT_TRUE(app.take_events().empty());
  ASSERT_EQ(entry_count(), before + 1);
  const WindowEntry fresh =
      state().window_manager.with([](WindowManager& m) { return m.entries.back(); });
  EXPECT_EQ(fresh.kind, WindowKind::Incognito);
  EXPECT_EQ(fresh.chrome, ChromeStyle::Full);
  // The private window's entry is gone by now, so the surviving popup's entry is what supplies the
  // session to compare with.
  EXPECT_EQ(fresh.session, state().window_manager.with([&](WindowManager& m) {
    return m.find_entry(private_popup)->session;
  }));
  EXPECT_TRUE(state().window_manager.with(
      [&](WindowManager& m) { return m.entry_is_private(*m.find_entry(fresh.label)); }));
  auto start = take_window_start_tabs(state(), fresh.label);
  ASSERT_TRUE(start.has_value());
  ASSERT_EQ(start->size(), 1u);
  EXPECT_EQ((*start)[0].url, "https://d.example/");
}

// Only web addresses open as tabs or windows: anything else would reach the interface as if
// typed (a search sent to the engine, an internal page, a made-up https address).
TEST_F(PopupTest, OnlyWebAddressesOpenAndExternalOnesNeedTheUser) {
  const std::string opener = open_tab("https://a.example/");
  app.take_events();
  ::testing::internal::CaptureStderr();
  // Each address is asked for twice, without and with a size, so neither the tab road nor the
  // window road lets one through.
  for (const char* address :
       {"mailto:someone@example.com", "file:///etc/passwd", "data:text/html,hi",
        "tovrelin://settings", "javascript:alert(1)", "custom-app:open", "about:blank"}) {
    on_new_window(app, "main", opener, address, std::nullopt, Gesture::None);
    on_new_window(app, "main", opener, address, PopupSize{400, 300}, Gesture::None);
  }
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(app.take_events().empty());
  // This covers the mail address too: without the user's action it is not handed to another
  // program.
  EXPECT_TRUE(pages->calls.empty());
  EXPECT_EQ(state().window_manager.with([](auto& m) { return m.entries.size(); }), 1u);
  EXPECT_NE(lines.find("[NAV] refuse mailto:someone@example.com\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[NAV] refuse tovrelin://settings\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("[POPUP]"), std::string::npos) << lines;

  // The user's own click on a mail link in a new window opens the mail program.
  on_new_window(app, "main", opener, "mailto:someone@example.com", std::nullopt, Gesture::User);
  EXPECT_EQ(pages->calls, std::vector<std::string>{"open_uri mailto:someone@example.com"});
  EXPECT_TRUE(app.take_events().empty());
}

TEST_F(PopupTest, AnUnregisteredOpenerGetsNoWindow) {
  // The address, size and gesture would all be accepted from a known window; the unregistered
  // label alone stops the request.
  on_new_window(app, "window-99", "tab-1", "https://b.example/", PopupSize{400, 300},
                Gesture::User);
  EXPECT_TRUE(pages->calls.empty());
  EXPECT_EQ(state().window_manager.with([](auto& m) { return m.entries.size(); }), 1u);
}

TEST_F(PopupTest, TheSignInsAddressesOpenNothingAndGoToTheSignIn) {
  auto handoff = std::make_shared<SigninHandoff>();
  std::vector<std::string> handed;
  // The recorder stands in for the real sign-in and keeps the addresses in the order they arrive.
  handoff->hand_over = [&handed](App&, const std::string& url, Gesture) { handed.push_back(url); };
  app.manage(handoff);
  on_new_window(app, "main", "tab-1", "tovrelin://auth/callback?code=c&state=s", std::nullopt,
                Gesture::User);
  // Here the callback is wrapped in a web address. Its url parameter is percent-decoded before it
  // is handed over, so %3A%2F%2F becomes :// and %3Fcode%3Dc becomes ?code=c. The popup size makes
  // no difference.
  on_new_window(app, "main", "tab-1",
                "https://id.kestrany.example/auth/connect/redirecting?url=tovrelin%3A%2F%2Fauth"
                "%2Fcallback%3Fcode%3Dc",
                PopupSize{300, 300}, Gesture::User);
  EXPECT_TRUE(app.take_events().empty());
  EXPECT_TRUE(pages->calls.empty());
  EXPECT_EQ(handed, (std::vector<std::string>{"tovrelin://auth/callback?code=c&state=s",
                                              "tovrelin://auth/callback?code=c"}));
  // A callback with a port is not the sign-in's, and as one of the browser's own addresses it
  // opens nothing either.
  ::testing::internal::CaptureStderr();
  on_new_window(app, "main", "tab-1", "tovrelin://auth:8/callback?code=c", std::nullopt,
                Gesture::User);
  // The whole output is compared, which also shows that the logged address leaves out the query
  // and with it the code.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[NAV] refuse tovrelin://auth:8/callback\n");
  EXPECT_EQ(events_named("popup-requested"), 0);
  // Still the two addresses from before, so the callback with a port never reached the sign-in.
  EXPECT_EQ(handed.size(), 2u);
}

}  // namespace
}  // namespace tov::browser::testing
