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
// the record and the chips follow the transfer without an event for every piece of data.
inline constexpr std::uint64_t kProgressIntervalMs = 250;
// The time constant of the shown rate: a transfer's data arrives in bursts, so the rate over one
// interval swings wildly; the rate shown weighs each interval's rate against what came before,
// readings older than a few of these counting for little.
inline constexpr double kRateWindowMs = 3000;
// The engine holds a transfer back until the download has its destination; what the server sent
// meanwhile then comes all at once, over many pieces, in the moments after the first data (a
// tenth of a second for most of a megabyte on a loaded machine). The rate is measured from the
// first progress taken this long after the first data, so that burst never passes for the
// transfer's speed.
inline constexpr std::uint64_t kHeldBackSettleMs = 2 * kProgressIntervalMs;
// How long a transfer may receive nothing before its progress is taken again without new data.
inline constexpr std::uint64_t kStallCheckMs = 1000;

// The progress a record shows: bytes so far, the size when the server gave one, and the rate
// (bytes a second), smoothed over the last few seconds.
struct DownloadProgress {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> speed;
};

// Paces one transfer's progress: answers the progress to record for data received at `now`
// (milliseconds), or none while the last one recorded is younger than the interval. Data held
// back so is kept: `due_in` says when it may be recorded and `take_held` answers it then, so a
// transfer that pauses mid-way still shows all it has received.
// The rate is measured from the first progress taken once the held-back data has come (the
// progress until then has none): an exponentially weighted mean of the rates over each interval;
// until the window has passed it is the mean rate since that progress, so the first readings are
// neither lost nor overweighted.
class ProgressPacer {
 public:
  explicit ProgressPacer(std::uint64_t started_at)
      : m_started_at(started_at), m_last_at(started_at) {}
  std::optional<DownloadProgress> take(std::uint64_t now, std::uint64_t received,
                                       std::optional<std::uint64_t> total);
  // Milliseconds until the held data may be recorded; none when nothing is held.
  std::optional<std::uint64_t> due_in(std::uint64_t now) const;
  std::optional<DownloadProgress> take_held(std::uint64_t now);
  // When progress was last recorded (the start, before any): a transfer whose data has stopped
  // coming takes its progress again now and then, so its rate falls instead of standing still.
  std::uint64_t last_taken_at() const { return m_last_at; }

 private:
  DownloadProgress measure(std::uint64_t now, std::uint64_t received,
                           std::optional<std::uint64_t> total);

  // Where the rate is measured from: the time and the bytes of a progress taken.
  enum class RateBase { AwaitingData, Settling, Set };
  RateBase m_base = RateBase::AwaitingData;
  std::uint64_t m_first_data_at = 0;
  std::uint64_t m_started_at;
  std::uint64_t m_last_at;
  std::uint64_t m_last_received = 0;
  std::optional<double> m_rate;  // bytes a second
  bool m_taken = false;
  std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> m_held;
};

// The record, while running or paused, takes the progress in memory; then "downloads-changed"
// goes to the window so its chips and downloads page show it. Progress is not written to
// downloads.json: a record there is rewritten when its download starts, ends or changes state,
// and a run that ends mid-way fails its running records at the next start anyway. Nothing for
// a download without a record.
void record_download_progress(App& app, std::string_view window_label,
                              std::optional<std::uint64_t> record,
                              const DownloadProgress& progress);

// The download ended: its record, when it is still running or paused, becomes done or failed
// and is saved; then "downloads-changed" goes to the window. Nothing for a download without a
// record.
// The tab's view never showed a page before the download began in it. A tab opened only for
// the download (nothing else in its own list) is closed, on a worker, and not remembered among
// the closed tabs; a tab that showed something of the browser's own first (a New Tab page the
// user typed the address into) goes back to it instead.
void settle_download_only_tab(App& app, std::string tab_id);

// A retry of the failed or cancelled record `record` began at `destination`: the same record
// runs again (its list place and id kept; its path, start time and progress anew) and is saved,
// and "downloads-changed" goes to every window. Answers whether the record could run again.
bool record_download_restart(App& app, std::uint64_t record, std::string_view destination,
                             std::optional<std::uint64_t> total = {});

// `received`, when given, is the transfer's final count of bytes.
void record_download_end(App& app, std::string_view window_label,
                         std::optional<std::uint64_t> record, store::DownloadOutcome outcome,
                         std::optional<std::uint64_t> received = {});

}  // namespace tov::browser
