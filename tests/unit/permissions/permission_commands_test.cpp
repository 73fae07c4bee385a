/*
 * Drives the permission commands through their JSON interface against a fake app, checking
 * answers, sent events, the saved file and the outcomes given to engine requests. Every test
 * starts from the same fixture: a main window and a private one with a few tabs, two decision
 * stores and a broker for waiting requests. A command travels from call() through the table to its
 * handler, and the calling window decides whether the saved or the in-memory decisions are used.
 * Reading the events empties their queue, so a bare events() call marks where the next check
 * begins.
 */
#include "permission_engine/permission_commands.h"

#include <gtest/gtest.h>

#include "browser/model/browser_state.h"
#include "browser/tabs/permission_hooks.h"
#include "permission_engine/permission_choice.h"
#include "permission_engine/permission_requests.h"
#include "support/fake_app.h"
#include "unit/app_shell/temp_dir.h"

namespace tov::permissions {
namespace {

using tov::testing::read_text;
using tov::testing::TempDir;

// The label repeats the id, so a test needs to name a tab only once.
browser::Tab tab(const char* id, browser::TabTarget target) {
  browser::Tab t;
  t.id = id;
  t.label = id;
  t.target = std::move(target);
  return t;
}

// Holds one app with both permission stores and the broker, built anew for each test. Tabs tab-1,
// tab-2, tab-3 and tab-5 belong to the main window and tab-4 to the private one; the tests lean on
// that split to show that the two windows do not share decisions or prompts.
class PermissionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    register_permission_commands(table);
    auto state = std::make_shared<browser::BrowserState>();
    state->window_manager.with([&](browser::WindowManager& manager) {
      manager.register_main_window(dir.path());
      browser::WindowRequest request{browser::ProfileId{"default"}, std::nullopt, std::nullopt,
                                     browser::ChromeStyle::Full, browser::WindowKind::Incognito};
      auto reservation = manager.reserve_window(request);
      ASSERT_TRUE(reservation);
      // The manager picks the label when it reserves the window, so it is kept here for tests that
      // call as the private window.
      private_label = reservation->label;
      manager.add_entry(request, *reservation);
    });
    state->windows.with([&](std::vector<browser::BrowserWindow>& windows) {
      auto& main = browser::window_record(windows, "main");
      main.tabs.push_back(tab("tab-1", browser::WebTarget{"https://a.example/page"}));
      main.tabs.push_back(tab("tab-2", browser::InternalTarget{browser::InternalRoute::Settings}));
      main.tabs.push_back(
          tab("tab-3", browser::FailedTarget{"https://b.example/", browser::LoadFailure::Offline}));
      // A web target whose address has no site origin: it tells "is a web page" apart from "has a
      // site to keep decisions for".
      main.tabs.push_back(tab("tab-5", browser::WebTarget{"file:///tmp/x.html"}));
      browser::window_record(windows, private_label)
          .tabs.push_back(tab("tab-4", browser::WebTarget{"https://a.example/"}));
    });
    app.manage(state);
    // Starts with an empty map in a fresh folder, so permissions.json does not exist until some
    // decision is really saved. Several tests use the missing file as proof that nothing was
    // written.
    app.manage(std::make_shared<SitePermissionStore>(dir.path(), SiteMap{}));
    app.manage(std::make_shared<PrivateSitePermissions>());
    app.manage(std::make_shared<PermissionBroker>());
  }

