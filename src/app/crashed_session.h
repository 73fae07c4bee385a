#pragma once

// The session of a run that ended uncleanly, kept aside in `crashed-session.json` when this run
// does not reopen it (the startup setting opens a new tab), so that this run's first save cannot
// overwrite it and the crash banner can offer its tabs again. Used or dismissed, it goes.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/restore.h"
#include "app/session.h"
#include "base/deferred_writer.h"
#include "browser/model/browser_state.h"
#include "core/command.h"

namespace tov {

inline constexpr std::string_view kCrashedSessionFileName = "crashed-session.json";
// Sent to every window once the kept tabs were reopened or let go, or went with the history.
inline constexpr std::string_view kCrashedSessionChangedEvent = "crashed-session-changed";

// What the restore's word settles: whether every stored tab came back, and those that did not,
// by window (to be offered instead).
struct CrashedTabsSettled {
  bool every_tab_back = false;
  SessionFile not_back;
};

// Whether this run reopened, at its start, every tab of a run that ended uncleanly: what the
// crash banner may say of them. Not said until every stored tab is back: the restore has told
// what it made and left out, and each window it opened has claimed its tabs. Forgotten with the
// history, which takes the crashed run's pages along.
class CrashedTabsReopened {
 public:
  // `expected`: the previous run ended uncleanly and this start reopens the session.
  explicit CrashedTabsReopened(bool expected) : m_state(expected ? State::Pending : State::No) {}
  bool reopened() const;
  // The restore read the session and opened its windows: settled now, unless a window it opened
  // has still to claim its tabs. Taken once, while awaited.
  std::optional<CrashedTabsSettled> restored(const SessionReopening& reopening);
  // A window claimed the tabs queued for it, `not_made` those it could not make: it counts when
  // it is one the restore opened (its claim may come before the restore's word, which names it).
  std::optional<CrashedTabsSettled> claimed(const std::string& label, const SessionWindow& not_made);
  // The start's one attempt at the session is over: a word the restore never gave (no session
  // could be read) is no, and no claim counts any more unless the restore awaits it.
  void attempt_over();
  // Whether it was still to be told.
  bool forget();

 private:
  enum class State { Pending, Reopened, No };
  // Under the lock: settled once the restore has told and no window is awaited.
  std::optional<CrashedTabsSettled> settle_when_complete();

  mutable std::mutex m_mutex;
  State m_state;
  bool m_told = false;
  bool m_attempt_over = false;
  std::size_t m_left_out = 0;
  SessionFile m_not_back;
  std::set<std::string> m_awaited;
  // Claims heard before the restore's word, by window.
  std::map<std::string, SessionWindow> m_claimed_early;
};

// `crashed-session.json` beside the session file.
std::filesystem::path crashed_session_path(const std::filesystem::path& session_file);

// Copies the windows of the session file that hold a web page into `crashed-session.json`,
// after those of an earlier crash kept there and not used since, so neither is lost; a window
// kept already is not added again (each kept window stands for one of the session's: two
// windows alike in the session are both kept). Nothing when the session holds no such window or cannot be
// read. An earlier file that cannot be read is kept as `.corrupt`.
void keep_crashed_session(const std::filesystem::path& session_file);

// Told by the restore of a start that reopens the session (restore.h: `reopened`, `claimed`),
// and once its attempt is over: after an unclean end the banner may say the tabs are open again
// only when every stored tab came back, those of the windows the restore opened once each has
// claimed them; the tabs that could not be made are kept in `crashed-session.json`, so the
// banner offers them instead of their being lost with the next save. Every window hears
// `crashed-session-changed` once it is settled. Nothing after a clean end.
void crashed_session_reopened(App& app, const SessionReopening& reopening);
void crashed_window_claimed(App& app, std::string_view label, const SessionWindow& not_made);
void crashed_session_attempt_over(App& app);

// At start, after an unclean end, when this run will not restore the session: the session is
// kept aside from the writer thread, and in any case before this run's first save replaces it.
void keep_crashed_session_aside(const std::filesystem::path& session_file, DeferredWriter& writer);

// Removes `crashed-session.json` from the writer thread, after any keeping still pending: at the
// clean end of the run that offered it, and when the history is cleared. `dropped` runs on that
// thread once a kept file was removed (so the windows can stop offering its tabs).
void drop_crashed_session(const std::filesystem::path& session_file, DeferredWriter& writer,
                          std::function<void()> dropped = {});

// The kept windows, each as the tabs it would reopen (windows left without a tab are dropped);
// none when nothing is kept or the file cannot be read.
std::optional<std::vector<std::vector<browser::StartTab>>> read_crashed_session(
    const std::filesystem::path& crashed_file);

// `crashed_tabs_reopened` (true when this run reopened the crashed run's tabs at its start and
// the history was not cleared since; a window not offered the kept tabs below gets false),
// `crashed_session` (null, or {windows, tabs}: what the kept session would reopen),
// `restore_crashed_session` (reopens it, its first window's tabs in the calling window, and
// drops the file; true when a tab was reopened) and `discard_crashed_session`. Only ordinary
// windows of the default profile are offered the kept tabs; the others get null, false and
// nothing done. Reopening or dropping them emits `crashed-session-changed` to every window.
void register_crashed_session_commands(CommandTable& table);

}  // namespace tov
