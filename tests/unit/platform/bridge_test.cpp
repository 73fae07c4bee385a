#include "platform/interface/bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "support/fake_app.h"

namespace tov::platform {
namespace {

// Tasks run on a real thread; work for the main thread waits in a queue the test drains.
class ThreadedApp : public testing::FakeApp {
 public:
  ThreadedApp() : m_main(std::this_thread::get_id()) {}
  ~ThreadedApp() override {
    for (auto& t : m_threads) t.join();
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == m_main; }
  void post_main(std::function<void()> work) override {
    if (on_main_thread()) return work();
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(work));
  }
  void spawn_task(std::function<void()> work) override { m_threads.emplace_back(std::move(work)); }
  void drain() {
    for (auto& t : m_threads) t.join();
    m_threads.clear();
    std::deque<std::function<void()>> queue;
    {
      std::lock_guard lock(m_mutex);
      queue.swap(m_queue);
    }
    for (auto& work : queue) work();
  }

 private:
  std::thread::id m_main;
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_queue;
  std::vector<std::thread> m_threads;
};

struct Answer {
  std::optional<Result<std::string>> result;
  bool on_main = false;
  int count = 0;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    capability.local_only = true;
    capability.window_patterns = {"main", "setup", "window-*"};
    capability.commands = {"echo", "fail", "slow", "granted_but_unknown"};
    capability.shell_operations = {"plugin:event|listen",          "plugin:event|unlisten",
                                   "plugin:window|start_dragging", "plugin:window|minimize",
                                   "plugin:window|close",          "plugin:window|toggle_maximize"};
    table.add("echo", RunMode::AtOnce, [](const Call& call) -> CommandResult {
      return Json{{"args", call.args},
                  {"window", call.caller.window_label},
                  {"view", call.caller.webview_label}};
    });
    table.add("fail", RunMode::AtOnce, [](const Call&) -> CommandResult { return Error{"boom"}; });
    table.add("slow", RunMode::Task, [this](const Call&) -> CommandResult {
      task_thread = std::this_thread::get_id();
      return Json("done");
    });
    table.add("not_granted", RunMode::AtOnce, [](const Call&) -> CommandResult { return Json(1); });
  }

  std::shared_ptr<Answer> call(std::string_view message, std::string window = "main",
                               CallOrigin origin = CallOrigin::Local) {
    auto answer = std::make_shared<Answer>();
    bridge.handle(BridgeCaller{window, window, origin}, message,
                  [this, answer](Result<std::string> r) {
                    answer->result = std::move(r);
                    answer->on_main = app.on_main_thread();
                    ++answer->count;
                  });
    return answer;
  }
  static std::string error_of(const Answer& a) {
    return a.result && !*a.result ? a.result->message() : "<no error>";
  }
  static Json value_of(const Answer& a) {
    return a.result && *a.result ? Json::parse(**a.result) : Json("<no value>");
  }

  ThreadedApp app;
  CommandTable table;
  Capability capability;
  ListenerRegistry listeners;
  std::vector<std::pair<std::string, WindowOp>> ops;
  Status op_status = ok_status();
  std::thread::id task_thread;
  Bridge bridge{app, table, capability, listeners, [this](std::string_view label, WindowOp op) {
                  ops.emplace_back(std::string(label), op);
                  return op_status;
                }};
};

TEST_F(BridgeTest, AnAtOnceCommandAnswersWithItsValueAndSeesItsCaller) {
  auto a = call(R"({"cmd":"echo","args":{"tabId":"tab-1","n":[1,2]}})", "window-4");
  ASSERT_EQ(a->count, 1);
  EXPECT_EQ(value_of(*a), (Json{{"args", {{"tabId", "tab-1"}, {"n", {1, 2}}}},
                                {"window", "window-4"},
                                {"view", "window-4"}}));
  auto none = call(R"({"cmd":"echo"})");
  EXPECT_EQ(value_of(*none)["args"], Json::object());
}

