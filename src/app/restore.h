#pragma once

// What a browser window shows first, decided when its interface reports ready: the tabs queued
// for it, else the stored session (once per process, when the startup setting says so), else
// the tabs it already has, else a new-tab page.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "browser/model/browser_state.h"
#include "browser/tabs/tab_operations.h"

namespace tov {

enum class RestoreOutcome { Restored, Staged, Fresh, Existing };

// "restored", "staged", "fresh", "existing".
std::string_view restore_outcome_word(RestoreOutcome outcome);

// Set by the first window without queued tabs that reports ready: the session file is
// considered at most once per process.
std::atomic<bool>& restore_attempted();

inline constexpr std::string_view kNewTabAddress = "tovrelin//newtab";

// One stored window's tabs as start tabs: addresses that resolve to nothing or to a search are
// dropped; every kept tab is inactive. Every other tab is kept, however many, and tabs with the
// same address too (three Downloads tabs side by side are three tabs): a tab left out here
// would be gone for good with the next save.
std::vector<browser::StartTab> start_tabs_from_session(const std::vector<SessionTab>& tabs);

// Opens the list in the window: each tab created unloaded and given its stored state, pinned
// tabs moved first, muted ones muted in their page, then one made active, which alone loads its
// page now; the others load when first shown. True when a tab was created.
bool restore_tab(browser::BrowserState& state, TabOperations& ops, std::string_view label,
                 const std::vector<browser::StartTab>& tabs);

// What the restore tells of the stored session once it has read it and opened its windows.
struct SessionReopening {
  // Per stored window, the tabs that could not be made (a window that could not be opened,
  // whole); no window when none failed.
  SessionFile not_reopened;
  // How many stored tabs were left out: their address resolves to nothing or to a search, so no
  // tab can be made of them.
  std::size_t left_out = 0;
  // The windows opened for the stored windows after the first: their tabs come back only once
  // each window claims them (`RestoreSources::claimed`).
  std::vector<std::string> opened;
};

struct RestoreSources {
  // Whether the startup setting says "restore" (read under the settings lock).
  std::function<bool()> startup_restores;
  std::filesystem::path session_file;
  // Told once the stored session was read and its windows opened or filled. Not told when no
  // session could be read.
  std::function<void(const SessionReopening& reopening)> reopened = {};
  // Told when a window claims the tabs queued for it (one the restore opened, or any other),
  // with those of them that could not be made.
  std::function<void(std::string_view label, const SessionWindow& not_made)> claimed = {};
  // Told once, when the one attempt of the process at the stored session is over (whether it
  // reopened it or not), after every window it opened: the start's windows are all there.
  std::function<void()> attempted = {};
};

RestoreOutcome restore_session(browser::BrowserState& state, TabOperations& ops,
                               std::string_view label, const RestoreSources& sources);

}  // namespace tov
