/*
 * Exercises the browser's window and tab model without a display. Tab records live in
 * state.windows and window entries, profiles and sessions in state.window_manager, each reached
 * through a lock; small helpers build the tabs, windows and requests. The tests end their guard on
 * state.windows before passing the whole state to a function, and new tests should do the same,
 * since such a function may need that lock. Activation is tested on a bare BrowserWindow, where
 * the returned plan and the changed tabs are checked together.
 */
#include "browser/model/browser_state.h"

#include <gtest/gtest.h>

namespace tov::browser {
namespace {

// The id doubles as the view label. Without an explicit url, a web target supplies its own, and
// every other target gets the new-tab address, even one for History. The title starts as a copy of
// the url, so a test about titles has to set its own.
Tab make_tab(std::string id, TabTarget target, std::string url = "") {
  Tab tab;
  tab.id = id;
  tab.label = id;
  tab.target = target;
  tab.url = url.empty()
                ? (std::holds_alternative<WebTarget>(target) ? std::get<WebTarget>(target).url
                                                             : "tovrelin//newtab")
                : url;
  tab.title = tab.url;
  return tab;
}

Tab web(std::string id, std::string url = "https://example.com/") {
  return make_tab(std::move(id), WebTarget{url});
}

std::vector<std::string> ids(const std::vector<Tab>& tabs) {
  std::vector<std::string> out;
  for (const auto& t : tabs) out.push_back(t.id);
  return out;
}

TEST(LooksLikePdf, Cases) {
  // The ending is judged after the query and fragment are cut off and trailing blanks, including
  // the no-break space, are dropped. That is why "doc.PDF?download=1" counts while
  // "view?file=doc.pdf" does not: its file name is inside the query. The dot is required.
  const std::pair<std::string_view, bool> cases[] = {
      {".pdf", true},
      {"pdf", false},
      {"", false},
      {"https://x/doc.PDF?download=1", true},
      {"https://x/view?file=doc.pdf", false},
      {"https://x/doc.pdf#page=2", true},
      {"report.pdf \t\u00a0", true},
      {"https://x/doc.pdfx", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(looks_like_pdf(text), expected) << text;
}

TEST(Snapshot, UnknownLabelAppendsAnEmptyRecord) {
  BrowserState state;
  // Asking for a snapshot is not a pure read: the unknown label gets a record with default values,
  // which later counts of state.windows will include.
  EXPECT_TRUE(window_tabs_snapshot(state, "window-5").empty());
  auto windows = state.windows.lock();
  ASSERT_EQ(windows->size(), 1u);
  EXPECT_EQ((*windows)[0].label, "window-5");
  EXPECT_EQ((*windows)[0].zoom, 1.0);
  EXPECT_EQ((*windows)[0].find.support, FindSupport::Unsupported);
}

TEST(Snapshot, RecomputesPdfOnTheCopyOnly) {
  BrowserState state;
  {
    auto windows = state.windows.lock();
    auto& tabs = window_record(*windows, "main").tabs;
    tabs.push_back(web("tab-1", "https://x/doc.PDF?x=1"));
    // An internal page is never a document, even when its address ends in ".pdf".
    tabs.push_back(make_tab("tab-2", InternalTarget{InternalRoute::NewTab}, "tovrelin//a.pdf"));
    Tab titled = web("tab-3", "https://x/page");
    // The address of this tab says nothing about a PDF, so the title alone has to decide, with its
    // trailing spaces ignored.
    titled.title = "Annual report.pdf  ";
    tabs.push_back(titled);
    tabs.push_back(web("tab-4", "https://x/?f=a.pdf"));
    // A PDF's address whose load failed shows the failure page, not a document.
    tabs.push_back(make_tab("tab-5", FailedTarget{"https://x/doc.pdf", LoadFailure::Insecure},
                            "https://x/doc.pdf"));
  }
  auto snapshot = window_tabs_snapshot(state, "main");
  ASSERT_EQ(snapshot.size(), 5u);
  EXPECT_TRUE(snapshot[0].pdf);
  EXPECT_FALSE(snapshot[1].pdf);
  EXPECT_TRUE(snapshot[2].pdf);
  EXPECT_FALSE(snapshot[3].pdf);
  EXPECT_FALSE(snapshot[4].pdf);
  auto windows = state.windows.lock();
  // The stored flag stays false although the snapshot's copy said true, so code reading the record
  // directly cannot rely on it.
  EXPECT_FALSE(find_window(*windows, "main")->tabs[0].pdf);
}

TEST(PinnedFirst, IsStable) {
  BrowserState state;
  {
    auto windows = state.windows.lock();
    auto& tabs = window_record(*windows, "main").tabs;
    for (int i = 1; i <= 3; ++i) tabs.push_back(web("tab-" + std::to_string(i)));
    // With the third tab pinned, it moves to the front and the other two keep their order: 3, 1,
    // 2.
    tabs[2].pinned = true;
  }
  find_window_tabs(state, "main");
  EXPECT_EQ(ids(window_tabs_snapshot(state, "main")),
            (std::vector<std::string>{"tab-3", "tab-1", "tab-2"}));

  std::vector<Tab> many;
  // Every third tab is pinned, which makes 15 of 45: t0, t3 and so on to t42 take positions 0 to
  // 14, and t1, t2, t4 follow up to t44. At this length an unstable sort could shuffle equal tabs,
  // which three tabs might not reveal.
  for (int i = 0; i < 45; ++i) {
    many.push_back(web("t" + std::to_string(i)));
    many.back().pinned = i % 3 == 0;
  }
  sort_pinned_first(many);
  for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(many[i].id, "t" + std::to_string(3 * i));
  EXPECT_EQ(many[15].id, "t1");
  EXPECT_EQ(many[16].id, "t2");
  EXPECT_EQ(many.back().id, "t44");
}

BrowserWindow window_with(std::vector<Tab> tabs) {
  BrowserWindow window;
  window.label = "main";
  window.tabs = std::move(tabs);
  return window;
}

TEST(Activation, UnknownIdLeavesEveryTabInactive) {
  auto window = window_with({web("tab-1"), web("tab-2")});
  window.tabs[0].active = true;
  auto plan = apply_tab_activation(window, "tab-9", 1000, MemorySaver::Off, EnergySaver::Off);
  EXPECT_FALSE(window.tabs[0].active);
  EXPECT_FALSE(window.tabs[1].active);
  // The extra parentheses are needed because the preprocessor would otherwise split the macro's
  // arguments at the comma inside the braces.
  EXPECT_EQ(plan.hide, (std::vector<std::string>{"tab-1", "tab-2"}));
  EXPECT_EQ(plan.active_label, std::nullopt);
  // The requested id is stored even though no tab carries it, so a lookup by active_tab can come
  // back empty.
  EXPECT_EQ(window.active_tab, "tab-9");
}

TEST(Activation, ActiveTabGetsTimeLabelAndAddress) {
  auto window = window_with({web("tab-1", "https://a.example"), web("tab-2")});
  window.tabs[0].sleeping = true;
  auto plan = apply_tab_activation(window, "tab-1", 5000, MemorySaver::Off, EnergySaver::Off);
  EXPECT_TRUE(window.tabs[0].active);
  EXPECT_FALSE(window.tabs[0].sleeping);
  EXPECT_EQ(window.tabs[0].last_active, 5000u);
  EXPECT_EQ(plan.active_label, "tab-1");
  // The plan carries the parsed form of the address, hence the slash that the tab's own url lacks.
  EXPECT_EQ(plan.active_address, "https://a.example/");
  EXPECT_EQ(plan.hide, std::vector<std::string>{"tab-2"});
  EXPECT_TRUE(plan.sleep.empty());

  auto internal = window_with({make_tab("tab-3", InternalTarget{InternalRoute::History})});
  auto internal_plan =
      apply_tab_activation(internal, "tab-3", 1, MemorySaver::On, EnergySaver::Off);
  EXPECT_EQ(internal_plan.active_label, "tab-3");
  // Internal pages still have a label to show but no web address to report.
  EXPECT_EQ(internal_plan.active_address, std::nullopt);
}

TEST(Activation, MemorySaverSleepsIdleWebTabs) {
  // Being constexpr lets the lambdas below read it without a capture. A capture would stop them
  // from converting to the plain function pointer that adjust needs.
  constexpr std::uint64_t now = 10'000'000;
  struct Case {
    const char* name;
    std::uint64_t idle;
    MemorySaver memory;
    EnergySaver energy;
    void (*adjust)(Tab&);
    bool sleeps;
  };
  auto none = [](Tab&) {};
  // Times are in milliseconds. The limit is inclusive, so 600000 sleeps and 599999 does not, and
  // energy saver halves it to 300000. Energy saver has no effect of its own: with memory saver
  // off, even 900000 leaves the tab awake.
  const Case cases[] = {
      {"exactly ten minutes", 600000, MemorySaver::On, EnergySaver::Off, none, true},
      {"just under ten minutes", 599999, MemorySaver::On, EnergySaver::Off, none, false},
      {"five minutes with energy saver", 300000, MemorySaver::On, EnergySaver::On, none, true},
      {"five minutes without energy saver", 300000, MemorySaver::On, EnergySaver::Off, none, false},
      {"memory saver off", 900000, MemorySaver::Off, EnergySaver::On, none, false},
      {"pinned", 900000, MemorySaver::On, EnergySaver::Off, [](Tab& t) { t.pinned = true; }, false},
      {"audible", 900000, MemorySaver::On, EnergySaver::Off, [](Tab& t) { t.audio = true; }, false},
      {"loading", 900000, MemorySaver::On, EnergySaver::Off, [](Tab& t) { t.loading = true; },
       false},
      {"already sleeping", 900000, MemorySaver::On, EnergySaver::Off,
       [](Tab& t) { t.sleeping = true; }, false},
      {"internal page", 900000, MemorySaver::On, EnergySaver::Off,
       [](Tab& t) { t.target = InternalTarget{InternalRoute::Settings}; }, false},
      {"unparsable address", 900000, MemorySaver::On, EnergySaver::Off,
       [](Tab& t) { t.target = WebTarget{"not a url"}; }, false},
      {"activated in the future", 0, MemorySaver::On, EnergySaver::Off,
       [](Tab& t) { t.last_active = now + 1000; }, false},
  };
  for (const auto& c : cases) {
    auto window = window_with({web("tab-1"), web("tab-2")});
    // For an idle time of 600000 this gives 9400000. The adjustment runs afterwards so that it can
    // replace the value: the "future" case sets 10001000, where a plain unsigned now minus
    // last_active would wrap round to a huge idle time.
    window.tabs[1].last_active = now - c.idle;
    c.adjust(window.tabs[1]);
    // Has to be read before activation. A tab already asleep stays asleep but is not listed in
    // plan.sleep again, so the two checks below differ for it.
    const bool was_sleeping = window.tabs[1].sleeping;
    auto plan = apply_tab_activation(window, "tab-1", now, c.memory, c.energy);
    EXPECT_EQ(!plan.sleep.empty(), c.sleeps) << c.name;
    EXPECT_EQ(window.tabs[1].sleeping, c.sleeps || was_sleeping) << c.name;
    // Hiding does not depend on sleeping: the tab left behind is hidden in every case.
    EXPECT_EQ(plan.hide, std::vector<std::string>{"tab-2"}) << c.name;
  }
}

TEST(SessionTab, CopiesStoredState) {
  std::vector<Tab> tabs = {web("tab-1"), web("tab-2")};
  tabs[1].group_id = "old";
  tabs[1].active = true;
  SessionTab stored;
  stored.title = "Stored";
  stored.pinned = true;
  stored.muted = true;
  stored.group_name = "G";
  stored.group_collapsed = true;
  apply_session_tab("tab-2", stored, tabs);
  EXPECT_EQ(tabs[1].title, "Stored");
  EXPECT_TRUE(tabs[1].pinned);
  EXPECT_TRUE(tabs[1].muted);
  // The stored tab has no group id, so the old one is cleared rather than kept, and the tab is
  // left with only a group name.
  EXPECT_EQ(tabs[1].group_id, std::nullopt);
  EXPECT_EQ(tabs[1].group_name, "G");
  EXPECT_TRUE(tabs[1].group_collapsed);
  EXPECT_TRUE(tabs[1].active);  // untouched
  EXPECT_FALSE(tabs[0].pinned);

  SessionTab untitled;
  apply_session_tab("tab-1", untitled, tabs);
  // An empty stored title does not overwrite the one the tab already has.
  EXPECT_EQ(tabs[0].title, "https://example.com/");
  apply_session_tab("tab-9", stored, tabs);  // no such tab: nothing happens
}

TEST(Lookups, WindowOfTabAndWebViewLabel) {
  BrowserState state;
  {
    auto windows = state.windows.lock();
    window_record(*windows, "main").tabs = {web("tab-1")};
    window_record(*windows, "window-3").tabs = {web("tab-2")};
  }
  EXPECT_EQ(*window_of_tab(state, "tab-2"), "window-3");
  EXPECT_EQ(window_of_tab(state, "tab-7").message(), "unknown tab id: tab-7");
  EXPECT_EQ(*tab_webview_label(state, "main", "tab-1"), "tab-1");
  // The tab exists, but in window-3. This lookup is limited to the named window, unlike
  // window_of_tab, which searches them all.
  EXPECT_EQ(tab_webview_label(state, "main", "tab-2").message(), "unknown tab id: tab-2");
  EXPECT_EQ(tab_webview_label(state, "window-8", "tab-1").message(), "unknown tab id: tab-1");
  EXPECT_EQ(state.windows.lock()->size(), 3u);  // the lookup appended "window-8"
}

TEST(TabIds, CountFromOne) {
  BrowserState state;
  EXPECT_EQ(next_tab_id(state), "tab-1");
  EXPECT_EQ(next_tab_id(state), "tab-2");
}

WindowRequest request_of(WindowKind kind, std::optional<std::string> session = std::nullopt) {
  WindowRequest request;
  request.profile = ProfileId{"default"};
  if (session) request.session = SessionId{*session};
  request.kind = kind;
  return request;
}

// Opens a window in the required two steps: reserve_window picks the label and may refuse, then
// add_entry records the window under that reservation. A refusal adds no entry and comes back as
// text with "error: " in front, so callers can compare a single string either way.
std::string open(WindowManager& manager, WindowKind kind,
                 std::optional<std::string> session = std::nullopt) {
  auto request = request_of(kind, session);
  auto reservation = manager.reserve_window(request);
  if (!reservation) return "error: " + reservation.message();
  manager.add_entry(request, *reservation);
  return reservation->label;
}

TEST(WindowManager, MainRegistrationAndNumbering) {
  WindowManager manager;
  // Until the main window is registered there is no profile to open a window in.
  EXPECT_EQ(open(manager, WindowKind::Normal), "error: the window manager has no profile yet");
  manager.register_main_window("/data");
  manager.register_main_window("/data");  // idempotent
  ASSERT_EQ(manager.entries.size(), 1u);
  EXPECT_EQ(manager.entries[0].number, 1u);
  EXPECT_EQ(manager.entries[0].kind, WindowKind::Main);
  EXPECT_EQ(manager.entries[0].session.value, "default-normal");
  EXPECT_EQ(manager.profiles[0].folder, std::filesystem::path("/data/profiles/default"));
  // Opened windows are numbered from 3 although the main window is number 1. Other tests here
  // expect this too, for example "window-5" for the third one opened.
  EXPECT_EQ(open(manager, WindowKind::Normal), "window-3");
  EXPECT_EQ(open(manager, WindowKind::Normal), "window-4");
  WindowRequest bad = request_of(WindowKind::Normal);
  bad.profile = ProfileId{"work"};
  EXPECT_EQ(manager.reserve_window(bad).message(), "unknown profile `work`");
}

TEST(WindowManager, PrivateSessionIsSharedAndGoesWithItsLastWindow) {
  BrowserState state;
  auto manager = state.window_manager.lock();
  manager->register_main_window("/data");
  const std::string first = open(*manager, WindowKind::Incognito);
  const std::string second = open(*manager, WindowKind::Incognito);
  // One session belongs to the main window and the other is shared by both private windows.
  EXPECT_EQ(manager->sessions.size(), 2u);
  EXPECT_EQ(manager->find_entry(first)->session.value, "private");
  EXPECT_EQ(manager->find_entry(second)->session.value, "private");
  // A normal window may join the private session by naming it while it is alive, and then helps
  // keep it alive.
  EXPECT_EQ(open(*manager, WindowKind::Normal, "private"), "window-5");
  manager->remove_entry(first);
  manager->remove_entry(second);
  EXPECT_NE(manager->find_session(SessionId{"private"}), nullptr);  // window-5 still uses it
  const std::string first_key = private_session_key(*manager->find_session(SessionId{"private"}));
  EXPECT_EQ(live_private_session_keys(*manager), std::vector<std::string>{first_key});
  manager->remove_entry("window-5");
  EXPECT_EQ(manager->find_session(SessionId{"private"}), nullptr);
  EXPECT_TRUE(live_private_session_keys(*manager).empty());
  // The next private window starts a new session under the same id, with a new key.
  const std::string again = open(*manager, WindowKind::Incognito);
  EXPECT_NE(private_session_key(*manager->find_session(SessionId{"private"})), first_key);
  manager->remove_entry(again);
  // Naming a session never creates it. Only an incognito request starts the private one, so this
  // fails once the last user is gone.
  EXPECT_EQ(open(*manager, WindowKind::Normal, "private"), "error: unknown session `private`");
  manager->remove_entry("main");
  EXPECT_NE(manager->find_session(SessionId{"default-normal"}), nullptr);  // never removed
}

TEST(WindowManager, KeepsRecordsModeAndPrivacy) {
  BrowserState state;
  // Declared outside the block so that the labels outlive the guard, which is released before
  // window_keeps_records receives the whole state.
  std::string incognito, in_private_session, popup;
  {
    auto manager = state.window_manager.lock();
    manager->register_main_window("/data");
    incognito = open(*manager, WindowKind::Incognito);
    in_private_session = open(*manager, WindowKind::Normal, "private");
    popup = open(*manager, WindowKind::Popup);
  }
  EXPECT_TRUE(window_keeps_records(state, "main"));
  EXPECT_FALSE(window_keeps_records(state, incognito));
  // Privacy follows the session, not the window kind: this window is of the Normal kind but shares
  // the private session. An unknown label also keeps no records.
  EXPECT_FALSE(window_keeps_records(state, in_private_session));
  EXPECT_TRUE(window_keeps_records(state, popup));  // ephemeral, but not private
  EXPECT_FALSE(window_keeps_records(state, "window-99"));

  auto manager = state.window_manager.lock();
  auto main_mode = window_mode_of(*manager, "main", "tab-4");
  ASSERT_TRUE(main_mode);
  // The main window's own kind is Main, yet the mode it yields is Normal. The opener pairs the
  // given tab with the window's number, here 1.
  EXPECT_EQ(main_mode->kind, WindowKind::Normal);
  EXPECT_EQ(main_mode->session->value, "default-normal");
  EXPECT_EQ(main_mode->opener, (WindowOpener{"tab-4", 1}));
  auto private_mode = window_mode_of(*manager, in_private_session, "tab-5");
  // The private session outweighs the window's Normal kind, so the mode comes out as Incognito.
  EXPECT_EQ(private_mode->kind, WindowKind::Incognito);
  EXPECT_EQ(private_mode->session->value, "private");
  EXPECT_EQ(window_mode_of(*manager, "window-99", "tab-1"), std::nullopt);

  EXPECT_TRUE(same_profile_and_privacy(*manager, "main", popup));
  EXPECT_TRUE(same_profile_and_privacy(*manager, incognito, in_private_session));
  EXPECT_FALSE(same_profile_and_privacy(*manager, "main", incognito));
  EXPECT_FALSE(same_profile_and_privacy(*manager, "main", "window-99"));
}

TEST(StartTabs, QueueTakeAndForget) {
  BrowserState state;
  SessionTab a{"https://a/"};
  SessionTab b{"https://b/"};
  // Each call queues a separate batch. Two batches for one label are not merged but taken one at a
  // time, oldest first, and nullopt says that none is left.
  queue_window_start_tabs(state, "window-3", {a});
  queue_window_start_tabs(state, "window-3", {b});
  queue_window_start_tabs(state, "window-4", {b});
  EXPECT_EQ(take_window_start_tabs(state, "window-3"), std::vector<SessionTab>{a});
  EXPECT_EQ(take_window_start_tabs(state, "window-3"), std::vector<SessionTab>{b});
  EXPECT_EQ(take_window_start_tabs(state, "window-3"), std::nullopt);

  {
    auto manager = state.window_manager.lock();
    manager->register_main_window("/data");
    EXPECT_EQ(open(*manager, WindowKind::Incognito), "window-3");
  }
  // Called for its side effect: it creates the record in state.windows that forget_window is then
  // expected to remove.
  window_tabs_snapshot(state, "window-3");
  queue_window_start_tabs(state, "window-3", {a});
  // Clears every trace of the label: queued tabs, tab record and manager entry. The private
  // session goes too, as this was its last window, while the batch queued for window-4 survives.
  forget_window(state, "window-3");
  EXPECT_EQ(take_window_start_tabs(state, "window-3"), std::nullopt);
  EXPECT_EQ(state.windows.lock()->size(), 0u);
  auto manager = state.window_manager.lock();
  EXPECT_EQ(manager->find_entry("window-3"), nullptr);
  EXPECT_EQ(manager->find_session(SessionId{"private"}), nullptr);
  EXPECT_EQ(take_window_start_tabs(state, "window-4"), std::vector<SessionTab>{b});
}

}  // namespace
}  // namespace tov::browser
