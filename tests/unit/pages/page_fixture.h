/*
 * SetUp wires recording fakes and real browser state into one app, test bodies then drive the
 * browser through its own functions, and the helpers read back what changed. State readers hand
 * out copies, so a test asks again after each step instead of holding on to an earlier result. The
 * fakes are shared between the app and the fixture, which lets a test script their answers and
 * inspect their calls while the code under test uses them.
 */
#pragma once

// A display-free browser for the page tests: the model, a profile store in a fresh folder, a
// fake of the tab web views and of the page host, and an app whose tasks run inline.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browser/common/desktop_host.h"
#include "browser/downloads/download_control.h"
#include "browser/model/browser_state.h"
#include "browser/navigation/page_load_host.h"
#include "browser/tabs/tab_command_operations.h"
#include "store/store.h"
#include "support/fake_app.h"
#include "unit/browser/fake_view_host.h"

namespace tov::browser::testing {

namespace fs = std::filesystem;

// Each request becomes one line of text in call order, so a test can compare whole sequences as
// strings.
class FakePageHost : public PageHost, public DesktopHost {
 public:
  void load_url(std::string_view label, std::string url) override {
    calls.push_back("load " + std::string(label) + " " + url);
  }
  void reload(std::string_view label) override { calls.push_back("reload " + std::string(label)); }
  void size_popup_window(std::string_view label, double width, double height) override {
    // The casts drop fractions: 640.9 by 480 is recorded as "640x480".
    calls.push_back("resize " + std::string(label) + " " + std::to_string(int(width)) + "x" +
                    std::to_string(int(height)));
  }
  void open_uri(std::string_view uri, OpenerDone done) override {
    calls.push_back("open_uri " + std::string(uri));
    // The callback runs before this call returns, so its effects can be checked straight away.
    done(opener_result());
  }
  void open_path(std::string_view path, OpenerDone done) override {
    calls.push_back("open_path " + std::string(path));
    done(opener_result());
  }
  void reveal_path(std::string_view path, OpenerDone done) override {
    calls.push_back("reveal_path " + std::string(path));
    done(opener_result());
  }
  void download_again(const TabViewSpec& where, std::string url, std::uint64_t record) override {
    calls.push_back("download_again " + where.window_label + " " + url + " " +
                    std::to_string(record));
  }
  // An empty opener_error means success; a test sets it to make the next opens and reveals fail
  // with that message.
  Status opener_result() const {
    if (opener_error.empty()) return ok_status();
    return make_error(opener_error);
  }

  std::vector<std::string> calls;
  std::string opener_error;
};

class PageTest : public ::testing::Test {
 protected:
  // A derived fixture that overrides this must call it first, since store is null and nothing is
  // managed until it has run.
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    m_dir = fs::temp_directory_path() /
            ("tov-pages-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown may have left a folder of the same name.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    // Session saves go under the data home: keep them inside the test's folder.
    ::setenv("XDG_DATA_HOME", (m_dir / "home").c_str(), 1);
    store = store::Store::load(profile_dir());
    app.manage<BrowserState>(std::make_shared<BrowserState>());
    app.manage<store::Store>(store);
    app.manage<TabViewHost>(views);
    // One object is registered under both interfaces, so page loads and desktop opens land in a
    // single ordered list.
    app.manage<PageHost>(pages);
    app.manage<DesktopHost>(pages);
    app.manage<DownloadTransfers>(transfers);
    state().window_manager.lock()->register_main_window(profile_dir());
    views->windows["main"] = WindowMetrics{1.0, 1000, 700};
  }
  void TearDown() override { fs::remove_all(m_dir); }

  fs::path profile_dir() const { return m_dir / "profile"; }
  BrowserState& state() { return app.state<BrowserState>(); }

  // A new active tab of the window; its id.
  std::string open_tab(const std::string& url, const std::string& window = "main") {
    auto tab = create_tab_in_window(app, window, url);
    // EXPECT does not stop the test, so a failure is reported here and the caller goes on with an
    // empty id.
    EXPECT_TRUE(tab.ok()) << tab.message();
    return tab.ok() ? tab->id : std::string();
  }
  std::string open_private_window() {
    auto label = open_browser_window(app, default_window_request(WindowKind::Incognito), {});
    EXPECT_TRUE(label.ok()) << label.message();
    return label.ok() ? *label : std::string();
  }
  std::vector<Tab> tabs(const std::string& window = "main") {
    return window_tabs_snapshot(state(), window);
  }
  Tab tab(const std::string& id) {
    // The lambda returns by value, so the search walks a copy of the windows and the returned tab
    // does not follow later changes.
    for (const auto& window : state().windows.with([](auto& w) { return w; })) {
      for (const auto& t : window.tabs) {
        if (t.id == id) return t;
      }
    }
    ADD_FAILURE() << "no tab " << id;
    return {};
  }
  std::vector<std::string> tab_ids(const std::string& window = "main") {
    std::vector<std::string> ids;
    for (const auto& t : tabs(window)) ids.push_back(t.id);
    return ids;
  }
  std::optional<std::string> active_tab(const std::string& window = "main") {
    return state().windows.with([&](auto& w) { return window_record(w, window).active_tab; });
  }
  // Taking the events empties the queue: after events a, b, a, asking for "a" gives 2, and asking
  // for "b" next gives 0.
  int events_named(const std::string& name) {
    int count = 0;
    for (const auto& e : app.take_events()) count += e.event == name;
    return count;
  }
  std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Tells a file that cannot be opened from an empty one, which gives "".
    if (!in) return "<missing>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path m_dir;
  tov::testing::FakeApp app;
  std::shared_ptr<store::Store> store;
  // GoogleTest builds a new fixture object for each test, so recorded calls never carry over.
  std::shared_ptr<FakeViewHost> views = std::make_shared<FakeViewHost>();
  std::shared_ptr<FakePageHost> pages = std::make_shared<FakePageHost>();
  std::shared_ptr<DownloadTransfers> transfers = std::make_shared<DownloadTransfers>();
};

}  // namespace tov::browser::testing