  // Runs a handler directly and returns its raw result, for tests that expect an error. An
  // unregistered name also comes back as an error instead of a null dereference.
  CommandResult call(const std::string& name, Json args = Json::object(),
                     const std::string& window = "main") {
    const CommandEntry* entry = table.find(name);
    if (!entry) return make_error("no command " + name);
    Call c{app, name, std::move(args)};
    // The caller is what separates the stores: the same command with private_label reads and
    // writes the private decisions.
    c.caller = Caller{window, window};
    return entry->handler(c);
  }
  // For commands that must succeed. A failure is recorded with the command's name and a null Json
  // is returned, so the test goes on to its later checks.
  Json ok(const std::string& name, Json args = Json::object(), const std::string& window = "main") {
    auto r = call(name, std::move(args), window);
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.message());
    return r.ok() ? *r : Json();
  }
  // "event" or "event>window" for each event sent since the last look.
  std::vector<std::string> events() {
    std::vector<std::string> names;
    for (auto& e : app.take_events()) {
      // The events carry no data, so a window that hears one has to ask again by command to learn
      // what changed.
      EXPECT_TRUE(e.payload.is_null());
      names.push_back(e.target.empty() ? e.event : e.event + ">" + e.target);
    }
    return names;
  }
  std::filesystem::path file() const { return dir / "permissions.json"; }

  // Hands the broker an engine request as the web view's producer does; answers the outcome
  // as soon as there is one.
  std::shared_ptr<std::optional<RequestOutcome>> request(const char* view, const char* page,
                                                         std::vector<PermissionKind> kinds) {
    // Shared by the test and the callback, because the broker may call back before
    // submit_engine_request returns or much later. An empty optional means the request is still
    // waiting.
    auto outcome = std::make_shared<std::optional<RequestOutcome>>();
    submit_engine_request(app, EngineRequest{view, page, std::nullopt, std::move(kinds),
                                             [outcome](RequestOutcome o) { *outcome = o; }});
    return outcome;
  }

  TempDir dir;
  CommandTable table;
  tov::testing::FakeApp app;
  std::string private_label;
};

using Names = std::vector<std::string>;

TEST_F(PermissionCommands, SetNormalizesTheOriginAndAnswersTheRecords) {
  Json records =
      ok("set_site_permission",
         {{"origin", "HTTPS://A.Example:443/path?q"}, {"kind", "camera"}, {"state", "allow"}});
  // The answer is the site's full list, not just the changed kind: 8 kinds are listed even when
  // nothing is recorded for them, with camera first.
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[0].dump(),
            R"({"kind":"camera","label":"Camera","state":"allow","defaultState":"ask"})");
  EXPECT_EQ(ok("permission_sites"), Json::array({"https://a.example"}));
  EXPECT_NE(read_text(file()).find("\"camera\": \"allow\""), std::string::npos);
  EXPECT_EQ(events(), Names{"permission-changed"});

  // "Allow" is not "allow": the decision goes back to ask.
  records = ok("set_site_permission",
               {{"origin", "https://a.example"}, {"kind", "camera"}, {"state", "Allow"}});
  EXPECT_EQ(records[0]["state"], "ask");
  EXPECT_EQ(ok("permission_sites"), Json::array());
  EXPECT_EQ(events(), Names{"permission-changed"});

  // The kind `unknown` changes nothing but still tells the windows.
  EXPECT_EQ(ok("set_site_permission",
               {{"origin", "https://a.example"}, {"kind", "unknown"}, {"state", "allow"}})
                .size(),
            8u);
  EXPECT_EQ(events(), Names{"permission-changed"});
}

TEST_F(PermissionCommands, VoidRequestsAnswerAnEmptyListAndTellNobody) {
  // One kind in the wrong case, one scheme that has no site permissions and one address without a
  // scheme. Such well-formed but meaningless arguments give an empty list, while a missing or
  // mistyped key gives an error.
  const Json cases[] = {
      {{"origin", "https://a.example"}, {"kind", "Camera"}, {"state", "allow"}},
      {{"origin", "ftp://a.example"}, {"kind", "camera"}, {"state", "allow"}},
      {{"origin", "a.example"}, {"kind", "camera"}, {"state", "block"}},
  };
  for (const auto& args : cases) EXPECT_EQ(ok("set_site_permission", args), Json::array());
  EXPECT_EQ(ok("reset_site_permission", {{"origin", "about:blank"}, {"kind", "camera"}}),
            Json::array());
  EXPECT_EQ(ok("reset_site_permissions", {{"origin", ""}}), Json::array());
  EXPECT_EQ(ok("site_permissions", {{"origin", "file:///x"}}), Json::array());
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PermissionCommands, ArgumentErrorsNameTheKeyAndTheCommand) {
  EXPECT_EQ(
      call("set_site_permission", {{"origin", "https://a.example"}, {"kind", "camera"}}).message(),
      "invalid args `state` for command `set_site_permission`: command set_site_permission "
      "missing required key state");
  // A negative number, a string and a fraction all fail while the arguments are read, before any
  // request is looked up. The number 7 further down passes that step and fails only because no
  // such request waits.
  for (const Json& id : {Json(-1), Json("7"), Json(1.5)}) {
    auto answered = call("answer_permission", {{"id", id}, {"answer", "allow"}});
    ASSERT_FALSE(answered);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(answered.message().rfind("invalid args `id` for command `answer_permission`", 0), 0u)
        << answered.message();
  }
  EXPECT_EQ(call("answer_permission", {{"id", 7}, {"answer", "allow"}}).message(),
            "that request is no longer waiting");
  EXPECT_TRUE(events().empty());
}

