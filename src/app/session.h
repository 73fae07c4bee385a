#pragma once

// The session: the open ordinary browser windows with their tabs, kept in `session.json` so the
// next start can reopen them. Saved whole after every tab change and at exit.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/model/browser_state.h"

namespace tov {

class App;

using SessionTab = browser::SessionTab;

struct SessionWindow {
  std::vector<SessionTab> tabs;
  bool operator==(const SessionWindow&) const = default;
};

struct SessionFile {
  std::vector<SessionWindow> windows;
  // The single-window form of older files: read, never written.
  std::vector<SessionTab> tabs;
  bool operator==(const SessionFile&) const = default;
};

// Compact JSON with the one key `windows`; every tab key written, absent texts as null.
std::string session_file_json(const SessionFile& file);
// Strict reading: unknown keys skipped; a repeated key, a wrong type, a missing `url` or a
// window without `tabs` makes the whole file unreadable.
Result<SessionFile> parse_session_file(std::string_view text);

// The stored form of one tab: a failed load keeps the address that failed.
SessionTab session_tab_of(const browser::Tab& tab);

// The windows to save, in window-list order: windows with tabs, except private windows,
// popups and auxiliary windows. Takes the window-manager lock, then the window-list lock.
SessionFile session_snapshot(browser::BrowserState& state);

// Set while the restore reads and reopens the stored session: saves write nothing meanwhile.
std::atomic<bool>& restore_in_progress();

// Takes the snapshot and writes the file through the durable atomic write. Writes nothing while
// a restore runs or when no window qualifies (the file keeps its last snapshot). Overlapping
// saves never share the temporary file and the file ends with the snapshot taken last. The
// caller holds no lock of the state.
void save_session_to(browser::BrowserState& state, const std::filesystem::path& file);
// The same with the target found only when there is something to write.
void save_session_with(browser::BrowserState& state,
                       const std::function<std::filesystem::path()>& path);

// Runs `step` once, before the next write of the session file and under the writers' order:
// what must happen to the file the previous run left before this run replaces it.
void before_next_session_write(std::function<void()> step);
// Runs the step now unless a write ran it already (from the writer thread, so it need not wait
// for the first change of this run).
void run_step_before_session_write();

// `session.json` in the application data directory (the folder is created on the way).
std::filesystem::path session_path();

// At start, before anything can save: a session file that exists but cannot be read (not
// UTF-8, not a session) is kept as `session.json.corrupt`, as the profile's other files are,
// so the tabs it may still hold are never overwritten without a copy.
void keep_unreadable_session(const std::filesystem::path& file);

// The save every tab change calls: the managed `BrowserState` to `session_path()`.
void save_session(App& app);

}  // namespace tov
