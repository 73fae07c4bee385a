// What a content view may load, the shortcut bridge, the page menu's query and the redaction
// of the diagnostic lines.

#include "browser/navigation/navigation_policy.h"

#include "browser/navigation/address_log.h"
#include "page_fixture.h"

namespace tov::browser::testing {
namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kIdentity = "id.kestrany.example";
constexpr std::string_view kIdentityOrigin = "https://id.kestrany.example";

enum class Expect { Allow, Refuse, SignIn, External, Shortcut, Menu };

struct VerdictCase {
  const char* name;
  std::string address;
  Expect action;
  bool line;
  Gesture gesture = Gesture::User;
};

Expect kind_of(const NavigationVerdict& v) {
  return static_cast<Expect>(v.action.index());
}

class VerdictTable : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTable, Decides) {
  const auto& c = GetParam();
  const NavigationVerdict verdict =
      navigation_verdict(c.address, kToken, kIdentityOrigin, c.gesture);
  EXPECT_EQ(kind_of(verdict), c.action);
  EXPECT_EQ(verdict.line == NavLine::Written, c.line);
}

const std::string kCallback = "tovrelin://auth/callback?code=c&state=s";
const std::string kShortcut = "tovrelin-shortcut://" + std::string(kToken);

INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictTable,
    ::testing::Values(
        VerdictCase{"Web", "https://example.com/a", Expect::Allow, true},
        VerdictCase{"WebOnAnotherMachine", "http://10.0.0.2:8080/", Expect::Allow, true},
        VerdictCase{"Localhost", "http://localhost:3000/", Expect::Refuse, true},
        VerdictCase{"LocalhostUpperCase", "HTTP://LOCALHOST/", Expect::Refuse, true},
        VerdictCase{"LocalhostRootDot", "https://localhost./", Expect::Refuse, true},
        VerdictCase{"Loopback", "https://127.0.0.1:9/x", Expect::Refuse, true},
        VerdictCase{"LoopbackShortForm", "http://127.1/", Expect::Refuse, true},
        VerdictCase{"LoopbackSix", "http://[::1]:80/", Expect::Refuse, true},
        // This machine by any other spelling.
        VerdictCase{"LoopbackElsewhere", "http://127.0.0.2:8080/", Expect::Refuse, true},
        VerdictCase{"LoopbackThree", "http://127.0.0.3/", Expect::Refuse, true},
        VerdictCase{"LoopbackTop", "http://127.255.255.254/", Expect::Refuse, true},
        VerdictCase{"LoopbackDecimal", "http://2130706433/", Expect::Refuse, true},
        VerdictCase{"LoopbackHex", "http://0x7f.1/", Expect::Refuse, true},
        VerdictCase{"MappedLoopback", "http://[::ffff:127.0.0.1]:8080/", Expect::Refuse, true},
        VerdictCase{"MappedLoopbackHex", "http://[::ffff:7f00:1]/", Expect::Refuse, true},
        VerdictCase{"MappedLoopbackUpper", "http://[::FFFF:7F00:2]/", Expect::Refuse, true},
        VerdictCase{"LoopbackSixLong", "http://[0:0:0:0:0:0:0:1]/", Expect::Refuse, true},
        VerdictCase{"AnySix", "http://[::]:8080/", Expect::Refuse, true},
        VerdictCase{"AnyFour", "http://0.0.0.0:8080/", Expect::Refuse, true},
        VerdictCase{"AnyFourShort", "http://0/", Expect::Refuse, true},
        VerdictCase{"MappedAny", "http://[::ffff:0.0.0.0]/", Expect::Refuse, true},
        VerdictCase{"NameBelowLocalhost", "http://foo.localhost:8080/", Expect::Refuse, true},
        VerdictCase{"NameBelowLocalhostDot", "https://a.b.LOCALHOST./", Expect::Refuse, true},
        VerdictCase{"MappedElsewhere", "http://[::ffff:10.0.0.1]/", Expect::Allow, true},
        VerdictCase{"SixElsewhere", "http://[2001:db8::1]/", Expect::Allow, true},
        VerdictCase{"LocalhostInName", "https://localhost.example.com/", Expect::Allow, true},
        VerdictCase{"LocalhostSuffixOfName", "https://mylocalhost/", Expect::Allow, true},
        VerdictCase{"NumberLikeName", "https://127.0.0.1.example.com/", Expect::Allow, true},
        VerdictCase{"AboutBlank", "about:blank", Expect::Allow, true},
        VerdictCase{"File", "file:///etc/passwd", Expect::Refuse, true},
        VerdictCase{"Data", "data:text/html,hi", Expect::Refuse, true},
        VerdictCase{"Blob", "blob:https://example.com/1", Expect::Refuse, true},
        VerdictCase{"InterfaceScheme", "tovrelin-ui://app/index.html", Expect::Refuse, true},
        VerdictCase{"NotAnAddress", "no scheme here", Expect::Refuse, true},
        VerdictCase{"InternalPage", "tovrelin://newtab", Expect::Refuse, false},
        VerdictCase{"SignInCallback", kCallback, Expect::SignIn, false},
        VerdictCase{"CallbackWithPort", "tovrelin://auth:1/callback?code=c", Expect::Refuse, false},
        VerdictCase{"Redirect",
                    "https://id.kestrany.example/auth/connect/redirecting?url=tovrelin%3A%2F%2F"
                    "auth%2Fcallback%3Fcode%3Dc",
                    Expect::SignIn, false},
        VerdictCase{"Mail", "mailto:someone@example.com", Expect::External, false},
        VerdictCase{"Phone", "tel:+123", Expect::External, false},
        VerdictCase{"Text", "sms:+123", Expect::External, false},
        VerdictCase{"Callto", "callto:someone", Expect::External, false},
        VerdictCase{"Calendar", "webcal://example.com/cal.ics", Expect::External, false},
        VerdictCase{"Magnet", "magnet:?xt=urn:btih:abc", Expect::External, false},
        // A page's own navigations (timers, frames loading) never reach the desktop.
        VerdictCase{"MailByThePage", "mailto:someone@example.com", Expect::Refuse, true,
                    Gesture::None},
        VerdictCase{"PhoneByThePage", "tel:+123", Expect::Refuse, true, Gesture::None},
        VerdictCase{"MagnetByThePage", "magnet:?xt=urn:btih:abc", Expect::Refuse, true,
                    Gesture::None},
        VerdictCase{"WebByThePage", "https://example.com/a", Expect::Allow, true, Gesture::None},
        VerdictCase{"Shortcut", kShortcut + "/new-tab", Expect::Shortcut, false},
        VerdictCase{"ShortcutDoubleSlash", kShortcut + "//zoom-in", Expect::Shortcut, false},
        VerdictCase{"ShortcutDeeperPath", kShortcut + "/zoom-in/x", Expect::Refuse, false},
        VerdictCase{"ShortcutBare", kShortcut + "/", Expect::Refuse, false},
        VerdictCase{"ShortcutUnknownWord", kShortcut + "/explode", Expect::Refuse, false},
        VerdictCase{"ShortcutWrongToken", "tovrelin-shortcut://ffff/new-tab", Expect::Refuse,
                    false},
        VerdictCase{"ShortcutNoToken", "tovrelin-shortcut:/new-tab", Expect::Refuse, false},
        VerdictCase{"ContextMenu", kShortcut + "/context?text=hi", Expect::Menu, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavigationPolicy, TheShortcutCarriesItsWord) {
  auto verdict =
      navigation_verdict(kShortcut + "//zoom-in?x=1#y", kToken, kIdentityOrigin, Gesture::None);
  EXPECT_EQ(std::get<EmitShortcut>(verdict.action).intent, "zoom-in");
}

// The browser asks for a page's icon itself: only on the web, never of this machine (the test
// build names no page host here).
TEST(NavigationPolicy, SiteIconsAreFetchedFromOtherMachinesOnTheWebOnly) {
  EXPECT_TRUE(may_fetch_site_icon("https://example.com/favicon.ico"));
  EXPECT_TRUE(may_fetch_site_icon("http://example.com:8080/i.svg?x=1"));
  for (const char* refused :
       {"http://127.0.0.1:631/icon.png", "http://localhost/x.png", "http://[::1]/x.png",
        "http://0.0.0.0/x.png", "http://printer.localhost/x.png", "file:///etc/passwd",
        "ftp://example.com/x.png", "data:image/png;base64,AAAA", "not a url", ""}) {
    EXPECT_FALSE(may_fetch_site_icon(refused)) << refused;
  }
}

TEST(NavigationPolicy, TheTokenIsThirtyTwoHexDigitsForTheWholeProcess) {
  const std::string& token = shortcut_token();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(&token, &shortcut_token());
  EXPECT_NE(token, std::string(32, '0'));
}

TEST(PageMenuQuery, ReadsTheLastValidLinkAndText) {
  const std::string long_link = "https://x/" + std::string(2100, 'a');
  const std::string three_hundred(300, 'z');
  auto request = parse_page_menu_query(
      "main", "tab-3",
      "link=https%3A%2F%2Fa.example%2F%3Fq%3D1&text=hello&&link=" + long_link +
          "&text=%20%20&other=1&text=" + three_hundred);
  EXPECT_EQ(request.window_label, "main");
  EXPECT_EQ(request.tab_id, "tab-3");
  EXPECT_EQ(request.link, "https://a.example/?q=1");  // the longer one is ignored
  EXPECT_EQ(request.selection, std::string(240, 'z'));

  auto blank = parse_page_menu_query("main", "tab-3", "text=%20+%20");
  EXPECT_EQ(blank.selection, std::nullopt);
  EXPECT_EQ(blank.link, std::nullopt);

  auto later = parse_page_menu_query("main", "tab-3", "link=a&link=b");
  EXPECT_EQ(later.link, "b");

  // Characters, not bytes.
  EXPECT_EQ(parse_page_menu_query("w", "t", "text=" + std::string(250, 'x')).selection->size(),
            240u);
  std::string umlauts;
  for (int i = 0; i < 250; ++i) umlauts += "%C3%BC";
  EXPECT_EQ(parse_page_menu_query("w", "t", "text=" + umlauts).selection->size(), 480u);
}

struct LogCase {
  const char* name;
  std::string address;
  std::string printed;
};

class LogRedaction : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogRedaction, NeverPrintsSecrets) {
  EXPECT_EQ(loggable_address(GetParam().address, kIdentity), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogRedaction,
    ::testing::Values(
        LogCase{"Plain", "https://example.com/a/b", "https://example.com/a/b"},
        LogCase{"GetForm", "https://example.com/login?user=ada&password=SECRET#top",
                "https://example.com/login"},
        LogCase{"UserAndPassword", "https://user:secret@example.com/p?q=1",
                "https://example.com/p"},
        LogCase{"UserOnly", "ftp://someone@example.com/f", "ftp://example.com/f"},
        LogCase{"Callback", "tovrelin://auth/callback?code=SECRET&state=S",
                "tovrelin://auth/callback"},
        LogCase{"MalformedCallback", "tovrelin://auth/callback/?code=SECRET#frag",
                "tovrelin://auth/callback/"},
        LogCase{"Redirect",
                "https://id.kestrany.example/auth/connect/redirecting?url=tovrelin%3A%2F%2Fauth"
                "%2Fcallback%3Fcode%3DSECRET",
                "https://id.kestrany.example/auth/connect/redirecting"},
        LogCase{"LoginPage",
                "https://id.kestrany.example/auth/connect/login?client_id=app&code_challenge="
                "CHALLENGE&code_challenge_method=S256&state=STATE#x",
                "https://id.kestrany.example/auth/connect/login"},
        LogCase{"OtherIdentityPage", "https://id.kestrany.example/login?next=%2F",
                "https://id.kestrany.example/login"},
        LogCase{"IdentityNameElsewhere", "https://example.com/auth/connect/login?state=s",
                "https://example.com/auth/connect/login"},
        LogCase{"Unreadable", "not an address", "(an address that cannot be read)"}),
    [](const auto& info) { return std::string(info.param.name); });

class NavigationHandlerTest : public PageTest {};

TEST_F(NavigationHandlerTest, ShortcutsReachTheWindowsInterfaceAndExternalSchemesTheDesktop) {
  const std::string shortcut = "tovrelin-shortcut://" + shortcut_token() + "/new-tab";
  EXPECT_FALSE(on_navigation(app, "main", "tab-1", shortcut, Gesture::User));
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].event, "shortcut");
  EXPECT_EQ(events[0].payload, Json("new-tab"));

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(on_navigation(app, "main", "tab-1", "mailto:page@example.com", Gesture::None));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[NAV] refuse mailto:page@example.com\n");
  EXPECT_TRUE(pages->calls.empty());
  EXPECT_FALSE(on_navigation(app, "main", "tab-1", "mailto:a@example.com", Gesture::User));
  EXPECT_EQ(pages->calls, std::vector<std::string>{"open_uri mailto:a@example.com"});
  EXPECT_TRUE(app.take_events().empty());

  EXPECT_TRUE(on_navigation(app, "main", "tab-1", "https://example.com/", Gesture::None));
  EXPECT_FALSE(on_navigation(app, "main", "tab-1", "http://localhost/", Gesture::User));
  EXPECT_TRUE(app.take_events().empty());
}