TEST_F(PermissionCommands, TabRecordsOnlyForWebPages) {
  ok("set_site_permission",
     {{"origin", "https://a.example"}, {"kind", "midi"}, {"state", "block"}});
  Json answer = ok("tab_site_permissions", {{"tabId", "tab-1"}});
  EXPECT_EQ(answer["origin"], "https://a.example");
  // Index 5 is midi in the fixed order of the listed kinds, the kind blocked above.
  EXPECT_EQ(answer["records"][5]["state"], "block");
  // A tab of another window is found too, read from the calling window's store.
  EXPECT_EQ(ok("tab_site_permissions", {{"tabId", "tab-4"}})["records"][5]["state"], "block");
  // An internal page, a failed load, a file address and an id no tab has. All four give a null
  // origin with no records instead of an error, even though the failed tab does hold an https
  // address.
  for (const char* id : {"tab-2", "tab-3", "tab-5", "tab-99"}) {
    EXPECT_EQ(ok("tab_site_permissions", {{"tabId", id}}).dump(), R"({"origin":null,"records":[]})")
        << id;
  }
}

TEST_F(PermissionCommands, ResetsTellTheWindowsEvenWithNothingToClear) {
  EXPECT_EQ(ok("reset_site_permissions", {{"origin", "https://a.example"}}).size(), 8u);
  // The answer is the number of sites that were cleared: 0 here, and 1 at the end, when b.example
  // has already been reset and only a.example is left.
  EXPECT_EQ(ok("reset_all_site_permissions"), 0);
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(events(), (Names{"permission-changed", "permission-changed"}));

  ok("set_site_permission",
     {{"origin", "https://a.example"}, {"kind", "camera"}, {"state", "block"}});
  ok("set_site_permission",
     {{"origin", "https://b.example"}, {"kind", "camera"}, {"state", "block"}});
  EXPECT_EQ(ok("reset_site_permissions", {{"origin", "https://b.example/x"}})[0]["state"], "ask");
  EXPECT_EQ(ok("permission_sites"), Json::array({"https://a.example"}));
  EXPECT_EQ(ok("reset_all_site_permissions"), 1);
  // Clearing the last site rewrites the file with an empty map; the file is not deleted.
  EXPECT_EQ(read_text(file()), "{\n  \"sites\": {}\n}");
}