TEST_F(BridgeTest, FailuresAnswerWithTheirTexts) {
  struct Case {
    const char* message;
    const char* window;
    CallOrigin origin;
    const char* error;
  } cases[] = {
      {R"({"cmd":"fail"})", "main", CallOrigin::Local, "boom"},
      {R"({"cmd":"not_granted"})", "main", CallOrigin::Local,
       "Command not_granted not allowed by ACL"},
      {R"({"cmd":"echo"})", "main", CallOrigin::Remote, "Command echo not allowed by ACL"},
      {R"({"cmd":"echo"})", "Main", CallOrigin::Local, "Command echo not allowed by ACL"},
      {R"({"cmd":"Echo"})", "main", CallOrigin::Local, "Command Echo not allowed by ACL"},
      {R"({"cmd":"granted_but_unknown"})", "main", CallOrigin::Local,
       "Command granted_but_unknown not found"},
      {R"({"cmd":"plugin:window|set_title"})", "main", CallOrigin::Local,
       "Command plugin:window|set_title not allowed by ACL"},
      {R"({"cmd":"plugin:window|minimize"})", "main", CallOrigin::Remote,
       "Command plugin:window|minimize not allowed by ACL"},
      {R"({"cmd":5})", "main", CallOrigin::Local, "malformed bridge message"},
      {R"(["echo"])", "main", CallOrigin::Local, "malformed bridge message"},
      {"not json", "main", CallOrigin::Local, "malformed bridge message"},
  };
  for (const auto& c : cases) {
    auto a = call(c.message, c.window, c.origin);
    EXPECT_EQ(a->count, 1) << c.message;
    EXPECT_EQ(error_of(*a), c.error) << c.message;
  }
  EXPECT_TRUE(ops.empty());
}

TEST_F(BridgeTest, ATaskAnswersOnTheMainThreadAfterRunningOnAWorker) {
  auto a = call(R"({"cmd":"slow"})");
  app.drain();
  ASSERT_EQ(a->count, 1);
  EXPECT_TRUE(a->on_main);
  EXPECT_NE(task_thread, std::this_thread::get_id());
  EXPECT_EQ(value_of(*a), Json("done"));
}

TEST_F(BridgeTest, ListenAndUnlistenKeepTheRegistry) {
  auto a = call(
      R"({"cmd":"plugin:event|listen","args":{"event":"tabs-changed","scope":"window","id":3}})");
  EXPECT_EQ(value_of(*a), Json(3));
  EXPECT_TRUE(listeners.window_listens("main", "tabs-changed"));
  auto bad = call(R"({"cmd":"plugin:event|listen","args":{"event":"x","scope":"all","id":4}})");
  EXPECT_NE(error_of(*bad).find("invalid args `scope` for command `plugin:event|listen`"),
            std::string::npos)
      << error_of(*bad);
  auto missing = call(R"({"cmd":"plugin:event|listen","args":{"event":"x","scope":"any"}})");
  EXPECT_NE(error_of(*missing).find("missing required key id"), std::string::npos);
  auto off = call(R"({"cmd":"plugin:event|unlisten","args":{"event":"tabs-changed","id":3}})");
  EXPECT_EQ(value_of(*off), Json(nullptr));
  EXPECT_FALSE(listeners.window_listens("main", "tabs-changed"));
}

TEST_F(BridgeTest, WindowOperationsGoToTheCallersWindow) {
  call(R"({"cmd":"plugin:window|start_dragging","args":{}})", "window-2");
  call(R"({"cmd":"plugin:window|toggle_maximize"})", "main");
  call(R"({"cmd":"plugin:window|minimize"})", "setup");
  auto closed = call(R"({"cmd":"plugin:window|close"})", "main");
  EXPECT_EQ(value_of(*closed), Json(nullptr));
  EXPECT_EQ(ops,
            (std::vector<std::pair<std::string, WindowOp>>{{"window-2", WindowOp::StartDragging},
                                                           {"main", WindowOp::ToggleMaximize},
                                                           {"setup", WindowOp::Minimize},
                                                           {"main", WindowOp::Close}}));
  op_status = Error{"the window is gone"};
  EXPECT_EQ(error_of(*call(R"({"cmd":"plugin:window|close"})")), "the window is gone");
}

