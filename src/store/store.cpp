/*
 * Loads a profile's files into memory and turns later changes into writes of the whole part they
 * touched. load fills the five parts, repairs what an earlier run left inconsistent and only then
 * hands the Store out. From there a change edits one part under its lock and reaches the disk
 * through schedule, or on the spot while no writer has been set. Queued writes hold only a weak
 * pointer and take their data when they run, so changes still pending when the Store is destroyed
 * are lost unless flush came first.
 */
#include "store/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/utf8.h"
#include "store/bookmark_tree.h"
#include "store/history_cleared.h"

namespace tov::store {

namespace fs = std::filesystem;

namespace {

// Not read by the Store; load only checks whether it exists, as a sign that the profile has been
// used.
constexpr std::string_view kSessionFileName = "session.json";

// Reads one profile file for load: the parsed record, or the fallback when the file is
// missing or cannot be read or parsed (an existing but unusable file is marked so a copy of
// it is kept before it is first replaced).
template <typename T, typename Reader>
T load_part(ProfileFile& file, Reader read, T fallback) {
  auto bytes = read_file_bytes(file.path());
  // The outer result failed: the file could not be read, so its bytes may still be worth keeping.
  if (!bytes) {
    file.keep_copy_before_next_write();
    return fallback;
  }
  // The read succeeded but there is no file, so there is nothing to keep a copy of.
  if (!bytes->has_value()) return fallback;
  auto parsed = read(**bytes);
  if (!parsed) {
    file.keep_copy_before_next_write();
    return fallback;
  }
  return std::move(*parsed);
}

// Any stat failure counts as absent, including a dangling link or a folder that may not be
// searched.
bool path_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Relies on new records being appended at the back, so the oldest are at the front. With 5001
// entries and a cap of 5000, the first one is erased.
template <typename T>
void keep_newest(std::vector<T>& list, std::size_t cap) {
  if (list.size() > cap) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(cap));
}

}  // namespace

// m_data_dir is declared before the file members and so is initialised first; the paths are built
// from it, as data_dir has been moved from by then.
Store::Store(fs::path data_dir)
    : m_data_dir(std::move(data_dir)),
      m_history_file(m_data_dir / kHistoryFileName),
      m_bookmarks_file(m_data_dir / kBookmarksFileName),
      m_downloads_file(m_data_dir / kDownloadsFileName),
      m_closed_file(m_data_dir / kClosedTabsFileName),
      m_settings_file(m_data_dir / kSettingsFileName) {}

std::shared_ptr<Store> Store::load(fs::path data_dir) {
  // The constructor is private, which rules out std::make_shared. The Store must be owned by a
  // shared_ptr, because queued writes get their weak pointer from weak_from_this.
  std::shared_ptr<Store> store(new Store(std::move(data_dir)));
  const fs::path& dir = store->m_data_dir;

  // A profile is new only when none of its files exists.
  bool is_new = true;
  // Has to run before the first write below, since load may itself create files in the folder. A
  // folder holding only session.json already counts as an existing profile.
  for (std::string_view name : {kSettingsFileName, kHistoryFileName, kBookmarksFileName,
                                kDownloadsFileName, kClosedTabsFileName, kSessionFileName}) {
    if (path_exists(dir / name)) {
      is_new = false;
      break;
    }
  }

  // Settings: note whether the text has a `bui_complete` member at all, then read it strictly.
  bool had_flag = false;
  SettingsFile settings = load_part(
      store->m_settings_file,
      [&](const std::string& text) -> Result<SettingsFile> {
        // Set inside the reader, so it stays false when the file is missing or cannot be read.
        had_flag = utf8_is_valid(text) && has_bui_complete_member(text);
        return read_settings_file(text);
      },
      SettingsFile{});
  // An existing profile whose settings predate the flag, or are missing or broken, never goes
  // through the first-run setup again; a new profile always does.
  if (!had_flag && !is_new) settings.bui_complete = true;
  *store->m_settings.lock() = std::move(settings);

  *store->m_history.lock() =
      load_part(store->m_history_file, read_history_file, std::vector<HistoryEntry>{});
  {
    auto bookmarks = store->m_bookmarks.lock();
    *bookmarks = load_part(
        store->m_bookmarks_file, [](const std::string& text) { return read_bookmarks_file(text); },
        BookmarksFile{});
    // A damaged or hand-edited file may repeat ids or hold a counter below them; left so, the
    // interface could not tell two records apart and new records would repeat old ids. Saved
    // at once, so the repair is reported once.
    if (const IdRepair repair = repair_bookmark_ids(*bookmarks); repair.changed()) {
      std::fprintf(stderr,
                   "tovrelin: %s repeated ids or counted below them; gave %zu records new ids, "
                   "next_id is now %llu\n",
                   store->m_bookmarks_file.path().c_str(), repair.renumbered,
                   static_cast<unsigned long long>(bookmarks->next_id));
      // No writer is set during load, so this writes the given record directly and does not take
      // the held lock again.
      store->write_bookmarks_locked(*bookmarks);
    }
  }
  {
    auto downloads = store->m_downloads.lock();
    *downloads = load_part(store->m_downloads_file, read_downloads_file, DownloadsFile{});
    // No transfer outlives its run: what the last run left running will never finish. Saved
    // at once, so the failure keeps the time it was found.
    if (fail_interrupted_downloads(*downloads, now_ms())) {
      store->write_downloads_locked(*downloads);
    }
  }
  *store->m_closed.lock() =
      load_part(store->m_closed_file, read_closed_tabs_file, std::vector<ClosedTab>{});

  // Puts the flag in the file before the next start. By then the profile is no longer new, and a
  // file without the member would be taken as setup already completed.
  if (!had_flag) store->save_settings();
  return store;
}