// The keys that open a field of the chrome move the keyboard to the interface as they arrive,
// so the keys typed next reach that field; the others leave it with the page.
TEST_F(NavigationHandlerTest, KeysThatOpenAChromeFieldTakeTheKeyboardToTheInterface) {
  struct Case {
    const char* intent;
    bool takes_keyboard;
  } cases[] = {{"focus-address", true}, {"find", true},        {"tab-search", true},
               {"new-tab", true},       {"new-window", false}, {"reload", false},
               {"stop", false},         {"zoom-in", false},    {"close-tab", false}};
  for (const auto& c : cases) {
    views->take_calls();
    const std::string shortcut = "tovrelin-shortcut://" + shortcut_token() + "/" + c.intent;
    EXPECT_FALSE(on_navigation(app, "main", "tab-1", shortcut, Gesture::User));
    const auto calls = views->take_calls();
    const std::vector<std::string> expected = c.takes_keyboard
                                                  ? std::vector<std::string>{"focus_interface main"}
                                                  : std::vector<std::string>{};
    EXPECT_EQ(calls, expected) << c.intent;
    auto events = app.take_events();
    ASSERT_EQ(events.size(), 1u) << c.intent;
    EXPECT_EQ(events[0].payload, Json(c.intent));
  }
}

// Two shortcuts pressed back to back reach the interface in that order, whatever order the
// task workers would run them in.
TEST_F(NavigationHandlerTest, ShortcutsReachTheInterfaceInTheOrderPressed) {
  app.hold_tasks = true;
  const std::vector<std::string> pressed = {"find", "close-tab", "new-tab", "reload"};
  for (const auto& intent : pressed) emit_page_shortcut(app, "main", intent);
  app.run_tasks_newest_first();
  std::vector<std::string> heard;
  for (const auto& event : app.take_events()) {
    EXPECT_EQ(event.target, "main");
    EXPECT_EQ(event.event, "shortcut");
    heard.push_back(event.payload.get<std::string>());
  }
  EXPECT_EQ(heard, pressed);
}

TEST_F(NavigationHandlerTest, APrivateWindowsAddressesNeverReachTheLog) {
  const std::string secret = "https://private.example/diagnosis?q=SECRET";
  const std::string incognito = open_private_window();
  ASSERT_FALSE(incognito.empty());

  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(on_navigation(app, incognito, "tab-9", secret, Gesture::User));
  EXPECT_FALSE(on_navigation(app, incognito, "tab-9", "file:///home/SECRET", Gesture::User));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed,
            "[NAV] allow (an address of a private window)\n"
            "[NAV] refuse (an address of a private window)\n");

  // In an ordinary window the address is written without its query.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(on_navigation(app, "main", "tab-1", secret, Gesture::User));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[NAV] allow https://private.example/diagnosis\n");
}

}  // namespace
}  // namespace tov::browser::testing
