#include "app/session.h"

#include "base/deferred_writer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "core/app.h"
#include "base/atomic_file.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/private_files.h"
#include "base/strict_json.h"
#include "base/utf8.h"
#include "store/profile_file.h"

namespace tov {

namespace {

OrderedJson tab_json(const SessionTab& tab) {
  OrderedJson out = OrderedJson::object();
  out["url"] = tab.url;
  out["title"] = json_or_null(tab.title);
  out["active"] = tab.active;
  out["pinned"] = tab.pinned;
  out["muted"] = tab.muted;
  out["group_id"] = json_or_null(tab.group_id);
  out["group_name"] = json_or_null(tab.group_name);
  out["group_color"] = json_or_null(tab.group_color);
  out["group_collapsed"] = tab.group_collapsed;
  return out;
}

SessionTab read_tab(const Json& value, std::string path, JsonObjectReader& parent) {
  JsonObjectReader reader(value, std::move(path));
  SessionTab tab;
  tab.url = reader.text("url");
  tab.title = reader.optional_text("title");
  tab.active = reader.flag_or("active", false);
  tab.pinned = reader.flag_or("pinned", false);
  tab.muted = reader.flag_or("muted", false);
  tab.group_id = reader.optional_text("group_id");
  tab.group_name = reader.optional_text("group_name");
  tab.group_color = reader.optional_text("group_color");
  tab.group_collapsed = reader.flag_or("group_collapsed", false);
  parent.absorb(reader);
  return tab;
}

std::vector<SessionTab> read_tabs(const Json* array, const std::string& path,
                                  JsonObjectReader& parent) {
  std::vector<SessionTab> tabs;
  if (!array) return tabs;
  for (std::size_t i = 0; i < array->size() && parent.ok(); ++i) {
    tabs.push_back(read_tab((*array)[i], JsonObjectReader::element_path(path, i), parent));
  }
  return tabs;
}

// Orders overlapping saves: every snapshot gets a number while the window list is locked, so
// the numbers follow the order in which snapshots were taken; a write whose number is older
// than the one already on disk is dropped, since a newer state is already there.
struct SessionWriter {
  std::atomic<std::uint64_t> next_snapshot{0};
  std::mutex write_mutex;
  std::uint64_t written = 0;  // guarded by write_mutex
  std::function<void()> before_write;  // guarded by write_mutex
};

SessionWriter& writer() {
  static SessionWriter instance;
  return instance;
}

struct NumberedSnapshot {
  SessionFile file;
  std::uint64_t number = 0;
};

NumberedSnapshot numbered_snapshot(browser::BrowserState& state) {
  std::vector<std::string> left_out;
  {
    auto manager = state.window_manager.lock();
    for (const auto& entry : manager->entries) {
      if (browser::is_ephemeral(entry.kind)) left_out.push_back(entry.label);
    }
  }
  NumberedSnapshot snapshot;
  std::vector<std::string> saved;
  {
    auto windows = state.windows.lock();
    snapshot.number = ++writer().next_snapshot;
    for (const auto& window : *windows) {
      if (window.tabs.empty()) continue;
      if (std::find(left_out.begin(), left_out.end(), window.label) != left_out.end()) continue;
      SessionWindow stored;
      stored.tabs.reserve(window.tabs.size());
      for (const auto& tab : window.tabs) stored.tabs.push_back(session_tab_of(tab));
      snapshot.file.windows.push_back(std::move(stored));
      saved.push_back(window.label);
    }
  }
  // A window the restore opened whose interface has yet to claim its tabs is still one of the
  // session's: a run that ends now (a logout during start-up) keeps it.
  auto queued = state.start_tabs.lock();
  for (const auto& [label, tabs] : *queued) {
    if (tabs.empty()) continue;
    if (std::find(left_out.begin(), left_out.end(), label) != left_out.end()) continue;
    if (std::find(saved.begin(), saved.end(), label) != saved.end()) continue;
    snapshot.file.windows.push_back(SessionWindow{tabs});
  }
  return snapshot;
}

}  // namespace

std::string session_file_json(const SessionFile& file) {
  OrderedJson windows = OrderedJson::array();
  for (const auto& window : file.windows) {
    OrderedJson tabs = OrderedJson::array();
    for (const auto& tab : window.tabs) tabs.push_back(tab_json(tab));
    OrderedJson stored = OrderedJson::object();
    stored["tabs"] = std::move(tabs);
    windows.push_back(std::move(stored));
  }
  OrderedJson out = OrderedJson::object();
  out["windows"] = std::move(windows);
  return out.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<SessionFile> parse_session_file(std::string_view text) {
  auto value = parse_strict_json(text);
  if (!value) return value.error();
  JsonObjectReader reader(*value);
  SessionFile file;
  if (const Json* windows = reader.array("windows")) {
    for (std::size_t i = 0; i < windows->size() && reader.ok(); ++i) {
      const std::string path = JsonObjectReader::element_path("windows", i);
      JsonObjectReader window_reader((*windows)[i], path);
      SessionWindow window;
      window.tabs = read_tabs(window_reader.required_array("tabs"), path + ".tabs", window_reader);
      reader.absorb(window_reader);
      file.windows.push_back(std::move(window));
    }
  }
  file.tabs = read_tabs(reader.array("tabs"), "tabs", reader);
  if (auto status = reader.finish(); !status) return status.error();
  return file;
}

SessionTab session_tab_of(const browser::Tab& tab) {
  SessionTab stored;
  if (const auto* failed = std::get_if<browser::FailedTarget>(&tab.target)) {
    stored.url = failed->url;
  } else {
    stored.url = tab.url;
  }
  stored.title = tab.title;
  stored.active = tab.active;
  stored.pinned = tab.pinned;
  stored.muted = tab.muted;
  stored.group_id = tab.group_id;
  stored.group_name = tab.group_name;
  stored.group_color = tab.group_color;
  stored.group_collapsed = tab.group_collapsed;
  return stored;
}

SessionFile session_snapshot(browser::BrowserState& state) {
  return numbered_snapshot(state).file;
}

std::atomic<bool>& restore_in_progress() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Writes a snapshot unless a newer one is already on disk.
static void write_snapshot(const NumberedSnapshot& snapshot, const std::filesystem::path& file) {
  const std::string bytes = session_file_json(snapshot.file);
  SessionWriter& w = writer();
  std::lock_guard lock(w.write_mutex);
  if (auto step = std::exchange(w.before_write, nullptr)) step();
  if (snapshot.number < w.written) return;
  if (write_json_atomic(file, bytes)) w.written = snapshot.number;
}

// The state to save now: none while a restore runs or when no window has tabs to keep.
static std::optional<NumberedSnapshot> snapshot_to_save(browser::BrowserState& state) {
  if (restore_in_progress().load()) return std::nullopt;
  NumberedSnapshot snapshot = numbered_snapshot(state);
  if (snapshot.file.windows.empty()) return std::nullopt;
  return snapshot;
}

void save_session_with(browser::BrowserState& state,
                       const std::function<std::filesystem::path()>& path) {
  if (auto snapshot = snapshot_to_save(state)) write_snapshot(*snapshot, path());
}

void save_session_to(browser::BrowserState& state, const std::filesystem::path& file) {
  save_session_with(state, [&] { return file; });
}

void before_next_session_write(std::function<void()> step) {
  std::lock_guard lock(writer().write_mutex);
  writer().before_write = std::move(step);
}

void run_step_before_session_write() {
  std::lock_guard lock(writer().write_mutex);
  if (auto step = std::exchange(writer().before_write, nullptr)) step();
}

std::filesystem::path session_path() {
  const std::filesystem::path base = app_data_dir();
  (void)make_private_folders(base);
  return base / "session.json";
}

void keep_unreadable_session(const std::filesystem::path& file) {
  auto bytes = read_file_bytes(file);
  if (bytes && !bytes->has_value()) return;  // no session yet
  if (bytes && utf8_is_valid(**bytes) && parse_session_file(**bytes)) return;
  (void)store::ProfileFile(file).keep_copy();
}

void save_session(App& app) {
  // The path (and its folder) is looked at only when there is something to write.
  // The write holds the state itself, not the application, so it may outlive either.
  auto state = app.try_state<browser::BrowserState>();
  if (!state) return;
  // The snapshot is taken now, with the change: by the time the write runs, windows may have
  // closed at quit or a restore may have begun, and neither must reach the file.
  auto taken = snapshot_to_save(*state);
  if (!taken) return;
  auto snapshot = std::make_shared<NumberedSnapshot>(std::move(*taken));
  auto write = [snapshot] { write_snapshot(*snapshot, session_path()); };
  if (auto deferred = app.try_state<DeferredWriter>()) {
    deferred->schedule("session.json", write);
    return;
  }
  write();
}

}  // namespace tov
