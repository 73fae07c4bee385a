#pragma once

// A running browser for the page tests: the browser fixture with the page commands and the page
// handlers as well; pages come from a server on 127.0.0.2.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "browser/commands/page_commands.h"
#include "browser_fixture.h"
#include "pages_server.h"
#include "platform/desktop/desktop_host_gtk.h"
#include "platform/pages/page_host.h"
#include "platform/pages/page_wiring.h"

namespace tov::testing {

namespace fs = std::filesystem;

// The shell's page and desktop hosts, except that addresses for the desktop's default
// applications are only noted: tests never start the desktop's mail program or the like.
class RecordingPageHost final : public browser::PageHost, public browser::DesktopHost {
 public:
  explicit RecordingPageHost(platform::ShellApp& app) : m_real(app), m_desktop(app) {}
  void load_url(std::string_view label, std::string url) override {
    m_real.load_url(label, std::move(url));
  }
  void reload(std::string_view label) override { m_real.reload(label); }
  void size_popup_window(std::string_view label, double width, double height) override {
    m_real.size_popup_window(label, width, height);
  }
  void open_uri(std::string_view uri, browser::OpenerDone done) override {
    {
      std::lock_guard lock(m_mutex);
      m_opened.emplace_back(uri);
    }
    done(ok_status());
  }
  void open_path(std::string_view path, browser::OpenerDone done) override {
    open_uri(path, std::move(done));
  }
  void reveal_path(std::string_view path, browser::OpenerDone done) override {
    ++m_reveals;
    m_desktop.reveal_path(path, std::move(done));
  }
  void download_again(const browser::TabViewSpec& where, std::string url,
                      std::uint64_t record) override {
    m_real.download_again(where, std::move(url), record);
  }

  // How many reveals reached the desktop's side.
  int reveals() const { return m_reveals; }

  std::vector<std::string> opened() {
    std::lock_guard lock(m_mutex);
    return m_opened;
  }

 private:
  platform::PageHostGtk m_real;
  platform::DesktopHostGtk m_desktop;
  std::mutex m_mutex;
  std::vector<std::string> m_opened;
  std::atomic<int> m_reveals{0};
};

class PagesFixture : public BrowserFixture {
 protected:
  void add_commands() override { browser::register_page_commands(table); }
  void install_handlers() override {
    pages = std::make_shared<RecordingPageHost>(*app);
    app->manage<browser::PageHost>(pages);
    app->manage<browser::DesktopHost>(pages);
    platform::install_page_handlers(*app);
  }

  // Collects the window's events of that name in the page's `window.__heard[name]`.
  void listen(const std::string& window, const std::string& name) {
    auto done = js(window, "window.__heard = window.__heard || {}; window.__heard[" +
                               Json(name).dump() + "] = []; await window.__TOVRELIN__.listen(" +
                               Json(name).dump() + ", (e) => window.__heard[" + Json(name).dump() +
                               "].push(e.payload), 'window'); return 1;");
    ASSERT_TRUE(done) << done.message();
  }
  Json heard(const std::string& window, const std::string& name) {
    auto list = js(window, "return window.__heard[" + Json(name).dump() + "];");
    return list ? *list : Json::array();
  }
  browser::Tab tab(const std::string& id) {
    for (const auto& window : state().windows.with([](auto& w) { return w; })) {
      for (const auto& t : window.tabs) {
        if (t.id == id) return t;
      }
    }
    return {};
  }
  PagesServer server;
  std::shared_ptr<RecordingPageHost> pages;
};

}  // namespace tov::testing
