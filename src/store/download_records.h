#pragma once

// The download records of downloads.json. Their keys are camelCase, in the file too; the
// stored form is also the form get_downloads answers with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace tov::store {

enum class DownloadState { Running, Paused, Cancelled, Done, Failed };

std::string_view download_state_name(DownloadState state);
std::optional<DownloadState> download_state_from_name(std::string_view name);
// Running or paused: a download that has not ended.
inline bool download_unfinished(DownloadState s) {
  return s == DownloadState::Running || s == DownloadState::Paused;
}

struct Download {
  std::uint64_t id = 0;
  std::string url;
  std::string file_name;  // "fileName"
  std::string path;
  std::uint64_t started_at = 0;              // "startedAt"
  std::optional<std::uint64_t> finished_at;  // "finishedAt"
  DownloadState state = DownloadState::Running;
  std::optional<std::uint64_t> received;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> speed;
  std::optional<std::string> failure;

  bool operator==(const Download&) const = default;
};

// The whole downloads part. `next_id` is the last id handed out; ids are never reused, also
// not after the list is cleared.
struct DownloadsFile {
  std::uint64_t next_id = 0;
  std::vector<Download> items;  // oldest first

  bool operator==(const DownloadsFile&) const = default;
};

inline constexpr std::string_view kDownloadsFileName = "downloads.json";
inline constexpr std::size_t kDownloadsCap = 500;

// The failure text of a download that was still running or paused when its run ended.
inline constexpr std::string_view kInterruptedFailure = "interrupted";
// At load: every record left running or paused by a quit or a crash failed with the run that
// carried it; it becomes failed, finished now, with the failure "interrupted". Answers whether
// any record changed.
bool fail_interrupted_downloads(DownloadsFile& file, std::uint64_t now);

Result<DownloadsFile> read_downloads_file(std::string_view text);
// Compact: {"next_id":N,"items":[...]}.
std::string write_downloads_file(const DownloadsFile& file);

OrderedJson download_json(const Download& download);
OrderedJson downloads_json(const std::vector<Download>& downloads);

}  // namespace tov::store
