// Downloads in real windows: a download from the local server lands in the download folder
// with its record, and a cancelled one stops its transfer and leaves no file.

#include <algorithm>
#include <thread>

#include "fake_desktop_portal.h"
#include "fake_file_manager.h"
#include "pages_fixture.h"
#include "support/user_input.h"

namespace tov::testing {
namespace {

class PagesDownloadsTest : public PagesFixture {
 protected:
  void SetUp() override {
    PagesFixture::SetUp();
    folder = fs::path(temp_dir("downloads")) / "into";
    store().set_download_dir(folder.string());
    listen("main", "downloads-changed");
  }
  std::vector<store::Download> records() { return store().downloads_snapshot(); }
  // Whether `count` downloads are recorded and the last of them is done.
  bool last_done(std::size_t count = 0) {
    auto list = records();
    return !list.empty() && (count == 0 || list.size() == count) &&
           list.back().state == store::DownloadState::Done;
  }
  // Opens a page in a new tab and then the server's file of that name in it; answers the tab.
  std::string download_in_new_tab(const std::string& file) {
    const std::string id = open_tab("main", server.url("/page/start"));
    EXPECT_TRUE(wait_for_title(id, "start"));
    EXPECT_TRUE(
        invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/file/" + file)}}));
    return id;
  }
  std::vector<std::string> files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  bool has_tab(const std::string& id) { return !tab(id).id.empty(); }

  // Asks the interface to reveal a download without waiting for the answer, which
  // `reveal_answer` then reads: {value} or {error}, or null while it is pending.
  bool start_reveal(std::uint64_t record) {
    return static_cast<bool>(
        js("main",
           "window.__revealed = null; window.__TOVRELIN__.invoke('reveal_download', "
           "{id: " +
               std::to_string(record) +
               "}).then((v) => window.__revealed = {value: v}, "
               "(e) => window.__revealed = {error: String(e?.message ?? e)}); return 1;"));
  }
  Json reveal_answer() {
    auto r = js("main", "return window.__revealed;");
    return r ? *r : Json();
  }
  Json wait_for_reveal_answer() {
    Json answer;
    EXPECT_TRUE(spin_until([&] {
      answer = reveal_answer();
      return !answer.is_null();
    }));
    return answer;
  }

  fs::path folder;
};

TEST_F(PagesDownloadsTest, ADownloadLandsWithItsRecord) {
  const std::string id = download_in_new_tab("report.txt");
  ASSERT_TRUE(spin_until([&] { return last_done(); }));
  const store::Download record = records().back();
  EXPECT_EQ(record.id, 1u);
  EXPECT_EQ(record.url, server.url("/file/report.txt"));
  EXPECT_EQ(record.path, (folder / "report.txt").string());
  EXPECT_EQ(record.file_name, "report.txt");
  EXPECT_TRUE(record.finished_at.has_value());
  EXPECT_EQ(file_text(folder / "report.txt"), kFileBody);
  // The tab stays on its page.
  EXPECT_TRUE(spin_until([&] { return !tab(id).loading; }));
  EXPECT_EQ(tab(id).url, server.url("/page/start"));
  // Told at the start and at the end (and on progress in between).
  EXPECT_TRUE(spin_until([&] { return heard("main", "downloads-changed").size() >= 2; }));
  EXPECT_NE(file_text(fs::path(profile_dir) / "downloads.json").find(R"("state":"done")"),
            std::string::npos);

  // The same file again goes beside it, never over it.
  ASSERT_TRUE(
      invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/file/report.txt")}}));
  ASSERT_TRUE(spin_until([&] { return last_done(2); }));
  EXPECT_EQ(records().back().file_name, "report (1).txt");
  EXPECT_EQ(file_text(folder / "report (1).txt"), kFileBody);
}

// A page may name its file longer than the file system takes: the name is shortened, keeping
// its extension, and the download lands (it once kept the main thread counting forever).
TEST_F(PagesDownloadsTest, ANameTooLongForTheFileSystemIsShortened) {
  download_in_new_tab(std::string(300, 'A') + ".txt");
  ASSERT_TRUE(spin_until([&] { return last_done(); }))
      << (records().empty() ? std::string("no record")
                            : records().back().path + " " +
                                  std::string(store::download_state_name(records().back().state)));
  const std::string kept = std::string(240, 'A') + ".txt";
  EXPECT_EQ(records().back().file_name, kept);
  EXPECT_EQ(file_text(folder / kept), kFileBody);
}

TEST_F(PagesDownloadsTest, ACancelledDownloadStopsAndLeavesNoFile) {
  const std::string id = open_tab("main", server.url("/page/start"));
  ASSERT_TRUE(wait_for_title(id, "start"));
  ASSERT_TRUE(
      invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/slow/huge.bin")}}));
  ASSERT_TRUE(spin_until([&] {
    auto list = records();
    return !list.empty() && list.back().state == store::DownloadState::Running && !files().empty();
  }));
  const std::uint64_t record = records().back().id;

  auto cancelled = invoke("main", "control_download", {{"id", record}, {"action", "cancel"}});
  ASSERT_TRUE(cancelled) << cancelled.message();
  EXPECT_EQ(*cancelled, Json(nullptr));
  EXPECT_EQ(records().back().state, store::DownloadState::Cancelled);
  // The transfer itself stops: the server sees its client go.
  ASSERT_TRUE(spin_until([&] { return server.slow_transfers_ended() == 1; }));
  spin_for(std::chrono::milliseconds(500));
  EXPECT_EQ(files(), std::vector<std::string>{});
  EXPECT_EQ(records().back().state, store::DownloadState::Cancelled);
  EXPECT_GE(heard("main", "downloads-changed").size(), 1u);
}

// The app ends while a download runs, as every window test's app does at its end: the transfer
// stops with it, and the engine's reports of it that come afterwards reach nothing of the gone
// app (they did: its progress was recorded into the freed app, which could wait forever on a
// lock there).
TEST_F(PagesDownloadsTest, TheAppsEndStopsItsRunningDownload) {
  const std::string id = open_tab("main", server.url("/page/start"));
  ASSERT_TRUE(wait_for_title(id, "start"));
  // The engine's own object of the transfer, whose reports go on after the app is gone.
  WebKitWebContext* context = webkit_web_view_get_context(tab_view(id));
  WebKitDownload* download = nullptr;
  const gulong started = g_signal_connect(
      context, "download-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer out) {
        *static_cast<WebKitDownload**>(out) = WEBKIT_DOWNLOAD(g_object_ref(d));
      }),
      &download);
  ASSERT_TRUE(
      invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/slow/ending.bin")}}));
  // Running, with data flowing and its progress recorded.
  ASSERT_TRUE(spin_until([&] {
    auto list = records();
    return !list.empty() && list.back().state == store::DownloadState::Running &&
           list.back().received > 0;
  }));
  g_signal_handler_disconnect(context, started);
  ASSERT_NE(download, nullptr);
  bool finished = false;
  g_signal_connect_swapped(download, "finished",
                           G_CALLBACK(+[](gpointer done) { *static_cast<bool*>(done) = true; }),
                           &finished);

  app.reset();
  // The server sees its client go, and the engine reports the end, while the loop runs on.
  EXPECT_TRUE(spin_until([&] { return server.slow_transfers_ended() == 1; }));
  EXPECT_TRUE(spin_until([&] { return finished; }));
  g_signal_handlers_disconnect_by_data(download, &finished);
  g_object_unref(download);
}

// The user clicks a link whose answer is a download: the page stays, and so does its tab's
// address (the star's), with Reload, not Stop. No tab list the interface hears says otherwise.
TEST_F(PagesDownloadsTest, AClickedDownloadLeavesTheTabOnItsPage) {
  server.set_page("/links", "<title>links</title><a href='/slow/clicked.bin' "
                            "style='position:fixed;inset:0;display:block'>get it</a>");
  const std::string id = open_tab("main", server.url("/links"));
  ASSERT_TRUE(wait_for_title(id, "links"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  listen("main", "tabs-changed");
  user_gesture(tab_view(id), 20, 20);
  ASSERT_TRUE(spin_until([&] {
    auto list = records();
    return !list.empty() && list.back().state == store::DownloadState::Running;
  }));
  EXPECT_EQ(server.requests("/slow/clicked.bin"), 1);
  EXPECT_EQ(tab(id).url, server.url("/links"));
  EXPECT_FALSE(tab(id).loading);
  for (const auto& tabs : heard("main", "tabs-changed")) {
    for (const auto& listed : tabs) {
      if (listed["id"] != id) continue;
      EXPECT_EQ(listed["url"], server.url("/links")) << listed.dump();
      EXPECT_EQ(listed["loading"], false) << listed.dump();
    }
  }
  ASSERT_TRUE(invoke("main", "control_download", {{"id", records().back().id}, {"action", "cancel"}}));
  ASSERT_TRUE(spin_until([&] { return server.slow_transfers_ended() == 1; }));
}

// The file manager answers over the session bus, which may hang: revealing a download waits
// on a worker, and the windows keep running meanwhile.
TEST_F(PagesDownloadsTest, RevealingWaitsForTheFileManagerOffTheMainThread) {
  download_in_new_tab("report.txt");
  ASSERT_TRUE(spin_until([&] { return last_done(); }));
  const std::uint64_t record = records().back().id;

  FakeFileManager manager(FakeFileManager::Answer::Held);
  ASSERT_TRUE(start_reveal(record));
  // The file manager gets the call while the command still waits: the main loop that serves
  // the file manager here was never blocked by the wait.
  ASSERT_TRUE(spin_until([&] { return manager.shown.size() == 1; }));
  EXPECT_TRUE(reveal_answer().is_null());

  manager.answer_held();
  const Json revealed = wait_for_reveal_answer();
  EXPECT_EQ(revealed, Json({{"value", nullptr}})) << revealed.dump();
}

// Retry runs the cancelled record again: one row, its id kept, its transfer real.
TEST_F(PagesDownloadsTest, RetryRunsTheSameRecordAgain) {
  const std::string id = open_tab("main", server.url("/page/start"));
  ASSERT_TRUE(wait_for_title(id, "start"));
  ASSERT_TRUE(
      invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/slow/again.bin")}}));
  ASSERT_TRUE(spin_until([&] {
    auto list = records();
    return !list.empty() && list.back().state == store::DownloadState::Running && !files().empty();
  }));
  const std::uint64_t record = records().back().id;
  ASSERT_TRUE(invoke("main", "control_download", {{"id", record}, {"action", "cancel"}}));
  ASSERT_TRUE(spin_until([&] { return server.slow_transfers_ended() == 1; }));

  auto retried = invoke("main", "retry_download", {{"id", record}});
  ASSERT_TRUE(retried) << retried.message();
  ASSERT_TRUE(spin_until([&] {
    auto list = records();
    return list.size() == 1 && list.back().state == store::DownloadState::Running &&
           list.back().received.value_or(0) > 0;
  }));
  EXPECT_EQ(records().back().id, record);
  EXPECT_EQ(records().back().finished_at, std::nullopt);
  EXPECT_EQ(server.requests("/slow/again.bin"), 2);
  // It is the record's transfer: cancelling the record stops it.
  ASSERT_TRUE(invoke("main", "control_download", {{"id", record}, {"action", "cancel"}}));
  ASSERT_TRUE(spin_until([&] { return server.slow_transfers_ended() == 2; }));
  EXPECT_EQ(records().size(), 1u);
}

// A New Tab page the user typed a download's address into stays, showing the New Tab page again;
// a tab opened for a download closes.
TEST_F(PagesDownloadsTest, ANewTabPageTypedIntoStaysWhenItsDownloadStarts) {
  const std::string typed = open_tab("main", "tovrelin//newtab");
  ASSERT_TRUE(
      invoke("main", "navigate_tab", {{"tabId", typed}, {"url", server.url("/file/typed.txt")}}));
  const std::string opened = open_tab("main", server.url("/file/opened.txt"));
  ASSERT_TRUE(spin_until([&] {
    auto list = records();
    return list.size() == 2 && list[0].state == store::DownloadState::Done &&
           list[1].state == store::DownloadState::Done;
  }));
  ASSERT_TRUE(spin_until([&] { return !has_tab(opened); }));
  ASSERT_TRUE(has_tab(typed));
  ASSERT_TRUE(spin_until([&] { return tab(typed).url == "tovrelin//newtab"; })) << tab(typed).url;
  EXPECT_FALSE(tab(typed).loading);
}

// Without a file manager on the desktop, Show in folder says so and where the file is.
TEST_F(PagesDownloadsTest, RevealingWithoutAFileManagerSaysWhereTheFileIs) {
  download_in_new_tab("report.txt");
  ASSERT_TRUE(spin_until([&] { return last_done(); }));
  auto revealed = invoke("main", "reveal_download", {{"id", records().back().id}});
  ASSERT_FALSE(revealed);
  EXPECT_EQ(revealed.message(),
            "no file manager could show it; it is saved at " + (folder / "report.txt").string());
}

// A portal that takes the request and then reports it cancelled did not show the folder: the
// user is told where the file is, as when nothing answers.
TEST_F(PagesDownloadsTest, RevealingThatThePortalCancelsSaysWhereTheFileIs) {
  download_in_new_tab("report.txt");
  ASSERT_TRUE(spin_until([&] { return last_done(); }));
  FakeDesktopPortal portal(1);
  ASSERT_TRUE(start_reveal(records().back().id));
  const Json revealed = wait_for_reveal_answer();
  EXPECT_EQ(portal.calls, 1);
  EXPECT_EQ(revealed, Json({{"error", "no file manager could show it; it is saved at " +
                                          (folder / "report.txt").string()}}))
      << revealed.dump();
}

// A portal that shows a chooser answers only when the user closes it. Clicks on Show in folder
// meanwhile hold nothing up: tabs open and navigate at once, another download is revealed,
// clicks on the same download join its pending reveal, and the portal leaving the bus answers
// them all with where the file is.
TEST_F(PagesDownloadsTest, RevealsThePortalLeavesOpenHoldNothingUp) {
  download_in_new_tab("report.txt");
  ASSERT_TRUE(spin_until([&] { return last_done(); }));
  const std::uint64_t report = records().back().id;
  download_in_new_tab("other.txt");
  ASSERT_TRUE(spin_until([&] { return last_done(2); }));
  const std::uint64_t other = records().back().id;

  FakeDesktopPortal portal(std::nullopt);
  // More clicks than the browser has workers for its tasks.
  const int clicks = 4 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  ASSERT_TRUE(js("main", "window.__reveals = []; return 1;"));
  auto click = [&](std::uint64_t id) {
    ASSERT_TRUE(js("main",
                   "const slot = window.__reveals.push(null) - 1; "
                   "window.__TOVRELIN__.invoke('reveal_download', {id: " +
                       std::to_string(id) +
                       "}).then((v) => window.__reveals[slot] = {value: v}, "
                       "(e) => window.__reveals[slot] = {error: String(e?.message ?? e)}); "
                       "return 1;"));
  };
  for (int i = 0; i < clicks; ++i) click(report);
  ASSERT_TRUE(spin_until([&] { return pages->reveals() == clicks && portal.calls == 1; }))
      << pages->reveals() << " reveals, " << portal.calls << " portal calls";

  const std::string tab = open_tab("main", server.url("/page/start"));
  ASSERT_FALSE(tab.empty());
  EXPECT_TRUE(invoke("main", "navigate_tab", {{"tabId", tab}, {"url", server.url("/page/two")}}));
  click(other);
  ASSERT_TRUE(spin_until([&] { return portal.calls == 2; }));
  const auto pending = js("main", "return window.__reveals.every((r) => r === null);");
  EXPECT_TRUE(pending && *pending == Json(true)) << "a reveal answered before the portal did";

  portal.leave_bus();
  Json answers;
  ASSERT_TRUE(spin_until([&] {
    auto now = js("main", "return window.__reveals;");
    answers = now ? *now : Json();
    return answers.is_array() &&
           std::all_of(answers.begin(), answers.end(), [](const Json& a) { return !a.is_null(); });
  })) << answers.dump();
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(clicks + 1));
  const Json where_report = {{"error", "no file manager could show it; it is saved at " +
                                           (folder / "report.txt").string()}};
  const Json where_other = {{"error", "no file manager could show it; it is saved at " +
                                          (folder / "other.txt").string()}};
  for (int i = 0; i < clicks; ++i) EXPECT_EQ(answers[i], where_report) << i;
  EXPECT_EQ(answers[clicks], where_other);
  EXPECT_EQ(portal.calls, 2);
}

TEST_F(PagesDownloadsTest, APrivateWindowsDownloadIsSavedWithoutARecord) {
  auto label = invoke("main", "create_private_window");
  ASSERT_TRUE(label) << label.message();
  const std::string secret = label->get<std::string>();
  wait_for_interface(secret);
  const std::string id = open_tab(secret, server.url("/page/start"));
  ASSERT_TRUE(wait_for_title(id, "start"));
  ASSERT_TRUE(
      invoke(secret, "navigate_tab", {{"tabId", id}, {"url", server.url("/file/secret.txt")}}));
  ASSERT_TRUE(spin_until([&] { return file_text(folder / "secret.txt") == kFileBody; }));
  spin_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace tov::testing
