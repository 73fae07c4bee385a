#include "app/command_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "app/setup.h"
#include "browser/model/browser_state.h"
#include "platform/ground/context.h"
#include "support/fake_shell.h"
#include "temp_dir.h"
#include "unit/browser/fake_view_host.h"

namespace tov {
namespace {

class CommandTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
    m_app.manage(std::make_shared<browser::BrowserState>());
    m_app.fake_shell.windows.insert("main");
    auto host = std::make_shared<browser::testing::FakeViewHost>();
    host->windows["main"] = {};
    m_app.manage<browser::TabViewHost>(host);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(app_setup(m_app));
    ::testing::internal::GetCapturedStderr();
  }

  testing::TempDir m_dir;
  testing::ShellFakeApp m_app;
};

TEST_F(CommandTableTest, EveryNameIsAnAdmittedCommand) {
  auto admitted = platform::generate_context().capability.commands;
  command_table().for_each([&](const std::string& name, const CommandEntry&) {
    EXPECT_TRUE(admitted.count(name)) << name << " is in the table but not admitted";
  });
}

// The commands that read no argument: a payload of any form is no concern of theirs.
const std::set<std::string> kWithoutArguments = {
    "account_status",
    "begin_login",
    "browser_ui_ready",
    "bui_complete",
    "cancel_login",
    "check_for_updates",
    "clear_download_dir",
    "clear_downloads",
    "clear_history",
    "complete_bui",
    "crash_banner",
    "crashed_session",
    "crashed_tabs_reopened",
    "create_private_window",
    "create_window",
    "discard_crashed_session",
    "end_tab_drag",
    "find_browser_bookmarks",
    "find_close",
    "find_next",
    "find_previous",
    "find_refresh",
    "find_status",
    "forget_skipped_update",
    "get_bookmark_folders",
    "get_bookmarks",
    "get_browser_settings",
    "get_closed_tabs",
    "get_download_dir",
    "get_downloads",
    "get_history",
    "get_open_tabs",
    "get_tabs",
    "get_update_state",
    "get_zoom",
    "install_update",
    "mark_whats_new_seen",
    "open_kestrany_id_home",
    "pending_tab_drag",
    "permission_prompts",
    "permission_sites",
    "pick_bookmarks_export_path",
    "pick_bookmarks_file",
    "pick_download_dir",
    "previous_run",
    "reopen_tab",
    "reset_all_site_permissions",
    "restore_crashed_session",
    "save_page",
    "sign_out",
    "toggle_fullscreen",
    "vault_begin_enrollment",
    "vault_default_auto_lock",
    "vault_lock",
    "vault_open_home",
    "vault_poll_enrollment",
    "vault_restart_enrollment",
    "vault_snapshot",
    "vault_sync",
    "vault_touch",
    "vault_unlock",
    "view_source",
    "whats_new_release",
    "whats_new_state",
    "window_info",
};

// Arguments that arrive as raw bytes fail every argument reader. Every command answers exactly
// once: one that reads arguments with the reader's text naming the command, before it does
// anything; one that reads none as it always does (here without every service it may use),
// never with an argument error.
// Where commands run: a wait on a page's answer holds a thread of the pool for blocking calls,
// never a task worker; what the person or the desktop answers (a picker, the file manager, the
// default application) is answered from its callback, with no thread waiting; disk work and
// whole-list work on the bookmarks never run on the main thread.
TEST_F(CommandTableTest, WaitsAndDiskWorkStayOffTheWorkersAndTheMainThread) {
  const auto& table = command_table();
  for (const char* name : {"find_open", "find_search", "find_next", "find_previous", "find_refresh",
                           "find_close", "find_status", "view_source"}) {
    const CommandEntry* entry = table.find(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->mode, RunMode::Blocking) << name;
  }
  for (const char* name : {"pick_download_dir", "pick_bookmarks_file", "pick_bookmarks_export_path",
                           "open_download", "reveal_download", "save_page"}) {
    const CommandEntry* entry = table.find(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->mode, RunMode::Task) << name;
    EXPECT_TRUE(entry->later) << name;
  }
  for (const char* name :
       {"find_browser_bookmarks", "import_found_bookmarks", "import_bookmarks_from_file",
        "export_bookmarks_to_file", "get_bookmarks", "get_bookmark_folders", "add_bookmark",
        "remove_bookmark", "move_bookmark", "reorder_bookmark", "delete_bookmark_folder",
        "move_bookmark_folder"}) {
    const CommandEntry* entry = table.find(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_NE(entry->mode, RunMode::AtOnce) << name;
  }
}

TEST_F(CommandTableTest, EveryCommandAnswersOnceOnABytesPayload) {
  command_table().for_each([&](const std::string& name, const CommandEntry&) {
    int answers = 0;
    std::optional<CommandResult> last;
    Call call{m_app, name, Json(), /*bytes_payload=*/true, Caller{"main", "main"}};
    ASSERT_TRUE(dispatch(command_table(), std::move(call), [&](CommandResult r) {
      ++answers;
      last = std::move(r);
    }));
    ASSERT_EQ(answers, 1) << name;
    ASSERT_TRUE(last.has_value()) << name;
    if (kWithoutArguments.count(name)) {
      if (!last->ok()) {
        EXPECT_EQ(last->message().find("invalid args"), std::string::npos)
            << name << " answered: " << last->message();
      }
      return;
    }
    ASSERT_FALSE(last->ok()) << name << " answered " << last->value().dump()
                             << "; a command that reads no argument belongs in the list above";
    const std::string& text = last->message();
    EXPECT_EQ(text.rfind("invalid args `", 0), 0u) << name << ": " << text;
    EXPECT_NE(text.find("` for command `" + name + "`: "), std::string::npos) << text;
    EXPECT_NE(text.find("but the IPC call used a bytes payload"), std::string::npos) << text;
  });
}

}  // namespace
}  // namespace tov
