#pragma once

// The download handler's side of the model: where a download is saved, and the download
// records of ordinary windows (a private window's downloads are saved but leave no record).
// A record is found again by the id it was given at the start, never by its address or path,
// so two downloads of one address cannot take each other's record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
std::optional<std::string> unclaimed_path(const std::string& path);

// A download to `destination` began in the window: a running record for an ordinary window
// (the newest 500 kept, saved), none for a private one. Answers the record's id.
std::optional<std::uint64_t> record_download_start(App& app, std::string_view window_label,
                                                   std::string url, std::string_view destination);
// The download ended: its record, when it is still running or paused, becomes done or failed
// and is saved; then "downloads-changed" goes to the window. Nothing for a download without a
// record.
void record_download_end(App& app, std::string_view window_label,
                         std::optional<std::uint64_t> record, store::DownloadOutcome outcome);

}  // namespace tov::browser