// ---- Settings ------------------------------------------------------------------------------

SettingsFile Store::settings() {
  return m_settings.with([](SettingsFile& s) { return s; });
}

// The file's path is the key that ties its writes together in the writer, so a burst of changes
// can share one write.
void Store::schedule(const ProfileFile& file, std::function<void()> write, Timing timing) {
  if (!m_writer) {
    // Runs on the caller's thread. A write that takes a part's lock must not arrive here with that
    // lock held, which is why the two _locked methods test for a writer themselves.
    write();
    return;
  }
  if (timing == Timing::Now)
    m_writer->schedule_now(file.path().string(), std::move(write));
  else
    m_writer->schedule(file.path().string(), std::move(write));
}

// Without a writer the status is that of the write itself; with one, ok means only that the write
// was queued, and its later outcome is dropped.
Status Store::deferred(const ProfileFile& file, Status (Store::*write)(), Timing timing) {
  if (!m_writer) return (this->*write)();
  std::weak_ptr<Store> weak = weak_from_this();
  schedule(
      file,
      [weak, write] {
        if (auto store = weak.lock()) ((*store).*write)();
      },
      timing);
  return ok_status();
}

void Store::flush() {
  if (m_writer) m_writer->flush();
}

Status Store::save_settings() { return deferred(m_settings_file, &Store::write_settings_now); }

Status Store::write_settings_now() {
  // Taken before the copy is made. Otherwise one save could copy the settings, a second could copy
  // and write a newer state, and the first would then put the older one back. The order is always
  // write lock first, part lock second.
  std::lock_guard write(m_settings_write);
  SettingsFile copy = settings();
  return m_settings_file.write(write_settings_file(copy));
}

bool Store::bui_complete() {
  return m_settings.with([](SettingsFile& s) { return s.bui_complete; });
}

void Store::complete_bui() {
  change_settings([](SettingsFile& s) { s.bui_complete = true; });
}

StartupBehaviour Store::startup() {
  return m_settings.with([](SettingsFile& s) { return s.startup; });
}

std::optional<std::string> Store::homepage() {
  return m_settings.with([](SettingsFile& s) { return s.homepage; });
}

SearchEngine Store::search_engine() {
  return m_settings.with([](SettingsFile& s) { return s.search_engine; });
}

double Store::default_zoom() {
  return m_settings.with([](SettingsFile& s) { return s.default_zoom; });
}

bool Store::memory_saver() {
  return m_settings.with([](SettingsFile& s) { return s.memory_saver; });
}

bool Store::energy_saver() {
  return m_settings.with([](SettingsFile& s) { return s.energy_saver; });
}

bool Store::autofill() {
  return m_settings.with([](SettingsFile& s) { return s.autofill; });
}

std::optional<std::string> Store::download_dir_setting() {
  return m_settings.with([](SettingsFile& s) { return s.download_dir; });
}

std::optional<std::string> Store::set_download_dir(std::optional<std::string> folder) {
  if (folder && trim_white_space(*folder).empty()) folder.reset();
  // Copied, not moved, because the same value is returned afterwards.
  change_settings([&](SettingsFile& s) { s.download_dir = folder; });
  return folder;
}

void Store::set_skipped_version(std::optional<Version> version) {
  change_settings([&](SettingsFile& s) { s.update.skipped_version = std::move(version); });
}

UpdatePolicy Store::update_policy() {
  return m_settings.with([](SettingsFile& s) { return s.update; });
}

std::optional<std::string> Store::whats_new_seen() {
  return m_settings.with([](SettingsFile& s) { return s.whats_new_seen; });
}

// ---- History -------------------------------------------------------------------------------

std::vector<HistoryEntry> Store::history() {
  return m_history.with([](std::vector<HistoryEntry>& h) { return h; });
}