TEST_F(PermissionCommands, PrivateWindowsKeepTheirOwnDecisionsInMemory) {
  ok("set_site_permission",
     {{"origin", "https://a.example"}, {"kind", "camera"}, {"state", "allow"}}, private_label);
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(ok("permission_sites", {}, private_label), Json::array({"https://a.example"}));
  EXPECT_EQ(ok("permission_sites"), Json::array());
  EXPECT_EQ(ok("site_permissions", {{"origin", "https://a.example"}}, private_label)[0]["state"],
            "allow");
  events();

  // The decisions go with the last private window, and the windows are told.
  forget_private_decisions_if_unused(app);
  // The private window is still open, so the call just above must have kept its decision. It must
  // also have sent nothing, since the single event expected below belongs to the second call.
  EXPECT_EQ(ok("permission_sites", {}, private_label).size(), 1u);
  browser::forget_window(app.state<browser::BrowserState>(), private_label);
  forget_private_decisions_if_unused(app);
  // Read from the store itself, because the private window that a command would be called from has
  // just been forgotten.
  EXPECT_TRUE(app.state<PrivateSitePermissions>().sites().empty());
  EXPECT_EQ(events(), Names{"permission-changed"});
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PermissionCommands, AllowOnceGrantsTheRequestAlone) {
  auto first = request("tab-1", "https://a.example/page", {PermissionKind::Notifications});
  // This tests the optional, not the outcome in it: false means that no answer has been given yet.
  EXPECT_FALSE(*first);
  EXPECT_EQ(events(), Names{"permission-requested>main"});
  const Json prompts = ok("permission_prompts");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0]["kinds"], Json::array({"notifications"}));
  // Prompts are listed per window, so the private window does not see a request made by a tab of
  // the main one.
  EXPECT_EQ(ok("permission_prompts", {}, private_label), Json::array());

  EXPECT_EQ(ok("answer_permission", {{"id", prompts[0]["id"]}, {"answer", "allow_once"}}), nullptr);
  EXPECT_EQ(*first, RequestOutcome::Granted);
  // The event is sent although allow_once records nothing: the prompt is gone, and the windows
  // have to learn of that too.
  EXPECT_EQ(events(), Names{"permission-changed"});
  EXPECT_EQ(ok("permission_sites"), Json::array());
  EXPECT_EQ(call("answer_permission", {{"id", prompts[0]["id"]}, {"answer", "allow"}}).message(),
            "that request is no longer waiting");

  // The next request asks again; "allow" is remembered and answers every later one at once.
  auto second = request("tab-1", "https://a.example/other", {PermissionKind::Notifications});
  const Json again = ok("permission_prompts");
  ASSERT_EQ(again.size(), 1u);
  ok("answer_permission", {{"id", again[0]["id"]}, {"answer", "allow"}});
  EXPECT_EQ(*second, RequestOutcome::Granted);
  events();
  auto third = request("tab-1", "https://a.example/", {PermissionKind::Notifications});
  // The outcome is already there when request() returns, because the recorded allow settles it
  // before any prompt is made. That is why no event and no prompt follow.
  EXPECT_EQ(*third, RequestOutcome::Granted);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(ok("permission_prompts"), Json::array());
  EXPECT_NE(read_text(file()).find("\"notifications\": \"allow\""), std::string::npos);
}

TEST_F(PermissionCommands, AnyOtherAnswerBlocksEveryKindOfTheGroup) {
  auto camera = request("tab-1", "https://a.example/", {PermissionKind::Camera});
  auto microphone = request("tab-1", "https://a.example/", {PermissionKind::Microphone});
  const Json prompts = ok("permission_prompts");
  // Two engine requests from the same tab and site share one prompt, so a single answer has to
  // settle both.
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0]["kinds"], Json::array({"camera", "microphone"}));

  // Answers are matched by exact case. ALLOW is not a known answer and counts as block, so an
  // unexpected word cannot grant anything.
  ok("answer_permission", {{"id", prompts[0]["id"]}, {"answer", "ALLOW"}});
  EXPECT_EQ(*camera, RequestOutcome::Denied);
  // The microphone is blocked for the site now: its own request has that answer too.
  EXPECT_EQ(*microphone, RequestOutcome::Denied);
  EXPECT_EQ(ok("permission_prompts"), Json::array());
  const Json records = ok("site_permissions", {{"origin", "https://a.example"}});
  EXPECT_EQ(records[0]["state"], "block");
  EXPECT_EQ(records[1]["state"], "block");

  // A blocked kind answers the next request at once, without a prompt.
  auto later = request("tab-1", "https://a.example/", {PermissionKind::Camera});
  EXPECT_EQ(*later, RequestOutcome::Denied);
}

