/*
 * Carries out the user's actions on recorded downloads. Each operation first looks its record up
 * by id in the store, then hands the work on: to the desktop for opening and revealing, to the
 * page host for a retry, to the store and the running transfer for a cancel. The stop functions of
 * running transfers sit in one map behind a mutex, keyed by record id, which is how a cancel
 * reaches the engine. The commands at the end read the arguments and turn each Status into a
 * reply.
 */
#include "browser/downloads/download_control.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/clock.h"
#include "browser/common/desktop_host.h"
#include "browser/model/caller_window.h"
#include "browser/navigation/address_log.h"
#include "browser/navigation/page_load_host.h"
#include "browser/tabs/tab_command_operations.h"
#include "core/args.h"
#include "store/store.h"

namespace tov::browser {

namespace fs = std::filesystem;

namespace {

// Returns a copy, so the record may have changed by the time the caller acts on it; a change that
// depends on the state checks it again inside `update_downloads`, as `mark_cancelled` does.
std::optional<store::Download> find_record(App& app, std::uint64_t id) {
  for (auto& record : app.state<store::Store>().downloads_snapshot()) {
    if (record.id == id) return record;
  }
  return std::nullopt;
}

// Marks a running or paused record cancelled and saves; answers its path when it did.
std::optional<std::string> mark_cancelled(App& app, std::uint64_t id) {
  std::optional<std::string> path;
  const std::uint64_t now = now_ms();
  app.state<store::Store>().update_downloads([&](store::DownloadsFile& downloads) {
    for (auto& record : downloads.items) {
      if (record.id != id) continue;
      // A download that has ended leaves `path` empty, which keeps the caller from deleting a
      // completed file.
      if (!store::download_unfinished(record.state)) return store::Save::No;
      record.state = store::DownloadState::Cancelled;
      record.finished_at = now;
      path = record.path;
      return store::Save::Yes;
    }
    return store::Save::No;
  });
  return path;
}

}  // namespace

// ---- Transfers --------------------------------------------------------------------------------

void DownloadTransfers::add(std::uint64_t record, std::function<void()> stop) {
  std::lock_guard lock(m_mutex);
  // A retry runs under the same record id, so a later add replaces any stop function still kept
  // for it.
  m_stops[record] = std::move(stop);
}

void DownloadTransfers::remove(std::uint64_t record) {
  std::lock_guard lock(m_mutex);
  m_stops.erase(record);
}

bool DownloadTransfers::stop(std::uint64_t record) {
  std::function<void()> stop;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_stops.find(record);
    if (it == m_stops.end()) return false;
    // Taken out of the map under the lock, so of two simultaneous calls only one gets it; it runs
    // after the lock is released, since a stop that led back to `remove` would otherwise block on
    // the mutex.
    stop = std::move(it->second);
    m_stops.erase(it);
  }
  stop();
  return true;
}

// ---- Operations -------------------------------------------------------------------------------

void open_download(App& app, std::uint64_t id, DownloadDone done) {
  auto record = find_record(app, id);
  if (!record) return done(make_error("unknown download id"));
  std::error_code ec;
  // Any failure to look at the path, not only a missing file, ends here; a link whose target is
  // gone counts as missing too.
  if (fs::status(record->path, ec).type() == fs::file_type::not_found || ec) {
    return done(make_error("that file is no longer where it was saved"));
  }
  app.state<DesktopHost>().open_path(record->path, std::move(done));
}

void reveal_download(App& app, std::uint64_t id, DownloadDone done) {
  auto record = find_record(app, id);
  if (!record) return done(make_error("unknown download id"));
  std::error_code ec;
  // Resolving the path also proves that the file exists, since `canonical` fails for a missing
  // one.
  const fs::path canonical = fs::canonical(record->path, ec);
  if (ec) return done(make_error("that file is no longer where it was saved"));
  app.state<DesktopHost>().reveal_path(
      canonical.string(), [where = canonical.string(), done = std::move(done)](Status shown) {
        if (shown) return done(shown);
        // The user is told where the file is, which is what they wanted; the desktop's reason
        // is for whoever looks into why no file manager answers.
        print_diagnostic("[DOWNLOAD] no file manager could show " + where + ": " + shown.message());
        done(make_error("no file manager could show it; it is saved at " + where));
      });
}

Status retry_download(App& app, std::uint64_t id, std::string_view window_label) {
  auto record = find_record(app, id);
  if (!record) return make_error("unknown download id");
  // A retry reuses the record, so one that is still running, paused or done is refused.
  if (record->state != store::DownloadState::Failed &&
      record->state != store::DownloadState::Cancelled) {
    return make_error("only a failed or cancelled download can be retried");
  }
  app.state<PageHost>().download_again(view_spec_of_window(app, window_label), record->url, id);
  return ok_status();
}

Status control_download(App& app, std::uint64_t id, DownloadAction action) {
  if (!find_record(app, id)) return make_error("unknown download");
  if (action != DownloadAction::Cancel) {
    return make_error("this platform cannot pause or resume a download");
  }
  // The state is decided here, not by the lookup above: a download that ended in between yields no
  // path, and its transfer and file stay untouched.
  if (auto path = mark_cancelled(app, id)) {
    // The transfer stops first, so nothing writes the file again once it is removed.
    if (auto transfers = app.try_state<DownloadTransfers>()) transfers->stop(id);
    // A failed removal is ignored, and the record stays cancelled.
    std::error_code ec;
    fs::remove(*path, ec);
  }
  app.emit("downloads-changed", nullptr);
  return ok_status();
}

// ---- Commands ---------------------------------------------------------------------------------

namespace {

// Success carries no value, so it is answered as JSON null.
CommandResult answer(const Status& status) {
  if (!status) return status.error();
  return Json(nullptr);
}

}  // namespace

void register_download_control_commands(CommandTable& table) {
  // Opening and revealing are answered by the desktop, which may take as long as the user
  // leaves a chooser open: the answer comes from its callback, and no worker waits for it.
  table.add_answered_later("open_download", [](const Call& call, Reply reply) {
    auto id = Args(call).u64("id");
    if (!id) return reply(id.error());
    open_download(call.app, *id, [reply](Status status) { reply(answer(status)); });
  });
  table.add_answered_later("reveal_download", [](const Call& call, Reply reply) {
    auto id = Args(call).u64("id");
    if (!id) return reply(id.error());
    reveal_download(call.app, *id, [reply](Status status) { reply(answer(status)); });
  });
  table.add("retry_download", RunMode::Task, [](const Call& call) -> CommandResult {
    auto id = Args(call).u64("id");
    if (!id) return id.error();
    // The calling window decides whose web data the retry uses.
    auto window = caller_window(call);
    if (!window) return window.error();
    return answer(retry_download(call.app, *id, *window));
  });
  table.add("control_download", RunMode::Task, [](const Call& call) -> CommandResult {
    Args args(call);
    auto id = args.u64("id");
    if (!id) return id.error();
    auto word = args.choice("action", {"pause", "resume", "cancel"});
    if (!word) return word.error();
    // Whatever is neither pause nor resume becomes a cancel, so a word added to the list above
    // needs its own branch here.
    const DownloadAction action = *word == "pause"    ? DownloadAction::Pause
                                  : *word == "resume" ? DownloadAction::Resume
                                                      : DownloadAction::Cancel;
    return answer(control_download(call.app, *id, action));
  });
}

}  // namespace tov::browser
