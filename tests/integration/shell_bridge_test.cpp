// The command bridge and events between real interface views and the native side.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/shell.h"
#include "gui_test.h"
#include "platform/shell/gtk_shell.h"

// After the test headers: X11's macros clash with theirs.
#include <gdk/gdkx.h>

namespace tov::testing {
namespace {

bool has_window_manager() {
  GdkScreen* screen = gdk_screen_get_default();
  return GDK_IS_X11_SCREEN(screen) && gdk_x11_screen_supports_net_wm_hint(
                                          screen, gdk_atom_intern_static_string("_NET_WM_STATE"));
}

class BridgeGuiTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    table.add("echo", RunMode::AtOnce, [](const Call& call) -> CommandResult {
      return Json{{"args", call.args}, {"window", call.caller.window_label}};
    });
    table.add("fail", RunMode::AtOnce, [](const Call&) -> CommandResult { return Error{"boom"}; });
    table.add("slow_echo", RunMode::Task, [this](const Call& call) -> CommandResult {
      worker_ran = !call.app.on_main_thread();
      // Answers only once the page has had the answer of the at-once call sent after it (the
      // page says so with a probe): a fixed sleep let a loaded machine answer that call last.
      while (probes.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return call.args;
    });
    // Answers its arguments once the test has let through as many tickets as it holds.
    table.add("held", RunMode::Task, [this](const Call& call) -> CommandResult {
      const int ticket = call.args.value("ticket", 0);
      while (gate.load() < ticket) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++held_done;
      return call.args;
    });
    table.add("probe", RunMode::AtOnce, [this](const Call&) -> CommandResult {
      ++probes;
      return Json(nullptr);
    });
    start(context_granting({"echo", "fail", "slow_echo", "held", "probe", "granted_only"}));
  }

  void TearDown() override {
    gate = 1 << 20;  // no task stays held past its test
    ShellFixture::TearDown();
  }

  // Holds the first navigation the view `label` asks for, after the view's own policy has let
  // it through: the decision (a reference of the caller's) once asked, and the handler to
  // disconnect.
  struct HeldNavigation {
    WebKitPolicyDecision* decision = nullptr;
    gulong handler = 0;
  };
  void hold_first_navigation(const std::string& label, HeldNavigation& held) {
    held.handler = g_signal_connect(
        view(label), "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) -> gboolean {
          auto* held = static_cast<HeldNavigation*>(data);
          if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || held->decision) {
            return FALSE;
          }
          held->decision = WEBKIT_POLICY_DECISION(g_object_ref(decision));
          return TRUE;
        }),
        &held);
  }
  // A window whose interface has asked for its start page, held after the view's own policy
  // let it through.
  void open_window_holding_its_start(const std::string& label, HeldNavigation& held) {
    WindowSpec spec;
    spec.label = label;
    auto created = shell->create_window(spec);
    ASSERT_TRUE(created) << created.message();
    hold_first_navigation(label, held);
    ASSERT_TRUE(spin_until([&] { return held.decision != nullptr; }));
  }
  // The interface of `label` has come up on its own page and answers on the bridge as itself.
  void expect_interface_up(const std::string& label) {
    EXPECT_TRUE(spin_until([&] {
      auto r = run_js(view(label),
                      "return typeof window.__TOVRELIN__ === 'object' && "
                      "location.href.startsWith('tovrelin-ui://app/');");
      return r && r->is_boolean() && r->get<bool>();
    })) << "the interface of " << label << " did not come up";
    auto answer = js(label, "return await window.__TOVRELIN__.invoke('echo');");
    ASSERT_TRUE(answer) << answer.message();
    EXPECT_EQ((*answer)["window"], label);
  }

  std::atomic<bool> worker_ran{false};
  std::atomic<int> probes{0};
  std::atomic<int> gate{0};
  std::atomic<int> held_done{0};
};

