#pragma once

// The user's profile held in memory: the data directory and five parts (history, bookmarks,
// download records, recently closed tabs, settings), each behind a lock of its own and each
// kept in a JSON file of its own, rewritten whole and atomically after every change.
//
// Locking rules every operation follows:
//  - one part's lock at a time, never re-entered (a part's save takes its lock itself);
//  - in the running browser a writer thread writes every file a moment after its change, from
//    a snapshot it takes then (serialised under the part's lock), so no caller waits on the
//    disk; without a writer (unit tests) saves write at once:
//  - bookmarks and download records are then written while their lock is held;
//  - history, closed tabs and settings are written from a copy after their lock is released;
//    a per-file write lock, held from the copy to the end of the write, keeps two saves of one
//    file from overlapping and makes the file end with the later state;
//  - change events are emitted by the callers, after every lock is released.
// A part whose lock holder failed part-way is broken for good: taking its lock again is fatal.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/deferred_writer.h"
#include "base/guarded.h"
#include "base/result.h"
#include "base/version.h"
#include "core/serial_queue.h"
#include "store/bookmark_records.h"
#include "store/closed_tab_records.h"
#include "store/download_records.h"
#include "store/history_records.h"
#include "store/profile_file.h"
#include "store/settings.h"

namespace tov::store {

// Whether a change made under a part's lock is to be written to its file.
enum class Save { No, Yes };

// The history side of a page load in a window that is not private.
struct VisitRecord {
  std::string url;
  std::string window_id;
  std::string tab_id;
  // The visit that led here, when the tab was opened from one; otherwise the newest stored
  // visit of the same tab is taken.
  std::optional<std::uint64_t> predecessor;
  std::uint64_t visited_at = 0;
};

enum class DownloadOutcome { Succeeded, Failed };

class Store : public std::enable_shared_from_this<Store> {
 public:
  // Reads the profile of the data directory. Never fails: a missing or unreadable file gives
  // its part the default, silently. Writes settings.json once when it had no `bui_complete`
  // member (keeping a copy of an unreadable one first); no other file is written.
  static std::shared_ptr<Store> load(std::filesystem::path data_dir);

  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& data_dir() const { return m_data_dir; }

  // From now on files are written by the writer's thread, a moment after the change; without a
  // writer (unit tests) every save writes at once on the caller's thread.
  void use_writer(std::shared_ptr<DeferredWriter> writer) { m_writer = std::move(writer); }
  // Writes every pending change now (at exit).
  void flush();

  // ---- Settings ----------------------------------------------------------------------------
  SettingsFile settings();
  // One value of the record, read under the settings lock.
  template <typename F>
  auto settings_value(F&& read) {
    return m_settings.with([&](SettingsFile& s) { return read(std::as_const(s)); });
  }
  // Changes the record under the settings lock, releases it, then saves the file.
  template <typename F>
  void change_settings(F&& change) {
    m_settings.with([&](SettingsFile& s) { std::forward<F>(change)(s); });
    save_settings();
  }
  // Copies the record under the lock and writes the copy. Callers drop the outcome: a failed
  // save keeps the change in memory and the next save writes it.
  Status save_settings();

  bool bui_complete();
  void complete_bui();
  StartupBehaviour startup();
  std::optional<std::string> homepage();
  SearchEngine search_engine();
  double default_zoom();
  bool memory_saver();
  bool energy_saver();
  bool autofill();
  std::optional<std::string> download_dir_setting();
  // None, or a text that is only white space, stores none; other texts are stored untrimmed.
  // Saves the settings and returns the stored value.
  std::optional<std::string> set_download_dir(std::optional<std::string> folder);
  void set_skipped_version(std::optional<Version> version);
  UpdatePolicy update_policy();
  std::optional<std::string> whats_new_seen();

  // ---- History -----------------------------------------------------------------------------
  std::vector<HistoryEntry> history();
  // Runs `change` on the entries under the history lock; when it answers Save::Yes, writes
  // the file from a fresh copy after releasing the lock. Returns what `change` answered.
  template <typename F>
  Save update_history(F&& change) {
    Save save = m_history.with([&](std::vector<HistoryEntry>& h) { return change(h); });
    if (save == Save::Yes) save_history();
    return save;
  }
  Status save_history();
  // Removes every visit and saves through the writer; a copy kept of an unreadable history file
  // goes too.
  void clear_history();
  // Appends one visit (its id, predecessor and journey worked out from the stored visits),
  // keeps the newest 5000 and saves. Returns the stored entry.
  HistoryEntry record_visit(const VisitRecord& visit);
  // Sets the title of the newest visit of the address when the title holds more than white
  // space and differs; saves then. Returns whether an entry changed.
  bool set_visit_title(std::string_view url, std::string_view title);