Status Store::save_history() { return deferred(m_history_file, &Store::write_history_now); }

Status Store::write_history_now() {
  std::lock_guard write(m_history_write);
  bool cleared = false;
  std::vector<HistoryEntry> copy = m_history.with([&](std::vector<HistoryEntry>& h) {
    // The cleared mark is taken under the same lock as the copy, so the two describe one state.
    // Taken apart, a clear falling in between could be paired with records from before it.
    cleared = m_history_file.take_cleared();
    return h;
  });
  return m_history_file.write_snapshot(write_history_file(copy), cleared);
}

void Store::clear_history() {
  m_history.with([&](std::vector<HistoryEntry>& history) {
    history.clear();
    // Marked under the lock that emptied the list, so the next snapshot sees both or neither.
    m_history_file.mark_cleared();
  });
  // Called after the history lock is released, because without a writer the write runs here and
  // takes that lock itself.
  deferred(m_history_file, &Store::write_history_now, Timing::Now);
  history_cleared();
}

HistoryEntry Store::record_visit(const VisitRecord& visit) {
  HistoryEntry entry = m_history.with([&](std::vector<HistoryEntry>& history) {
    // The new id is one above the largest stored, wherever that entry stands: ids 3, 7, 5 give 8,
    // and an empty history gives 1. At the top of the range the id stays there and does not wrap
    // to 0.
    std::uint64_t largest = 0;
    for (const auto& e : history) largest = std::max(largest, e.visit_id);
    HistoryEntry e;
    e.url = visit.url;
    e.visited_at = visit.visited_at;
    e.visit_id = largest == std::numeric_limits<std::uint64_t>::max() ? largest : largest + 1;
    e.predecessor_id = visit.predecessor;
    // A predecessor given by the caller wins; otherwise the list is walked from the back, so the
    // tab's latest visit is found first. A tab without visits gets none.
    if (!e.predecessor_id) {
      for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (it->tab_id == visit.tab_id) {
          e.predecessor_id = it->visit_id;
          break;
        }
      }
    }
    // A visit starts a journey of its own unless its predecessor is still stored and has a
    // journey. Visit 8 after visit 5 of journey 3 joins journey 3; if visit 5 has already been
    // dropped by the cap, visit 8 keeps the link but begins journey 8.
    e.journey_id = e.visit_id;
    if (e.predecessor_id) {
      for (const auto& stored : history) {
        if (stored.visit_id == *e.predecessor_id) {
          if (stored.journey_id != 0) e.journey_id = stored.journey_id;
          break;
        }
      }
    }
    e.window_id = visit.window_id;
    e.tab_id = visit.tab_id;
    history.push_back(e);
    keep_newest(history, kHistoryCap);
    return e;
  });
  // Outside the history lock, which the save may take again on this thread.
  save_history();
  return entry;
}

bool Store::set_visit_title(std::string_view url, std::string_view title) {
  if (trim_white_space(title).empty()) return false;
  Save save = update_history([&](std::vector<HistoryEntry>& history) {
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
      if (it->url != url) continue;
      // The search ends at the newest visit of the address even when its title already matches;
      // older visits keep theirs.
      if (it->title == title) return Save::No;
      it->title = std::string(title);
      return Save::Yes;
    }
    return Save::No;
  });
  return save == Save::Yes;
}

// ---- Bookmarks -----------------------------------------------------------------------------

BookmarksFile Store::bookmarks() {
  return m_bookmarks.with([](BookmarksFile& b) { return b; });
}

// The caller holds the bookmarks lock. The argument is written only when there is no writer;
// otherwise the queued work locks again later and serialises whatever is current then.
void Store::write_bookmarks_locked(const BookmarksFile& bookmarks) {
  if (!m_writer) {
    m_bookmarks_file.write(write_bookmarks_file(bookmarks));
    return;
  }
  std::weak_ptr<Store> weak = weak_from_this();
  schedule(
      m_bookmarks_file,
      [weak] {
        auto store = weak.lock();
        if (!store) return;
        // Only the serialising happens under the lock; it is released before the disk is touched.
        std::string bytes =
            store->m_bookmarks.with([](BookmarksFile& b) { return write_bookmarks_file(b); });
        store->m_bookmarks_file.write(bytes);
      },
      Timing::Soon);
}

// ---- Download records ----------------------------------------------------------------------

std::vector<Download> Store::downloads_snapshot() {
  return m_downloads.with([](DownloadsFile& d) { return d.items; });
}

std::uint64_t Store::downloads_next_id() {
  return m_downloads.with([](DownloadsFile& d) { return d.next_id; });
}