TEST_F(BridgeGuiTest, InvokeRoundTripsArgumentsAndResults) {
  open_window("main");
  auto r = js("main",
              "return await window.__TOVRELIN__.invoke('echo', "
              "{a: 1, s: 'ü\\u2028\"q\"', skipped: undefined, nested: {n: [1, null]}});");
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(*r,
            (Json{{"args", {{"a", 1}, {"s", "ü\u2028\"q\""}, {"nested", {{"n", {1, nullptr}}}}}},
                  {"window", "main"}}));
  auto none = js("main", "return await window.__TOVRELIN__.invoke('echo');");
  ASSERT_TRUE(none) << none.message();
  EXPECT_EQ((*none)["args"], Json::object());
  EXPECT_EQ(*js("main", "return window.__TOVRELIN__.label;"), Json("main"));
}

TEST_F(BridgeGuiTest, FailuresRejectWithPlainTexts) {
  open_window("main");
  auto r = js("main", R"(
    const out = [];
    for (const name of ['fail', 'not_granted', 'granted_only', 'plugin:window|set_title']) {
      try { await window.__TOVRELIN__.invoke(name, {}); out.push('resolved'); }
      catch (e) { out.push(typeof e + ':' + e); }
    }
    return out;)");
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(*r, (Json{"string:boom", "string:Command not_granted not allowed by ACL",
                      "string:Command granted_only not found",
                      "string:Command plugin:window|set_title not allowed by ACL"}));
}

TEST_F(BridgeGuiTest, TaskCommandsAnswerFromTheirWorkerInAnyOrder) {
  open_window("main");
  auto r = js("main", R"(
    const order = [];
    const slow = window.__TOVRELIN__.invoke('slow_echo', {v: 'slow'}).then(v => order.push(v.v));
    const fast = window.__TOVRELIN__.invoke('echo', {v: 'fast'}).then(v => order.push(v.args.v))
      .then(() => window.__TOVRELIN__.invoke('probe'));
    await Promise.all([slow, fast]);
    return order;)");
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(*r, (Json{"fast", "slow"}));
  EXPECT_TRUE(worker_ran.load());
}

TEST_F(BridgeGuiTest, ALateAnswerReachesOnlyTheDocumentThatAsked) {
  open_window("main");
  ASSERT_TRUE(js(
      "main",
      "window.__old = true; window.__TOVRELIN__.invoke('held', {ticket: 1, v: 'old'}); return 1;"));
  webkit_web_view_reload(view("main"));
  ASSERT_TRUE(spin_until([&] {
    auto r = js("main", "return window.__old === undefined && typeof window.__TOVRELIN__;");
    return r && *r == Json("object");
  }));
  // The new document's first call: the same place in its own count as the old one's.
  ASSERT_TRUE(js("main", R"(
    window.__got = [];
    window.__TOVRELIN__.invoke('held', {ticket: 2, v: 'new'}).then(
      (v) => window.__got.push(v.v), (e) => window.__got.push('error: ' + e));
    return 1;)"));
  gate = 1;
  ASSERT_TRUE(spin_until([&] { return held_done.load() == 1; }));
  // The old call's answer has reached the view by the time a later script has run.
  spin_for(std::chrono::milliseconds(100));
  EXPECT_EQ(*js("main", "return window.__got;"), Json::array());
  gate = 2;
  ASSERT_TRUE(spin_until([&] { return *js("main", "return window.__got.length;") == Json(1); }));
  EXPECT_EQ(*js("main", "return window.__got;"), (Json{"new"}));
}

TEST_F(BridgeGuiTest, AnAnswerAfterItsWindowClosedGoesNowhere) {
  open_window("main");
  open_window("window-2");
  ASSERT_TRUE(js("window-2", "window.__TOVRELIN__.invoke('held', {ticket: 1}); return 1;"));
  shell->close_window("window-2");
  ASSERT_TRUE(spin_until([&] { return !app->gtk_shell()->web_view("window-2"); }));
  gate = 1;
  ASSERT_TRUE(spin_until([&] { return held_done.load() == 1; }));
  spin_for(std::chrono::milliseconds(100));
  // The other window's bridge goes on answering.
  auto r = js("main", "return await window.__TOVRELIN__.invoke('held', {ticket: 1, v: 'still'});");
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ((*r)["v"], "still");
}

TEST_F(BridgeGuiTest, EventsReachTheirScopes) {
  open_window("main");
  open_window("window-2");
  const char* listen = R"(
    window.__got = [];
    window.__off = [];
    for (const scope of ['window', 'any']) {
      window.__off.push(await window.__TOVRELIN__.listen('ping',
          (e) => window.__got.push(scope + ':' + e.event + ':' + JSON.stringify(e.payload)), scope));
    }
    return true;)";
  ASSERT_TRUE(js("main", listen));
  ASSERT_TRUE(js("window-2", listen));
  EXPECT_TRUE(app->window_listens("main", "ping"));
  EXPECT_FALSE(app->window_listens("main", "pong"));

  app->emit_to("window-2", "ping", Json{{"n", 1}});
  app->emit("ping", Json("all"));
  // Delivery is ordered: a barrier script after both events sees them.
  Json main_got, other_got;
  ASSERT_TRUE(spin_until([&] {
    main_got = *js("main", "return window.__got;");
    other_got = *js("window-2", "return window.__got;");
    return main_got.size() >= 3 && other_got.size() >= 4;
  }));
  EXPECT_EQ(main_got, (Json{"any:ping:{\"n\":1}", "window:ping:\"all\"", "any:ping:\"all\""}));
  EXPECT_EQ(other_got, (Json{"window:ping:{\"n\":1}", "any:ping:{\"n\":1}", "window:ping:\"all\"",
                             "any:ping:\"all\""}));

  ASSERT_TRUE(
      js("main", "for (const off of window.__off) await off(); window.__got = []; return 1;"));
  EXPECT_FALSE(app->window_listens("main", "ping"));
  app->emit("ping", Json(2));
  ASSERT_TRUE(
      spin_until([&] { return js("window-2", "return window.__got.length;")->get<int>() == 6; }));
  EXPECT_EQ(*js("main", "return window.__got;"), Json::array());
}

