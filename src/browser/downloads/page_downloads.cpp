#include "browser/downloads/page_downloads.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "browser/model/browser_state.h"
#include "browser/navigation/address_log.h"
#include "browser/navigation/navigation_commands.h"
#include "browser/tabs/tab_close.h"

namespace tov::browser {

namespace fs = std::filesystem;

namespace {

// The file name's stem and extension as a user reads them: "archive.tar" / ".gz" is fine,
// a leading dot is part of the stem.
std::pair<std::string, std::string> split_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

// The longest file name the usual Linux file systems take is 255 bytes; the engine writes a
// download under its name followed by ".wkdownload" until it ends, so a name leaves room for
// that.
constexpr std::size_t kMaxNameBytes = 255 - std::string_view(".wkdownload").size();
// How many numbered names are tried before a download gives up on its folder.
constexpr int kMaxNameTries = 10000;

// At most `limit` bytes of UTF-8 text, never ending inside a character.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The stem, the tag and the extension as one name of at most `kMaxNameBytes` bytes: the stem is
// shortened first; an extension too long to keep beside any stem is shortened with it.
std::string fitted_name(std::string_view stem, std::string_view tag, std::string_view extension) {
  if (stem.size() + tag.size() + extension.size() <= kMaxNameBytes) {
    return std::string(stem) + std::string(tag) + std::string(extension);
  }
  if (tag.size() + extension.size() < kMaxNameBytes && !stem.empty()) {
    std::string_view kept = utf8_prefix(stem, kMaxNameBytes - tag.size() - extension.size());
    if (!kept.empty()) return std::string(kept) + std::string(tag) + std::string(extension);
  }
  const std::string whole = std::string(stem) + std::string(extension);
  return std::string(utf8_prefix(whole, kMaxNameBytes - tag.size())) + std::string(tag);
}

enum class Place { Free, Taken, Unusable };

// Only a name that is certainly absent is free: any other failure to look (a name the file
// system refuses, a folder we may not read) makes the place unusable, never "taken".
Place place_at(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return Place::Free;
  if (ec) return Place::Unusable;
  return Place::Taken;
}

}  // namespace

std::string proposed_download_path(std::string_view suggested_name) {
  std::string name(suggested_name);
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "download";
  const auto [stem, extension] = split_extension(name);
  name = fitted_name(stem, "", extension);
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (!folder) folder = g_get_home_dir();
  return (fs::path(folder) / name).string();
}

std::string download_destination(const std::optional<std::string>& folder_setting,
                                 const std::string& proposed) {
  if (!folder_setting) return proposed;
  const std::string& folder = *folder_setting;
  if (folder.empty() || folder.front() != '/') {
    print_diagnostic("[DOWNLOAD] ignoring a download folder that is not absolute: " + folder);
    return proposed;
  }
  const fs::path file_name = fs::path(proposed).filename();
  if (file_name.empty()) return proposed;
  trace_main_thread_disk("download folder");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    print_diagnostic("[DOWNLOAD] could not use the download folder " + folder +
                     "; saving to the default");
    return proposed;
  }
  return (fs::path(folder) / file_name).string();
}