TEST(BridgeReplies, ACallIsAnsweredOnceAndACallLetGoIsAnsweredWithAnError) {
  std::vector<std::string> sent;
  std::vector<std::function<void()>> posted;
  auto send = [&sent](Result<std::string> r) { sent.push_back(r ? *r : "error: " + r.message()); };
  auto post = [&posted](std::function<void()> work) { posted.push_back(std::move(work)); };

  BridgeReply twice = answer_once(send, post);
  twice(std::string("1"));
  twice(std::string("2"));
  twice(Error{"late"});
  twice = nullptr;
  EXPECT_EQ(sent, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(posted.empty());

  sent.clear();
  {
    BridgeReply dropped = answer_once(send, post);
    BridgeReply copy = dropped;  // a copy still holds the call
    dropped = nullptr;
    EXPECT_TRUE(posted.empty());
  }
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(sent.empty());  // only on the main thread, through the post
  posted.front()();
  EXPECT_EQ(sent, (std::vector<std::string>{std::string("error: ") + kUnansweredText}));
}

TEST(BridgeReplies, ATaskLetGoOnAWorkerIsAnsweredOnTheMainThread) {
  ThreadedApp app;
  int answers = 0;
  bool on_main = false;
  std::string text;
  BridgeReply reply = answer_once(
      [&](Result<std::string> r) {
        ++answers;
        on_main = app.on_main_thread();
        text = r ? *r : r.message();
      },
      [&app](std::function<void()> work) { app.post_main(std::move(work)); });
  app.spawn_task([held = std::move(reply)]() mutable { held = nullptr; });
  app.drain();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(on_main);
  EXPECT_EQ(text, kUnansweredText);
}

TEST(BridgeText, LateAnswersNameTheirCall) {
  EXPECT_EQ(call_name_of(R"({"cmd":"echo","args":{},"call":"k3.7"})"), "k3.7");
  for (const char* message : {R"({"cmd":"echo"})", R"({"cmd":"echo","call":7})", R"({"call":""})",
                              R"(["call"])", "not json"}) {
    EXPECT_EQ(call_name_of(message), std::nullopt) << message;
  }
  EXPECT_EQ(call_name_of(R"({"call":")" + std::string(65, 'a') + R"("})"), std::nullopt);
  EXPECT_EQ(answer_script("k3.7", Result<std::string>(std::string(R"({"a":1})"))),
            R"(window.__TOVRELIN_ANSWER__&&window.__TOVRELIN_ANSWER__("k3.7",true,{"a":1});void 0)");
  EXPECT_EQ(answer_script("a\"</script>", Result<std::string>(Error{"no \"such\" tab"})),
            R"(window.__TOVRELIN_ANSWER__&&window.__TOVRELIN_ANSWER__("a\"</script>",false,"no \"such\" tab");void 0)");
}

TEST(BridgeText, InterfaceAddresses) {
  struct Case {
    const char* uri;
    bool ours;
  } cases[] = {
      {"tovrelin-ui://app/index.html", true},
      {"tovrelin-ui://app/", true},
      {"TOVRELIN-UI://app/assets/x.js", true},
      {"tovrelin-ui://evil/index.html", false},
      {"tovrelin-ui://app.evil/", false},
      {"tovrelin-ui://user@app/", false},
      {"tovrelin-ui://app:80/", false},
      {"tovrelin-ui:app/index.html", false},
      {"https://app/index.html", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"data:text/html,x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_interface_address(c.uri), c.ours) << c.uri;
}

TEST(BridgeText, ScriptsCarryTextsAsJsonLiterals) {
  std::string script = bridge_script("main\"</script>\u2028");
  EXPECT_NE(script.find(R"(const label = "main\"</script>)"), std::string::npos);
  EXPECT_EQ(
      delivery_script({1, 5}, "tabs-changed", R"({"a":1})"),
      R"(window.__TOVRELIN_DELIVER__&&window.__TOVRELIN_DELIVER__([1,5],"tabs-changed",{"a":1});void 0)");
  EXPECT_EQ(json_text(Json("bad \xff byte")), "\"bad \xEF\xBF\xBD byte\"");
}

}  // namespace
}  // namespace tov::platform