TEST_F(BridgeGuiTest, ANewDocumentDropsTheOldListeners) {
  open_window("main");
  ASSERT_TRUE(
      js("main", "await window.__TOVRELIN__.listen('ping', () => {}, 'window'); return 1;"));
  EXPECT_TRUE(app->window_listens("main", "ping"));
  webkit_web_view_reload(view("main"));
  EXPECT_TRUE(spin_until([&] { return !app->window_listens("main", "ping"); }));
}

TEST_F(BridgeGuiTest, APageInAContentViewCannotReachTheBridge) {
  open_window("main");
  ContentViewSpec spec;
  spec.window_label = "main";
  spec.view_label = "tab-1";
  spec.rect = Rect{8, 80, 400, 300};
  spec.visible = true;
  ASSERT_TRUE(shell->create_content_view(spec));
  WebKitWebView* tab = app->gtk_shell()->web_view("tab-1");
  ASSERT_NE(tab, nullptr);
  EXPECT_NE(webkit_web_view_get_user_content_manager(tab),
            webkit_web_view_get_user_content_manager(view("main")));
  bool loaded = false;
  g_signal_connect(tab, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(tab, "<p>page</p>", "http://127.0.0.1/");
  ASSERT_TRUE(spin_until([&] { return loaded; }));
  auto r = run_js(tab, R"(
    let posted = 'posted';
    try { window.webkit.messageHandlers.tovrelin.postMessage('{"cmd":"probe"}'); }
    catch (e) { posted = e.name; }
    return [typeof window.webkit, typeof window.__TOVRELIN__, posted];)");
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(*r, (Json{"undefined", "undefined", "TypeError"}));
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(probes.load(), 0);
  g_signal_handlers_disconnect_by_data(tab, &loaded);
}

TEST_F(BridgeGuiTest, EveryWindowsInterfaceSharesOneWebProcessAndComesBackAfterItsCrash) {
  open_window("main");
  open_window("window-2");
  ASSERT_TRUE(spin_until([] { return own_web_processes().size() == 1; }))
      << own_web_processes().size() << " web processes for two interfaces";
  const int shared = own_web_processes().front();
  // Each view keeps its own bridge, answering for its own window.
  for (const char* label : {"main", "window-2"}) {
    auto r = js(label, "window.__before = true; return await window.__TOVRELIN__.invoke('echo');");
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ((*r)["window"], label);
  }

  ASSERT_EQ(kill(shared, SIGKILL), 0);
  for (const char* label : {"main", "window-2"}) {
    EXPECT_TRUE(spin_until([&] {
      auto r = js(label,
                  "return window.__before === undefined && "
                  "typeof window.__TOVRELIN__ === 'object';");
      return r && r->is_boolean() && r->get<bool>();
    })) << label
        << "'s interface did not come back";
    auto again = js(label, "return await window.__TOVRELIN__.invoke('echo');");
    ASSERT_TRUE(again) << again.message();
    EXPECT_EQ((*again)["window"], label);
  }
}

// The engine holds the interface's first navigation (as a loaded machine can) while its web process
// ends: the window had committed no page, so a reload alone would leave it blank for good.
TEST_F(BridgeGuiTest, AnInterfaceWhoseWebProcessEndsBeforeItsPageCommittedStillComesUp) {
  HeldNavigation held;
  ASSERT_NO_FATAL_FAILURE(open_window_holding_its_start("main", held));
  ASSERT_TRUE(spin_until([] { return own_web_processes().size() == 1; }));
  const int ended = own_web_processes().front();
  ASSERT_EQ(kill(ended, SIGKILL), 0);
  ASSERT_TRUE(spin_until([&] {
    auto left = own_web_processes();
    return std::find(left.begin(), left.end(), ended) == left.end();
  }));
  g_signal_handler_disconnect(view("main"), held.handler);
  g_object_unref(held.decision);

  expect_interface_up("main");
}

// Under load the engine itself can end the interface's web process while the first page is on its
// way, and no crash is signalled to the view (here: an end the view did not ask for, by the API).
// The engine then lets go of the page and reloads nothing: the window would stay blank.
TEST_F(BridgeGuiTest, AnInterfaceWhoseStartPageTheEngineLetGoOfStillComesUp) {
  HeldNavigation held;
  ASSERT_NO_FATAL_FAILURE(open_window_holding_its_start("main", held));
  webkit_web_view_terminate_web_process(view("main"));
  ASSERT_TRUE(spin_until([] { return own_web_processes().empty(); }));
  g_signal_handler_disconnect(view("main"), held.handler);
  g_object_unref(held.decision);

  expect_interface_up("main");
}

// Windows restored together: the second window's interface joins the first one's web process
// while the first page is still on its way. Loaded at once, it could reach the network process
// before the engine had told it of the interface's site, and the engine then ended the shared
// process (both windows' interfaces, and a test driver's session). It asks for its page once the
// first one has committed.
TEST_F(BridgeGuiTest, AJoinedInterfaceAsksForItsPageOnceTheFirstHasCommitted) {
  HeldNavigation held;
  ASSERT_NO_FATAL_FAILURE(open_window_holding_its_start("main", held));

  WindowSpec spec;
  spec.label = "window-2";
  auto created = shell->create_window(spec);
  ASSERT_TRUE(created) << created.message();
  // Nothing is asked for in the second window while the first page is held.
  const char* asked = webkit_web_view_get_uri(view("window-2"));
  EXPECT_TRUE(!asked || !*asked) << asked;
  struct Order {
    bool main_committed = false;
    bool second_asked = false;
    bool second_asked_first = false;
  } order;
  const gulong committed = g_signal_connect(
      view("main"), "load-changed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_COMMITTED) static_cast<Order*>(data)->main_committed = true;
      }),
      &order);
  const gulong navigation = g_signal_connect(
      view("window-2"), "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType type,
                     gpointer data) -> gboolean {
        auto* order = static_cast<Order*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || order->second_asked) {
          return FALSE;
        }
        order->second_asked = true;
        order->second_asked_first = !order->main_committed;
        return FALSE;
      }),
      &order);
  g_signal_handler_disconnect(view("main"), held.handler);
  webkit_policy_decision_use(held.decision);
  g_object_unref(held.decision);

  for (const char* label : {"main", "window-2"}) expect_interface_up(label);
  EXPECT_TRUE(order.second_asked);
  EXPECT_FALSE(order.second_asked_first) << "the second window asked for its page first";
  EXPECT_TRUE(spin_until([] { return own_web_processes().size() == 1; }))
      << own_web_processes().size() << " web processes for two interfaces";
  g_signal_handler_disconnect(view("main"), committed);
  g_signal_handler_disconnect(view("window-2"), navigation);
}

