#pragma once

// Acting on a recorded download: opening its file, showing it in the file manager, and
// cancelling it. Pausing and resuming are not possible on this platform. A cancel stops the
// engine's transfer as well as marking the record and removing the partly written file; a
// download that has already ended is left as it is, file and record.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

#include "base/result.h"
#include "core/app.h"
#include "core/command.h"

namespace tov::browser {

// The engine's running transfers by the id of their record. The platform adds a transfer when
// its record is made and removes it when the transfer ends. Managed state.
class DownloadTransfers {
 public:
  // `stop` asks the engine to stop the transfer; it is called at most once, from any thread.
  void add(std::uint64_t record, std::function<void()> stop);
  void remove(std::uint64_t record);
  // Stops the record's transfer; false when none is running.
  bool stop(std::uint64_t record);

 private:
  std::mutex m_mutex;
  std::map<std::uint64_t, std::function<void()>> m_stops;
};

enum class DownloadAction { Pause, Resume, Cancel };

// `done` gets the answer once, when the desktop gives it (from the main thread), or at once for
// a record or file that is not there. Nothing waits for the desktop meanwhile.
using DownloadDone = std::function<void(Status)>;

// "unknown download id", "that file is no longer where it was saved", or the opener's text.
void open_download(App& app, std::uint64_t id, DownloadDone done);
// "unknown download id", "that file is no longer where it was saved", or, when no file manager
// could be reached, "no file manager could show it; it is saved at " and the path (the desktop's
// own reason goes to standard error). Revealing a file whose reveal is still pending joins it.
void reveal_download(App& app, std::uint64_t id, DownloadDone done);
// "unknown download", "this platform cannot pause or resume a download". A cancel answers
// success also for a download that has already ended, and emits "downloads-changed".
Status control_download(App& app, std::uint64_t id, DownloadAction action);

// Downloads a failed or cancelled record's address again as that same record, with the web
// data of the window `window_label`. "unknown download id"; "only a failed or cancelled download
// can be retried".
Status retry_download(App& app, std::uint64_t id, std::string_view window_label);

// The commands open_download, reveal_download, control_download and retry_download.
void register_download_control_commands(CommandTable& table);

}  // namespace tov::browser
