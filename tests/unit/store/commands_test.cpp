/*
 * Runs the store's commands by name, as a window would, against a real Store in a temporary
 * folder. The fixture registers the commands in a table, and its helpers look one up, call it and
 * unwrap the answer. Tests then compare three effects: the answer, the files written and the
 * events sent. Files are often deleted just before a call, so that their presence afterwards shows
 * whether that call saved. Events are drained at each check, so every check covers only what
 * happened since the one before.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <optional>

#include "core/window_privacy.h"
#include "store/autofill_tabs.h"
#include "store/run_state.h"
#include "store/settings_view.h"
#include "store/store.h"
#include "store/store_commands.h"
#include "store/whats_new.h"
#include "support/fake_app.h"
#include "support/fake_shell.h"
#include "temp_dir.h"

namespace tov::store {
namespace {

using tov::testing::FakeShell;
using tov::testing::TempDir;

// Lets a test supply the shell that commands reach through the app. The pointer is not owned and
// stays null until the fixture sets it.
class ShellApp : public tov::testing::FakeApp {
 public:
  Shell* shell() override { return m_shell; }
  Shell* m_shell = nullptr;
};

// Gives each test its own folder, command table, app and shell. The folder is declared first and
// so destroyed last, after the app that manages the store reading from it.
class StoreCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    register_store_commands(table);
    app.manage(Store::load(dir.path()));
    app.m_shell = &shell;
    // Discards events raised during setup, so a test's first check sees only its own.
    app.take_events();
  }

  // Runs a command through whichever of its two handler forms it has. An unknown name, or a
  // deferred command that has not answered on return, becomes an error result instead of a crash
  // or a wait.
  CommandResult call(const std::string& name, Json args = Json::object(),
                     std::string window = "main") {
    const CommandEntry* entry = table.find(name);
    if (!entry) return make_error("no command " + name);
    Call c{app, name, std::move(args)};
    c.caller = Caller{window, window};
    if (!entry->later) return entry->handler(c);
    // The fakes answer at once, so a command answered later has answered on return.
    std::optional<CommandResult> answer;
    // The callback writes to a local variable by reference, so it must not be kept and run after
    // this function returns.
    entry->later(c, [&](CommandResult r) { answer = std::move(r); });
    if (!answer) return make_error("no answer");
    return std::move(*answer);
  }
  // A failed command is recorded as a test failure but yields null, so the test goes on; use
  // call() where a refusal is expected.
  Json ok(const std::string& name, Json args = Json::object()) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.message());
    return r.ok() ? *r : Json();
  }
  // Takes the pending events, which empties the list, and returns their names in order. It also
  // checks that none carries a payload, so a listener has to fetch the new state itself.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& e : app.take_events()) {
      EXPECT_TRUE(e.payload.is_null());
      names.push_back(e.event);
    }
    return names;
  }
  Store& store() { return app.state<Store>(); }

  TempDir dir;
  CommandTable table;
  ShellApp app;
  FakeShell shell;
};

using Names = std::vector<std::string>;

// Comparing the dumped text pins the key order and number format as well as the defaults, so
// adding or moving a field in the view needs a change here.
TEST_F(StoreCommands, BrowserSettingsViewOnANewProfile) {
  EXPECT_EQ(
      browser_settings(store()).dump(),
      R"({"searchEngine":"google","startup":"restore","chromeBehaviour":"always","homepage":null,)"
      R"("defaultZoom":1.0,"newTabRecents":true,"showBookmarksBar":false,"memorySaver":false,)"
      R"("energySaver":false,"autofill":true,"passwordSaveOffers":true,"zoomMin":0.25,"zoomMax":5.0,)"
      R"("searchEngines":[{"value":"google","label":"Google"},{"value":"duckDuckGo","label":"DuckDuckGo"},)"
      R"({"value":"bing","label":"Bing"},{"value":"brave","label":"Brave"}],)"
      R"("startupOptions":[{"value":"restore","label":"Reopen previous tabs"},{"value":"newTab","label":"New Tab page"}],)"
      R"("chromeOptions":[{"value":"always","label":"Always visible"},{"value":"autoHide","label":"Hide until pointer reaches top"}]})");
  EXPECT_EQ(ok("get_browser_settings"), to_answer(browser_settings(store())));
  EXPECT_TRUE(event_names().empty());
}

struct RefusalCase {
  const char* command;
  const char* key;
  const char* value;
  const char* error;
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of RefusalCase;
// without it, failures would show the struct as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.command << " " << c.value;
}

class SettingRefusals : public StoreCommands, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SettingRefusals, ChangeNothing) {
  const auto& c = GetParam();
  // Removed first, so that the file's absence after the call proves that the refused command saved
  // nothing.
  std::filesystem::remove(dir / "settings.json");
  auto r = call(c.command, Json{{c.key, c.value}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), c.error);
  EXPECT_FALSE(dir.exists("settings.json"));
  EXPECT_TRUE(event_names().empty());
  EXPECT_EQ(store().settings().bui_complete, false);
}

// The values are near misses: matching neither folds case nor trims, so "Google" is refused where
// "google" is valid, and " bing" fails on its leading space.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingRefusals,
    ::testing::Values(
        RefusalCase{"set_search_engine", "engine", "Google", "unknown search engine `Google`"},
        RefusalCase{"set_search_engine", "engine", " bing", "unknown search engine ` bing`"},
        RefusalCase{"set_startup", "startup", "newtab", "unknown startup behaviour `newtab`"},
        RefusalCase{"set_chrome_behaviour", "behaviour", "AutoHide",
                    "unknown chrome behaviour `AutoHide`"}));

TEST_F(StoreCommands, ArgumentErrorsComeBeforeAnyChange) {
  auto r = call("set_memory_saver", Json{{"enabled", "yes"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(),
            "invalid args `enabled` for command `set_memory_saver`: invalid type: string "
            "\"yes\", expected a boolean");
  // A missing argument is refused as well, not filled in with a default.
  EXPECT_FALSE(call("set_default_zoom", Json::object()).ok());
  EXPECT_TRUE(event_names().empty());
}

TEST_F(StoreCommands, SettersSaveEmitAndAnswerTheView) {
  Json view = ok("set_search_engine", Json{{"engine", "bing"}});
  EXPECT_EQ(view["searchEngine"], "bing");
  EXPECT_EQ(event_names(), Names{"settings-changed"});
  EXPECT_EQ(read_settings_file(dir.read("settings.json"))->search_engine, SearchEngine::Bing);

  // The same value again still saves and emits.
  std::filesystem::remove(dir / "settings.json");
  ok("set_search_engine", Json{{"engine", "bing"}});
  EXPECT_TRUE(dir.exists("settings.json"));
  EXPECT_EQ(event_names(), Names{"settings-changed"});

  struct Switch {
    const char* command;
    const char* key;
    const char* view_key;
  };
  // Both values are tried because the defaults differ: newTabRecents starts true and memorySaver
  // false, so a setter that did nothing would fail on one of the two.
  for (auto s : {Switch{"set_new_tab_recents", "show", "newTabRecents"},
                 Switch{"set_show_bookmarks_bar", "show", "showBookmarksBar"},
                 Switch{"set_memory_saver", "enabled", "memorySaver"},
                 Switch{"set_energy_saver", "enabled", "energySaver"},
                 Switch{"set_password_save_offers", "enabled", "passwordSaveOffers"},
                 Switch{"set_autofill", "enabled", "autofill"}}) {
    for (bool value : {true, false}) {
      Json answer = ok(s.command, Json{{s.key, value}});
      EXPECT_EQ(answer[s.view_key], value) << s.command;
      EXPECT_EQ(event_names(), Names{"settings-changed"});
    }
  }
  ok("set_startup", Json{{"startup", "newTab"}});
  ok("set_chrome_behaviour", Json{{"behaviour", "autoHide"}});
  // Loading a second store from the same folder shows that the values reached the disk and not
  // just memory.
  auto reloaded = Store::load(dir.path());
  EXPECT_EQ(reloaded->startup(), StartupBehaviour::NewTab);
  EXPECT_EQ(reloaded->settings().chrome_behaviour, ChromeBehaviour::AutoHide);
}

TEST_F(StoreCommands, Homepage) {
  struct Case {
    Json args;
    Json stored;
  };
  // Null, a missing key, empty text and blanks all clear the homepage. Text with anything else in
  // it is stored as given, outer spaces included.
  for (const auto& c :
       {Case{Json{{"homepage", nullptr}}, nullptr}, Case{Json::object(), nullptr},
        Case{Json{{"homepage", ""}}, nullptr}, Case{Json{{"homepage", "  \t "}}, nullptr},
        Case{Json{{"homepage", " https://a.example/ "}}, " https://a.example/ "}}) {
    // Sets a value first, so a null afterwards has to come from the call under test.
    ok("set_homepage", Json{{"homepage", "x"}});
    Json view = ok("set_homepage", c.args);
    EXPECT_EQ(view["homepage"], c.stored) << c.args;
  }
}

TEST_F(StoreCommands, DefaultZoomIsKeptWithinItsLimits) {
  // Out-of-range values move to the nearest limit, 0.1 to 0.25 and 7.0 to 5.0, and the limits
  // themselves are allowed.
  for (auto [given, stored] :
       {std::pair{0.1, 0.25}, {7.0, 5.0}, {1.25, 1.25}, {0.25, 0.25}, {5.0, 5.0}}) {
    Json view = ok("set_default_zoom", Json{{"zoom", given}});
    EXPECT_EQ(view["defaultZoom"].get<double>(), stored);
  }
  // A whole number in the JSON is accepted where a fraction is usual.
  ok("set_default_zoom", Json{{"zoom", 2}});
  EXPECT_EQ(store().default_zoom(), 2.0);
  // Values that are not finite fall back to 1.0; minus infinity does not become the lower limit of
  // 0.25.
  EXPECT_EQ(clamp_default_zoom(std::nan("")), 1.0);
  EXPECT_EQ(clamp_default_zoom(-INFINITY), 1.0);
}

TEST_F(StoreCommands, AutofillTellsTheTabsBeforeTheEvent) {
  std::vector<std::string> order;
  // Stands in for the open tabs and checks, from inside the command, the order of its steps: the
  // store already holds the new value, and no event has been sent yet.
  app.manage(std::make_shared<AutofillTabs>(AutofillTabs{[&](App& a, bool enabled) {
    order.push_back(std::string("tabs ") + (enabled ? "on" : "off"));
    EXPECT_FALSE(a.state<Store>().autofill());  // already stored
    EXPECT_TRUE(static_cast<tov::testing::FakeApp&>(a).events.empty());
  }}));
  ok("set_autofill", Json{{"enabled", false}});
  EXPECT_EQ(order, Names{"tabs off"});
  EXPECT_EQ(event_names(), Names{"settings-changed"});
}

TEST_F(StoreCommands, CompleteBuiBringsUpTheMainWindow) {
  shell.windows = {"main", "setup"};
  EXPECT_EQ(ok("bui_complete"), false);
  auto r = call("complete_bui", Json::object(), "setup");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_TRUE(r->is_null());
  // The order matters: setup is hidden before main appears, and it is closed last, once main is
  // shown and focused.
  EXPECT_EQ(shell.calls, (Names{"hide setup", "show main", "focus main", "close setup"}));
  EXPECT_EQ(event_names(), Names{"bui-completed"});
  EXPECT_EQ(ok("bui_complete"), true);
  EXPECT_TRUE(Store::load(dir.path())->bui_complete());
}

TEST_F(StoreCommands, CompleteBuiWithoutAMainWindowKeepsWhatWasDone) {
  // With no main window the command fails late. The completed flag is already saved and the event
  // sent, and setup is hidden but not closed.
  shell.windows = {"setup"};
  auto r = call("complete_bui", Json::object(), "setup");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "main window is unavailable");
  EXPECT_EQ(shell.calls, Names{"hide setup"});
  EXPECT_EQ(event_names(), Names{"bui-completed"});
  EXPECT_TRUE(Store::load(dir.path())->bui_complete());
}

TEST_F(StoreCommands, DownloadFolder) {
  EXPECT_TRUE(ok("get_download_dir").is_null());
  std::filesystem::remove(dir / "settings.json");
  EXPECT_TRUE(ok("clear_download_dir").is_null());
  EXPECT_TRUE(dir.exists("settings.json"));  // saved even with no folder set

  shell.dialog_answers = {std::string("/home/u/Downloads")};
  // The answer is the folder now in force, which is why the cancelled picker below still answers
  // the earlier choice and writes no file.
  EXPECT_EQ(ok("pick_download_dir"), "/home/u/Downloads");
  ASSERT_EQ(shell.dialogs.size(), 1u);
  EXPECT_EQ(shell.dialogs[0].kind, DialogKind::SelectFolder);
  EXPECT_EQ(ok("get_download_dir"), "/home/u/Downloads");

  std::filesystem::remove(dir / "settings.json");
  shell.dialog_answers = {std::nullopt};  // cancelled
  EXPECT_EQ(ok("pick_download_dir"), "/home/u/Downloads");
  EXPECT_FALSE(dir.exists("settings.json"));
  EXPECT_TRUE(event_names().empty());
}

TEST_F(StoreCommands, AFolderPickerThatEndsWithoutAnAnswerIsReported) {
  // The callback is destroyed uncalled when this lambda returns. The command has to notice that
  // and answer with an error, or its caller would wait for ever.
  shell.on_dialog = [](const DialogRequest&, DialogCallback) {};  // dropped unanswered
  auto r = call("pick_download_dir");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "the folder picker closed without an answer");
  EXPECT_TRUE(ok("get_download_dir").is_null());

  // A picker that answers twice: the first answer counts, the second is ignored.
  shell.on_dialog = [](const DialogRequest&, DialogCallback done) {
    done(std::string("/first"));
    done(std::string("/second"));
  };
  EXPECT_EQ(ok("pick_download_dir"), "/first");
  EXPECT_EQ(ok("get_download_dir"), "/first");
}

// A picker the person leaves open holds no thread: dispatching returns with no answer, and the
// answer comes when the picker closes.
TEST_F(StoreCommands, AFolderPickerLeftOpenHoldsNoThread) {
  DialogCallback open_picker;
  // Keeps the callback beyond the request, as a dialog left open does, so the test decides when it
  // closes.
  shell.on_dialog = [&](const DialogRequest&, DialogCallback done) {
    open_picker = std::move(done);
  };
  std::optional<CommandResult> answer;
  // Goes to dispatch directly, because call() would report the missing answer as an error. A true
  // result here means only that the command was taken, not that it has answered.
  ASSERT_TRUE(dispatch(table, Call{app, "pick_download_dir"},
                       [&](CommandResult r) { answer = std::move(r); }));
  ASSERT_TRUE(open_picker);
  EXPECT_FALSE(answer.has_value());
  open_picker(std::string("/picked"));
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->message();
  EXPECT_EQ(answer->value(), "/picked");
  EXPECT_EQ(ok("get_download_dir"), "/picked");
}

// Builds a visit whose three number fields all hold the given time, so a test can recognise it by
// that number.
HistoryEntry visit(std::string url, std::uint64_t at) {
  return HistoryEntry{std::move(url), "t", at, at, at, std::nullopt, "main", "tab-1"};
}

TEST_F(StoreCommands, HistoryReadsAndRecentPages) {
  EXPECT_EQ(ok("get_history"), Json::array());
  store().update_history([](std::vector<HistoryEntry>& h) {
    h = {visit("https://a/", 1), visit("https://b/", 2), visit("https://a/", 3)};
    // Changes the history in memory without writing the file, which keeps later checks on
    // history.json meaningful.
    return Save::No;
  });
  Json all = ok("get_history");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["visited_at"], 1);
  EXPECT_EQ(all[2]["url"], "https://a/");
  EXPECT_TRUE(all[0]["predecessor_id"].is_null());

  // The full history comes back in stored order, while recent pages come newest first, so the
  // visit at 3 leads. Two visits to one address stay separate entries.
  EXPECT_EQ(ok("recent_pages", Json{{"limit", 0}}), Json::array());
  Json recent = ok("recent_pages", Json{{"limit", 8}});
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0]["visited_at"], 3);
  EXPECT_EQ(recent[2]["visited_at"], 1);

  store().update_history([](std::vector<HistoryEntry>& h) {
    // Adds 50 visits to the 3 above, so a limit of 100 could return 53; the command caps it at 24.
    // A negative limit is refused outright, not raised to zero.
    for (std::uint64_t i = 10; i < 60; ++i) h.push_back(visit("https://x/", i));
    return Save::No;
  });
  EXPECT_EQ(ok("recent_pages", Json{{"limit", 100}}).size(), 24u);
  EXPECT_FALSE(call("recent_pages", Json{{"limit", -1}}).ok());
  EXPECT_TRUE(event_names().empty());
}

// A private window's New Tab page may ask, but the profile's history never reaches it.
TEST_F(StoreCommands, RecentPagesAreRefusedToAPrivateWindow) {
  // Marks one window label as private. The same command is then called from that label and from
  // "main", so only the caller decides the outcome.
  app.manage(
      std::make_shared<WindowPrivacy>([](std::string_view label) { return label == "window-2"; }));
  store().update_history([](std::vector<HistoryEntry>& h) {
    h = {visit("https://a/", 1)};
    return Save::No;
  });
  auto refused = call("recent_pages", Json{{"limit", 8}}, "window-2");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), kRecentPagesPrivateRefusal);
  EXPECT_EQ(ok("recent_pages", Json{{"limit", 8}}).size(), 1u);
}

TEST_F(StoreCommands, RemoveVisitAndClearing) {
  store().update_history([](std::vector<HistoryEntry>& h) {
    // Two identical visits, then two that differ only in letter case or the final slash, then two
    // later ones for clearing by time.
    h = {visit("https://a/", 5), visit("https://a/", 5), visit("https://A/", 5),
         visit("https://a", 5),  visit("https://b/", 7), visit("https://c/", 9)};
    return Save::No;
  });
  // The address matches but the time does not, so nothing is removed and no file is written.
  EXPECT_EQ(ok("remove_visit", Json{{"url", "https://a/"}, {"visitedAt", 6}}), false);
  EXPECT_FALSE(dir.exists("history.json"));
  EXPECT_EQ(ok("remove_visit", Json{{"url", "https://a/"}, {"visitedAt", 5}}), true);
  EXPECT_EQ(store().history().size(), 4u);  // both exact matches gone, the look-alikes stay
  EXPECT_EQ(read_history_file(dir.read("history.json"))->size(), 4u);

  // Times now run 5, 5, 7, 9. A start of 10 removes none, 7 removes the last two, and 0 removes
  // the rest.
  EXPECT_EQ(ok("clear_history_since", Json{{"since", 10}}), 0);
  EXPECT_EQ(ok("clear_history_since", Json{{"since", 7}}), 2);  // a visit at exactly 7 goes
  EXPECT_EQ(store().history().size(), 2u);
  EXPECT_EQ(ok("clear_history_since", Json{{"since", 0}}), 2);
  EXPECT_TRUE(store().history().empty());

  std::filesystem::remove(dir / "history.json");
  // Clearing an empty history still writes the file, here as an empty list.
  EXPECT_TRUE(ok("clear_history").is_null());
  EXPECT_EQ(dir.read("history.json"), R"({"entries":[]})");
  EXPECT_TRUE(event_names().empty());
}

TEST_F(StoreCommands, DownloadRecords) {
  EXPECT_EQ(ok("get_downloads"), Json::array());
  store().begin_download("https://x/a", "/d/a", 1);
  store().begin_download("https://x/b", "/d/b", 2);
  Json list = ok("get_downloads");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["fileName"], "a");
  EXPECT_EQ(list[0]["state"], "running");

  std::filesystem::remove(dir / "downloads.json");
  // An unknown id answers false and skips the save.
  EXPECT_EQ(ok("remove_download", Json{{"id", 9}}), false);
  EXPECT_FALSE(dir.exists("downloads.json"));
  EXPECT_EQ(ok("remove_download", Json{{"id", 1}}), true);
  EXPECT_EQ(ok("get_downloads").size(), 1u);
  EXPECT_TRUE(event_names().empty());  // removing one record tells nobody

  // Record 2 still exists, so 2.0 would match if fractions were converted; ids have to be unsigned
  // whole numbers.
  for (Json bad : {Json{{"id", 2.0}}, Json{{"id", -1}}, Json::object()}) {
    EXPECT_FALSE(call("remove_download", bad).ok()) << bad;
  }
  EXPECT_EQ(ok("get_downloads").size(), 1u);

  EXPECT_TRUE(ok("clear_downloads").is_null());
  EXPECT_EQ(event_names(), Names{"downloads-changed"});
  // After two downloads the stored next_id is 2, the last id given out. It outlives the clearing,
  // so the next download gets 3 and no id is reused.
  EXPECT_EQ(dir.read("downloads.json"), R"({"next_id":2,"items":[]})");
  ok("clear_downloads");  // empty already: written and announced all the same
  EXPECT_EQ(event_names(), Names{"downloads-changed"});
  EXPECT_EQ(store().begin_download("u", "/d/c", 3).id, 3u);
}

// Adds a run state to the store commands' setup. The base setup has to run first, as it registers
// the commands and manages the store.
class WhatsNew : public StoreCommands {
 protected:
  void SetUp() override {
    StoreCommands::SetUp();
    app.manage(std::make_shared<RunStateHandle>());
  }
};

TEST_F(WhatsNew, ReleaseNotes) {
  Json notes = ok("whats_new_release");
  EXPECT_EQ(notes["version"], running_version());
  // The version of the notes is kept apart from the running version, and it is the one that
  // marking as seen stores.
  EXPECT_EQ(notes["notesVersion"], "1.0.0-preview.12");
  EXPECT_EQ(notes["released"], "2026-11-10");
  EXPECT_EQ(notes["patch"], false);
  ASSERT_EQ(notes["sections"].size(), 3u);
  EXPECT_EQ(notes["sections"][1]["icon"], "form");
  EXPECT_EQ(notes["sections"][0]["items"].size(), 2u);
}

TEST_F(WhatsNew, StateAndMarkingSeen) {
  Json state = ok("whats_new_state");
  EXPECT_EQ(state["currentVersion"], running_version());
  EXPECT_TRUE(state["seenVersion"].is_null());
  EXPECT_EQ(state["updated"], false);
  EXPECT_EQ(state["unseen"], true);

  std::filesystem::remove(dir / "settings.json");
  Json marked = ok("mark_whats_new_seen");
  EXPECT_EQ(marked["seenVersion"], "1.0.0-preview.12");
  EXPECT_EQ(marked["unseen"], false);
  EXPECT_TRUE(dir.exists("settings.json"));
  // Marking twice gives the same answer, so a repeated call does no harm.
  EXPECT_EQ(ok("mark_whats_new_seen"), marked);
  EXPECT_TRUE(event_names().empty());
  EXPECT_EQ(Store::load(dir.path())->whats_new_seen(), "1.0.0-preview.12");
}

TEST_F(WhatsNew, UpdatedAndUnseenCompareTextsExactly) {
  // Stores the seen version, then builds the state against a fixed current version, so the results
  // do not depend on the build under test.
  auto state_for = [&](std::optional<std::string> previous, std::optional<std::string> seen) {
    store().change_settings([&](SettingsFile& s) { s.whats_new_seen = seen; });
    return build_whats_new_state(store(), "1.0.0-preview.12", previous);
  };
  EXPECT_TRUE(state_for("1.0.0-preview.11", std::nullopt).updated);
  EXPECT_TRUE(state_for("2.0.0", std::nullopt).updated);  // a downgrade counts too
  EXPECT_FALSE(state_for("1.0.0-preview.12", std::nullopt).updated);
  EXPECT_FALSE(state_for(std::nullopt, std::nullopt).updated);
  // Any difference in the text counts, even letter case, so this seen version does not match the
  // current one.
  EXPECT_TRUE(state_for(std::nullopt, "1.0.0-PREVIEW.12").unseen);
  EXPECT_FALSE(state_for(std::nullopt, "1.0.0-preview.12").unseen);
}

}  // namespace
}  // namespace tov::store