TEST_F(BridgeGuiTest, FramesAndNavigationsOffTheInterfaceAreRefused) {
  open_window("main");
  // The top frame reaches the bridge (the control); frames with other addresses never load.
  auto r = js("main", R"(
    await window.__TOVRELIN__.invoke('probe');
    const post = "<script>window.webkit.messageHandlers.tovrelin.postMessage('{\"cmd\":\"probe\"}')</scr" + "ipt>";
    const a = document.createElement('iframe');
    a.src = 'data:text/html,' + encodeURIComponent(post);
    const b = document.createElement('iframe');
    b.srcdoc = post;
    const c = document.createElement('iframe');
    c.src = 'http://127.0.0.1:9/';
    document.body.append(a, b, c);
    await new Promise((done) => setTimeout(done, 1500));
    const opened = window.open('tovrelin-ui://app/index.html');
    return [a.contentWindow.location.href, b.contentWindow.location.href, opened === null];)");
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(*r, (Json{"about:blank", "about:blank", true}));
  EXPECT_EQ(probes.load(), 1);

  ASSERT_TRUE(js("main", "location.href = 'data:text/html,<p>away</p>'; return 1;"));
  spin_for(std::chrono::milliseconds(800));
  EXPECT_EQ(shell->view_uri("main"), "tovrelin-ui://app/index.html");
  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"main"});
}

