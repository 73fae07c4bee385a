#pragma once

// The download handler's side of the model: where a download is saved, and the download
// records of ordinary windows (a private window's downloads are saved but leave no record).
// A record is found again by the id it was given at the start, never by its address or path,
// so two downloads of one address cannot take each other's record.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/app.h"
#include "store/store.h"

namespace tov::browser {

// Where the engine would save a download of that suggested name: the user's download folder
// (the home folder when there is none). Path separators in the name become "_", a name that
// is empty or a dot name becomes "download", and a name longer than a file system takes
// (with the engine's suffix for a partial download) is shortened, keeping its extension.
std::string proposed_download_path(std::string_view suggested_name);

// The configured download folder joined with the proposed file name, when the folder setting
// is an absolute path that exists or can be created; otherwise the proposed path, with a line
// on standard error for a setting that is not absolute or a folder that cannot be made.
std::string download_destination(const std::optional<std::string>& folder_setting,
                                 const std::string& proposed);
// The path itself when nothing is there yet; otherwise the first free "name (N).ext" beside it,
// so a download never replaces a file the user already has. Names stay short enough. None
// when the folder cannot be looked at (no name is certainly free) or no free name is found
// within a bounded search.
// `held` names paths already promised to another download.
std::optional<std::string> unclaimed_path(const std::string& path,
                                          const std::function<bool(const std::string&)>& held = {});

// The destinations of the downloads still running. The engine writes a running download under
// another name until it ends, so the folder alone cannot tell that a name is promised: two
// downloads of one name at once would otherwise both be given it. Thread-safe.
class DownloadDestinations {
 public:
  // As `unclaimed_path`, skipping the paths held; the path found is held until released.
  std::optional<std::string> claim(const std::string& wanted);
  void release(const std::string& path);

 private:
  std::mutex m_mutex;
  std::set<std::string> m_held;
};
// The process's one record of them.
DownloadDestinations& download_destinations();

// A download to `destination` began in the window: a running record for an ordinary window
// (the newest 500 kept, saved) with nothing received yet and the size when it is known, and
// "downloads-changed" to the window so its chip shows at once; none for a private one.
// Answers the record's id.
std::optional<std::uint64_t> record_download_start(App& app, std::string_view window_label,
                                                   std::string url, std::string_view destination,
                                                   std::optional<std::uint64_t> total = {});
// How often a running download's record takes its progress: a few times a second at most, so
// the record, the chips and downloads.json follow the transfer without a write or an event for
// every piece of data.
inline constexpr std::uint64_t kProgressIntervalMs = 250;

// The progress a record shows: bytes so far, the size when the server gave one, and the rate
// (bytes a second) over the last interval.
struct DownloadProgress {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> speed;
};

// Paces one transfer's progress: answers the progress to record for data received at `now`
// (milliseconds), or none while the last one recorded is younger than the interval. Data held
// back so is kept: `due_in` says when it may be recorded and `take_held` answers it then, so a
// transfer that pauses mid-way still shows all it has received.
class ProgressPacer {
 public:
  explicit ProgressPacer(std::uint64_t started_at) : m_last_at(started_at) {}
  std::optional<DownloadProgress> take(std::uint64_t now, std::uint64_t received,
                                       std::optional<std::uint64_t> total);
  // Milliseconds until the held data may be recorded; none when nothing is held.
  std::optional<std::uint64_t> due_in(std::uint64_t now) const;
  std::optional<DownloadProgress> take_held(std::uint64_t now);

 private:
  DownloadProgress measure(std::uint64_t now, std::uint64_t received,
                           std::optional<std::uint64_t> total);

  std::uint64_t m_last_at;
  std::uint64_t m_last_received = 0;
  bool m_taken = false;
  std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> m_held;
};

// The record, while running or paused, takes the progress; then "downloads-changed" goes to
// the window so its chips and downloads page show it. Nothing for a download without a record.
void record_download_progress(App& app, std::string_view window_label,
                              std::optional<std::uint64_t> record,
                              const DownloadProgress& progress);

// The download ended: its record, when it is still running or paused, becomes done or failed
// and is saved; then "downloads-changed" goes to the window. Nothing for a download without a
// record.
// The tab was opened only for a download (its address turned out to be one and it never showed a
// page): it is closed, on a worker, and not remembered among the closed tabs.
void close_download_only_tab(App& app, std::string tab_id);

// `received`, when given, is the transfer's final count of bytes.
void record_download_end(App& app, std::string_view window_label,
                         std::optional<std::uint64_t> record, store::DownloadOutcome outcome,
                         std::optional<std::uint64_t> received = {});

}  // namespace tov::browser