  // ---- Bookmarks ---------------------------------------------------------------------------
  BookmarksFile bookmarks();
  template <typename F>
  decltype(auto) read_bookmarks(F&& read) {
    return m_bookmarks.with([&](BookmarksFile& b) -> decltype(auto) {
      return std::forward<F>(read)(std::as_const(b));
    });
  }
  // Runs `change` under the bookmarks lock; on Save::Yes writes bookmarks.json before the
  // lock is released.
  template <typename F>
  Save update_bookmarks(F&& change) {
    auto guard = m_bookmarks.lock();
    Save save = change(*guard);
    if (save == Save::Yes) write_bookmarks_locked(*guard);
    return save;
  }

  // The bookmark commands' queue: a profile's bookmark changes are applied in the order they
  // were sent (two quick moves of one bookmark end where the second put it).
  const std::shared_ptr<SerialQueue>& bookmark_queue() const { return m_bookmark_queue; }

  // ---- Download records ---------------------------------------------------------------------
  std::vector<Download> downloads_snapshot();
  std::uint64_t downloads_next_id();
  // Runs `change` under the downloads lock; on Save::Yes writes downloads.json before the
  // lock is released.
  template <typename F>
  Save update_downloads(F&& change) {
    auto guard = m_downloads.lock();
    Save save = change(*guard);
    if (save == Save::Yes) write_downloads_locked(*guard);
    return save;
  }
  // A download started: a running record with the next id, the newest 500 kept; saved.
  Download begin_download(std::string url, std::string path, std::uint64_t started_at);
  // Removes every record (next_id stays) and saves through the writer like every other change,
  // so it can never cross a write of the same file; a copy kept of an unreadable downloads
  // file goes too.
  void clear_downloads();
  // A download ended: the newest unfinished record with that path becomes done or failed;
  // the file is saved either way. Returns whether a record matched.
  bool end_download(std::string_view path, DownloadOutcome outcome, std::uint64_t finished_at);

  // ---- Recently closed tabs -----------------------------------------------------------------
  std::vector<ClosedTab> closed_tabs();
  // Appends the record, keeps the newest 25, saves.
  void record_closed_tab(ClosedTab tab);
  // Takes the newest record out (saving when there was one).
  std::optional<ClosedTab> take_newest_closed_tab();
  Status save_closed_tabs();

 private:
  explicit Store(std::filesystem::path data_dir);

  // When a write goes to the writer: after its delay, or as soon as the writer can (a clear,
  // whose records should not linger on disk).
  enum class Timing { Soon, Now };
  // Hands the write to the writer's thread (or, without a writer, writes at once).
  void schedule(const ProfileFile& file, std::function<void()> write, Timing timing);
  void write_bookmarks_locked(const BookmarksFile& bookmarks);
  void write_downloads_locked(const DownloadsFile& downloads, Timing timing = Timing::Soon);
  Status write_settings_now();
  Status write_history_now();
  Status write_closed_tabs_now();
  // Runs `write` on the writer's thread when there is a writer (as long as the store lives),
  // else at once.
  Status deferred(const ProfileFile& file, Status (Store::*write)(), Timing timing = Timing::Soon);

  std::shared_ptr<DeferredWriter> m_writer;

  const std::filesystem::path m_data_dir;

  Guarded<std::vector<HistoryEntry>> m_history{"history"};
  std::mutex m_history_write;
  ProfileFile m_history_file;

  Guarded<BookmarksFile> m_bookmarks{"bookmarks"};
  const std::shared_ptr<SerialQueue> m_bookmark_queue = SerialQueue::create();
  ProfileFile m_bookmarks_file;  // written under the bookmarks lock

  Guarded<DownloadsFile> m_downloads{"downloads"};
  ProfileFile m_downloads_file;  // written under the downloads lock

  Guarded<std::vector<ClosedTab>> m_closed{"closed tabs"};
  std::mutex m_closed_write;
  ProfileFile m_closed_file;

  Guarded<SettingsFile> m_settings{"settings"};
  std::mutex m_settings_write;
  ProfileFile m_settings_file;
};

// The last component of a download's path as its shown name (the whole path when it has none).
std::string download_file_name(std::string_view path);

}  // namespace tov::store