// A page that asked many times needs one answer: the recorded decision settles every waiting
// request of the tab and site for that kind, and leaves the rest waiting.
TEST_F(PermissionCommands, ARecordedAnswerSettlesTheTabsRepeatedRequests) {
  struct Case {
    const char* answer;
    RequestOutcome first;
    std::optional<RequestOutcome> repeats;  // none: allow_once records nothing, they wait on
  };
  const Case cases[] = {
      {"allow", RequestOutcome::Granted, RequestOutcome::Granted},
      {"block", RequestOutcome::Denied, RequestOutcome::Denied},
      {"allow_once", RequestOutcome::Granted, std::nullopt},
  };
  // A request of a.example embedded in b.example's page of tab-1: another prompt, same site.
  const auto embedded = [&](std::vector<PermissionKind> kinds) {
    auto outcome = std::make_shared<std::optional<RequestOutcome>>();
    submit_engine_request(
        app, EngineRequest{"tab-1", "https://b.example/", "https://a.example/x", std::move(kinds),
                           [outcome](RequestOutcome o) { *outcome = o; }});
    return outcome;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Without this the decision recorded by the case before would answer the new requests at once
    // and no prompt would appear. It also sends an event, which the events() call below drops.
    ok("reset_all_site_permissions");
    std::vector<std::shared_ptr<std::optional<RequestOutcome>>> repeats;
    for (int i = 0; i < 230; ++i) {
      repeats.push_back(request("tab-1", "https://a.example/", {PermissionKind::Geolocation}));
    }
    auto other_site = request("tab-1", "https://b.example/", {PermissionKind::Geolocation});
    auto other_tab = request("tab-4", "https://a.example/", {PermissionKind::Geolocation});
    auto other_kind = embedded({PermissionKind::Notifications});
    auto same_kind = embedded({PermissionKind::Geolocation});
    // One engine request for two kinds, one of them undecided: it waits, whole.
    auto mixed = embedded({PermissionKind::Geolocation, PermissionKind::Camera});
    events();
    const Json prompts = ok("permission_prompts");
    // The three prompts are a.example's own page with its 230 repeats, b.example's own page, and
    // a.example embedded in b.example. The request of tab-4 belongs to the private window and is
    // not listed here.
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0]["kinds"], Json::array({"geolocation"}));
    ok("answer_permission", {{"id", prompts[0]["id"]}, {"answer", c.answer}});

    EXPECT_EQ(*repeats.front(), c.first);
    // Comparing with the optional covers both results: a recorded answer settles the other 229,
    // while after allow_once they must still be empty.
    for (std::size_t i = 1; i < repeats.size(); ++i) ASSERT_EQ(*repeats[i], c.repeats) << i;
    EXPECT_EQ(*same_kind, c.repeats);
    EXPECT_FALSE(*other_site);
    EXPECT_FALSE(*other_tab);
    EXPECT_FALSE(*other_kind);
    EXPECT_FALSE(*mixed);
    EXPECT_EQ(events(), Names{"permission-changed"});
    const Json left = ok("permission_prompts");
    // A recorded answer removes the first prompt and leaves two. After allow_once the 229
    // remaining repeats keep it alive, so there are still three.
    ASSERT_EQ(left.size(), c.repeats ? 2u : 3u);
    // Geolocation stays in the embedded prompt even when it has been decided, because the mixed
    // request still waits with both of its kinds.
    EXPECT_EQ(left.back()["kinds"], Json::array({"notifications", "geolocation", "camera"}));
    // Clears what is still waiting in both windows, so the next case counts its prompts from zero.
    for (const auto* view : {"tab-1", "tab-4"}) drop_pending_requests(app, view);
    ASSERT_EQ(app.state<PermissionBroker>().pending_count(), 0u);
  }
}

TEST_F(PermissionCommands, RequestsWithoutASiteOrTabAreDenied) {
  // The double dereference goes through the pointer and then the optional, so it relies on the
  // denial being given before request() returns.
  EXPECT_EQ(**request("tab-5", "file:///tmp/x.html", {PermissionKind::Geolocation}),
            RequestOutcome::Denied);
  EXPECT_EQ(**request("tab-99", "https://a.example/", {PermissionKind::Geolocation}),
            RequestOutcome::Denied);
  EXPECT_EQ(app.state<PermissionBroker>().pending_count(), 0u);
  EXPECT_TRUE(events().empty());
}

TEST_F(PermissionCommands, APageThatGoesAwayTakesItsRequestsDenied) {
  // The drop below is called through the browser's own function, and the fixture does not install
  // the hooks that tie it to the permission code.
  install_permission_hooks(app);
  auto waiting = request("tab-1", "https://a.example/", {PermissionKind::Geolocation});
  auto other = request("tab-4", "https://a.example/", {PermissionKind::Geolocation});
  events();
  browser::drop_page_permission_requests(app, "tab-1");
  EXPECT_EQ(*waiting, RequestOutcome::Denied);
  EXPECT_FALSE(*other);
  EXPECT_EQ(events(), Names{"permission-changed"});
  // Nothing of tab-1 waits any more, so a second drop must stay silent; an event is sent only when
  // a request was really taken away.
  browser::drop_page_permission_requests(app, "tab-1");
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(ok("permission_prompts", {}, private_label).size(), 1u);
}

}  // namespace
}  // namespace tov::permissions