TEST_F(BridgeGuiTest, TheSchemeServesAssetsWithTypesAndFallsBackToTheStartPage) {
  open_window("main");
  auto r = js("main", R"(
    const script = document.querySelector('script[type=module]').src;
    const js = await fetch(script);
    const missing = await fetch('/no/such/page');
    const text = await missing.text();
    return [js.status, js.headers.get('content-type'), missing.status, text.includes('id="root"'),
            location.origin, window.isSecureContext];)");
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(*r, (Json{200, "text/javascript", 200, true, "tovrelin-ui://app", true}));
}

TEST_F(BridgeGuiTest, WindowOperationsFromTheInterface) {
  open_window("main");
  open_window("window-2");
  std::vector<WindowEvent> events;
  shell->add_window_listener([&](const WindowEvent& e) { events.push_back(e); });
  shell->show_window("main");
  ASSERT_TRUE(spin_until([&] { return shell->is_visible("main"); }));

  ASSERT_TRUE(js("main", "await window.__TOVRELIN__.window.toggleMaximize(); return 1;"));
  GtkWindow* main_window = app->gtk_shell()->gtk_window("main");
  // Maximizing is the window manager's work; a bare X server has none.
  if (has_window_manager()) {
    EXPECT_TRUE(spin_until([&] { return gtk_window_is_maximized(main_window); }));
    ASSERT_TRUE(js("main", "await window.__TOVRELIN__.window.toggleMaximize(); return 1;"));
    EXPECT_TRUE(spin_until([&] { return !gtk_window_is_maximized(main_window); }));
  }
  // No press is held: starting a move does nothing and answers.
  auto drag = js("main", "return await window.__TOVRELIN__.window.startDragging();");
  ASSERT_TRUE(drag) << drag.message();
  EXPECT_EQ(*drag, Json(nullptr));

  // The window may be gone before the script's own answer gets back: only its closing counts.
  start_js(view("window-2"), "window.__TOVRELIN__.window.close();");
  ASSERT_TRUE(spin_until([&] { return !shell->has_window("window-2"); }));
  bool destroyed = std::any_of(events.begin(), events.end(), [](const WindowEvent& e) {
    return e.kind == WindowEventKind::Destroyed && e.label == "window-2";
  });
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace tov::testing