std::optional<std::string> unclaimed_path(const std::string& path,
                                          const std::function<bool(const std::string&)>& held) {
  trace_main_thread_disk("search for a free download name");
  const fs::path wanted(path);
  const auto [stem, extension] = split_extension(wanted.filename().string());
  for (int n = 0; n <= kMaxNameTries; ++n) {
    const std::string tag = n == 0 ? "" : " (" + std::to_string(n) + ")";
    const fs::path candidate = wanted.parent_path() / fitted_name(stem, tag, extension);
    switch (place_at(candidate)) {
      case Place::Free:
        if (held && held(candidate.string())) break;
        return candidate.string();
      case Place::Unusable:
        return std::nullopt;
      case Place::Taken:
        break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> DownloadDestinations::claim(const std::string& wanted) {
  std::lock_guard lock(m_mutex);
  auto found =
      unclaimed_path(wanted, [this](const std::string& path) { return m_held.contains(path); });
  if (found) m_held.insert(*found);
  return found;
}

void DownloadDestinations::release(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_held.erase(path);
}

DownloadDestinations& download_destinations() {
  static DownloadDestinations destinations;
  return destinations;
}

std::optional<std::uint64_t> record_download_start(App& app, std::string_view window_label,
                                                   std::string url, std::string_view destination,
                                                   std::optional<std::uint64_t> total) {
  if (!window_keeps_records(app.state<BrowserState>(), window_label)) return std::nullopt;
  // Paths are bytes; the record holds text.
  char* text = g_utf8_make_valid(destination.data(), static_cast<gssize>(destination.size()));
  std::string path = text;
  g_free(text);
  const std::uint64_t id =
      app.state<store::Store>().begin_download(std::move(url), std::move(path), now_ms()).id;
  record_download_progress(app, window_label, id, DownloadProgress{0, total, std::nullopt});
  return id;
}

std::optional<DownloadProgress> ProgressPacer::take(std::uint64_t now, std::uint64_t received,
                                                    std::optional<std::uint64_t> total) {
  if (m_taken && now < m_last_at + kProgressIntervalMs) {
    m_held.emplace(received, total);
    return std::nullopt;
  }
  return measure(now, received, total);
}

std::optional<std::uint64_t> ProgressPacer::due_in(std::uint64_t now) const {
  if (!m_held) return std::nullopt;
  const std::uint64_t due = m_last_at + kProgressIntervalMs;
  return due > now ? due - now : 0;
}

std::optional<DownloadProgress> ProgressPacer::take_held(std::uint64_t now) {
  if (!m_held) return std::nullopt;
  const auto [received, total] = *m_held;
  return measure(now, received, total);
}

DownloadProgress ProgressPacer::measure(std::uint64_t now, std::uint64_t received,
                                        std::optional<std::uint64_t> total) {
  DownloadProgress progress{received, total, std::nullopt};
  if (m_base == RateBase::AwaitingData && received > 0) {
    m_base = RateBase::Settling;
    m_first_data_at = now;
  }
  if (m_base != RateBase::Set) {
    // Until the data held back before the destination has come, each progress is only the next
    // candidate for where the rate is measured from.
    if (m_base == RateBase::Settling && now >= m_first_data_at + kHeldBackSettleMs) {
      m_base = RateBase::Set;
    }
    m_started_at = now;
  } else if (now > m_last_at && received >= m_last_received) {
    const double span = static_cast<double>(now - m_last_at);
    const double interval_rate = static_cast<double>(received - m_last_received) * 1000 / span;
    // The weight of this interval: its share of the window, but never less than its share of
    // the whole transfer so far, so the rate starts as the plain mean since the start.
    const double since_start = static_cast<double>(now - m_started_at);
    const double weight = std::max(1 - std::exp(-span / kRateWindowMs), span / since_start);
    m_rate = m_rate ? *m_rate + weight * (interval_rate - *m_rate) : interval_rate;
  }
  if (m_rate) progress.speed = static_cast<std::uint64_t>(std::llround(*m_rate));
  if (progress.total && *progress.total < received) progress.total.reset();  // the server misjudged
  m_taken = true;
  m_held.reset();
  m_last_at = now;
  m_last_received = received;
  return progress;
}

void record_download_progress(App& app, std::string_view window_label,
                              std::optional<std::uint64_t> record,
                              const DownloadProgress& progress) {
  if (!record) return;
  bool changed = false;
  app.state<store::Store>().update_downloads([&](store::DownloadsFile& downloads) {
    for (auto it = downloads.items.rbegin(); it != downloads.items.rend(); ++it) {
      if (it->id != *record) continue;
      if (!store::download_unfinished(it->state)) break;
      it->received = progress.received;
      it->total = progress.total;
      it->speed = progress.speed;
      changed = true;
      break;
    }
    // Progress lives in memory; the next write of the file (the download's end) carries it.
    return store::Save::No;
  });
  if (changed) app.emit_to(window_label, "downloads-changed", nullptr);
}

void settle_download_only_tab(App& app, std::string tab_id) {
  app.spawn_task([&app, tab_id = std::move(tab_id)] {
    // What the tab showed before the download's address: none for a tab opened for it.
    std::optional<TabTarget> before;
    bool found = false;
    app.state<BrowserState>().windows.with([&](std::vector<BrowserWindow>& windows) {
      for (auto& window : windows) {
        Tab* tab = find_tab(window.tabs, tab_id);
        if (!tab) continue;
        found = true;
        if (tab->entry_index == 0 || tab->entry_index >= tab->entries.size()) return;
        // The download's entry goes: going forward must not start the download again.
        tab->entries.erase(tab->entries.begin() + static_cast<std::ptrdiff_t>(tab->entry_index),
                           tab->entries.end());
        tab->entry_index = tab->entries.size() - 1;
        before = tab->entries.back();
        return;
      }
    });
    // A tab closed meanwhile (by the user) is no fault.
    if (!found) return;
    if (before) {
      (void)load_target_into_tab(app, tab_id, std::move(*before));
    } else {
      (void)close_tab_core(app, tab_id, RememberClosed::No);
    }
  });
}

bool record_download_restart(App& app, std::uint64_t record, std::string_view destination,
                             std::optional<std::uint64_t> total) {
  char* text = g_utf8_make_valid(destination.data(), static_cast<gssize>(destination.size()));
  std::string path = text;
  g_free(text);
  const std::uint64_t started_at = now_ms();
  const store::Save saved =
      app.state<store::Store>().update_downloads([&](store::DownloadsFile& downloads) {
        for (auto& item : downloads.items) {
          if (item.id != record) continue;
          if (store::download_unfinished(item.state) || item.state == store::DownloadState::Done) {
            return store::Save::No;
          }
          item.file_name = store::download_file_name(path);
          item.path = path;
          item.started_at = started_at;
          item.finished_at.reset();
          item.state = store::DownloadState::Running;
          item.received = 0;
          item.total = total;
          item.speed.reset();
          item.failure.reset();
          return store::Save::Yes;
        }
        return store::Save::No;
      });
  if (saved == store::Save::No) return false;
  app.emit("downloads-changed", nullptr);
  return true;
}

void record_download_end(App& app, std::string_view window_label,
                         std::optional<std::uint64_t> record, store::DownloadOutcome outcome,
                         std::optional<std::uint64_t> received) {
  if (!record) return;
  const std::uint64_t finished_at = now_ms();
  app.state<store::Store>().update_downloads([&](store::DownloadsFile& downloads) {
    for (auto it = downloads.items.rbegin(); it != downloads.items.rend(); ++it) {
      if (it->id != *record) continue;
      if (!store::download_unfinished(it->state)) return store::Save::No;
      it->finished_at = finished_at;
      if (received) it->received = received;
      if (outcome == store::DownloadOutcome::Succeeded) {
        it->state = store::DownloadState::Done;
        if (it->total) it->received = it->total;
        it->speed.reset();
      } else {
        it->state = store::DownloadState::Failed;
      }
      return store::Save::Yes;
    }
    return store::Save::No;
  });
  app.emit_to(window_label, "downloads-changed", nullptr);
}

}  // namespace tov::browser