// Called with the downloads lock held, and uses its argument only when there is no writer, as for
// bookmarks. Here the cleared mark travels with the bytes too.
void Store::write_downloads_locked(const DownloadsFile& downloads, Timing timing) {
  if (!m_writer) {
    m_downloads_file.write_snapshot(write_downloads_file(downloads),
                                    m_downloads_file.take_cleared());
    return;
  }
  // The writer takes its snapshot when it runs, so a burst of changes (a download's progress)
  // becomes one write of the newest state.
  std::weak_ptr<Store> weak = weak_from_this();
  schedule(
      m_downloads_file,
      [weak] {
        auto store = weak.lock();
        if (!store) return;
        bool cleared = false;
        std::string bytes = store->m_downloads.with([&](DownloadsFile& d) {
          // Taken in the same hold of the lock as the bytes, so the mark matches the records being
          // written.
          cleared = store->m_downloads_file.take_cleared();
          return write_downloads_file(d);
        });
        store->m_downloads_file.write_snapshot(bytes, cleared);
      },
      timing);
}

// Trailing slashes are ignored: "/tmp/a.zip" gives "a.zip" and "/tmp/dir//" gives "dir". For "/"
// or "a/.." no usable name remains, so the whole path is returned as it came.
std::string download_file_name(std::string_view path) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  auto slash = trimmed.rfind('/');
  std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::string(path);
  return std::string(name);
}

void Store::clear_downloads() {
  auto guard = m_downloads.lock();
  guard->items.clear();
  // Must precede the write call, which without a writer takes the mark immediately.
  m_downloads_file.mark_cleared();
  write_downloads_locked(*guard, Timing::Now);
}

Download Store::begin_download(std::string url, std::string path, std::uint64_t started_at) {
  Download record;
  update_downloads([&](DownloadsFile& downloads) {
    // Despite its name, next_id holds the last id given out: at 7, the new record gets 8 and the
    // counter stays at 8.
    record.id = ++downloads.next_id;
    record.url = std::move(url);
    // The name has to be derived before path is moved into the record on the next line.
    record.file_name = download_file_name(path);
    record.path = std::move(path);
    record.started_at = started_at;
    downloads.items.push_back(record);
    // The cap takes no account of state, so a very old record can be dropped while still running;
    // end_download then finds no match.
    keep_newest(downloads.items, kDownloadsCap);
    return Save::Yes;
  });
  return record;
}

bool Store::end_download(std::string_view path, DownloadOutcome outcome,
                         std::uint64_t finished_at) {
  bool matched = false;
  update_downloads([&](DownloadsFile& downloads) {
    for (auto it = downloads.items.rbegin(); it != downloads.items.rend(); ++it) {
      // Several records may share a path when a file is downloaded again. Finished ones are
      // skipped, so an old result is not overwritten.
      if (it->path != path || !download_unfinished(it->state)) continue;
      matched = true;
      it->finished_at = finished_at;
      if (outcome == DownloadOutcome::Succeeded) {
        it->state = DownloadState::Done;
        // With a known total the count is raised to it, so a finished download reads as complete
        // even if the last progress report fell short. A failed one keeps the count it had
        // reached.
        if (it->total) it->received = it->total;
        it->speed.reset();
      } else {
        it->state = DownloadState::Failed;
      }
      break;
    }
    return Save::Yes;
  });
  return matched;
}

// ---- Recently closed tabs ------------------------------------------------------------------

std::vector<ClosedTab> Store::closed_tabs() {
  return m_closed.with([](std::vector<ClosedTab>& c) { return c; });
}

Status Store::save_closed_tabs() { return deferred(m_closed_file, &Store::write_closed_tabs_now); }

Status Store::write_closed_tabs_now() {
  // Held across copy and write for the same reason as in write_settings_now; closed_tabs takes the
  // part's own lock inside it.
  std::lock_guard write(m_closed_write);
  std::string bytes = write_closed_tabs_file(closed_tabs());
  return m_closed_file.write(bytes);
}

void Store::record_closed_tab(ClosedTab tab) {
  m_closed.with([&](std::vector<ClosedTab>& closed) {
    closed.push_back(std::move(tab));
    keep_newest(closed, kClosedTabsCap);
  });
  // Saved after the list's lock is released, since the save may copy the list on this very thread.
  save_closed_tabs();
}

std::optional<ClosedTab> Store::take_newest_closed_tab() {
  // The record leaves the list under one hold of the lock, so two callers cannot be given the same
  // tab. An empty list gives none and causes no save.
  auto taken = m_closed.with([](std::vector<ClosedTab>& closed) -> std::optional<ClosedTab> {
    if (closed.empty()) return std::nullopt;
    ClosedTab newest = std::move(closed.back());
    closed.pop_back();
    return newest;
  });
  if (taken) save_closed_tabs();
  return taken;
}

}  // namespace tov::store
