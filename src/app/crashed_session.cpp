#include "app/crashed_session.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "app/restore.h"
#include "app/session.h"
#include "base/atomic_file.h"
#include "base/json.h"
#include "base/utf8.h"
#include "browser/model/address_resolver.h"
#include "browser/tabs/browser_tab_operations.h"
#include "store/profile_file.h"

namespace tov {

namespace {

enum class Presence { Missing, Unreadable };

Result<SessionFile> read_session_file(const std::filesystem::path& file, Presence* fault) {
  auto bytes = read_file_bytes(file);
  if (bytes && !bytes->has_value()) {
    if (fault) *fault = Presence::Missing;
    return make_error("missing");
  }
  if (fault) *fault = Presence::Unreadable;
  if (!bytes || !utf8_is_valid(**bytes)) return make_error("unreadable");
  return parse_session_file(**bytes);
}

// The windows that hold tabs; the single-window form when none does, as the restore reads it.
std::vector<SessionWindow> windows_with_tabs(const SessionFile& file) {
  std::vector<SessionWindow> windows;
  for (const auto& window : file.windows) {
    if (!window.tabs.empty()) windows.push_back(window);
  }
  if (windows.empty() && !file.tabs.empty()) windows.push_back(SessionWindow{file.tabs});
  return windows;
}

// A window whose tabs are all internal pages (a run's lone New Tab) has nothing worth offering.
bool holds_web_page(const SessionWindow& window) {
  return std::any_of(window.tabs.begin(), window.tabs.end(), [](const SessionTab& tab) {
    return std::holds_alternative<browser::ResolvedWeb>(browser::resolve_address(tab.url));
  });
}

// The kept tabs are the default profile's ordinary browsing: a private window, a popup or a
// window of another profile is never offered them, nor may it take or drop them.
bool offers_kept_tabs(App& app, std::string_view label) {
  auto state = app.try_state<browser::BrowserState>();
  if (!state) return false;
  auto manager = state->window_manager.lock();
  const browser::WindowEntry* entry = manager->find_entry(label);
  if (!entry) return false;
  const bool ordinary =
      entry->kind == browser::WindowKind::Main || entry->kind == browser::WindowKind::Normal;
  return ordinary && entry->profile.value == browser::kDefaultProfile &&
         !manager->entry_is_private(*entry);
}

// The kept file is read, reopened and removed by one command at a time.
std::mutex& crashed_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::filesystem::path crashed_file() {
  return crashed_session_path(session_path());
}

CommandResult crashed_session(const Call& call) {
  if (!offers_kept_tabs(call.app, call.caller.window_label)) return Json(nullptr);
  // This crash's tabs are offered with those kept before, not left for a later read.
  run_step_before_session_write();
  std::optional<std::vector<std::vector<browser::StartTab>>> windows;
  {
    std::lock_guard lock(crashed_file_mutex());
    windows = read_crashed_session(crashed_file());
  }
  if (!windows) return Json(nullptr);
  std::size_t tabs = 0;
  for (const auto& window : *windows) tabs += window.size();
  OrderedJson out = OrderedJson::object();
  out["windows"] = windows->size();
  out["tabs"] = tabs;
  return Json(out);
}

// A private window keeps nothing, nor does a popup or another profile's window hold those tabs.
CommandResult crashed_tabs_reopened(const Call& call) {
  auto reopened = call.app.try_state<CrashedTabsReopened>();
  return Json(reopened && reopened->reopened() &&
              offers_kept_tabs(call.app, call.caller.window_label));
}

// On the pool for blocking calls: every window and web-view operation waits on the main thread.
bool reopen_crashed_session(App& app, const std::string& label) {
  // The keeping of this crash's tabs, when still pending, runs first: run later, it would add
  // them to the file this reopening is about to remove, and they would go unoffered.
  run_step_before_session_write();
  std::lock_guard lock(crashed_file_mutex());
  const std::filesystem::path file = crashed_file();
  auto windows = read_crashed_session(file);
  if (!windows) return false;
  browser::BrowserTabOperations ops(app);
  auto& state = app.state<browser::BrowserState>();
  bool reopened = restore_tab(state, ops, label, windows->front());
  for (std::size_t i = 1; i < windows->size(); ++i) {
    if (ops.open_browser_window(std::move((*windows)[i]))) reopened = true;
  }
  if (!reopened) return false;
  // The reopened tabs reach the session file before the kept copy goes.
  save_session_to(state, session_path());
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  ops.emit_tabs_changed(label);
  // Answered in one window, the offer is settled in every other.
  app.emit(kCrashedSessionChangedEvent, nullptr);
  return true;
}

CommandResult restore_crashed_session(const Call& call) {
  App& app = call.app;
  const std::string label = call.caller.window_label;
  if (!offers_kept_tabs(app, label)) return Json(false);
  return Json(reopen_crashed_session(app, label));
}

CommandResult discard_crashed_session(const Call& call) {
  if (!offers_kept_tabs(call.app, call.caller.window_label)) return Json(nullptr);
  // A keeping still pending runs first, or it would bring back the tabs just let go.
  run_step_before_session_write();
  bool removed = false;
  {
    std::lock_guard lock(crashed_file_mutex());
    std::error_code ignored;
    removed = std::filesystem::remove(crashed_file(), ignored);
  }
  if (removed) call.app.emit(kCrashedSessionChangedEvent, nullptr);
  return Json(nullptr);
}

}  // namespace

std::filesystem::path crashed_session_path(const std::filesystem::path& session_file) {
  return session_file.parent_path() / kCrashedSessionFileName;
}

namespace {

// Adds the windows to the kept file after those kept there already. Each window kept already
// answers for one window given, so the same session kept twice adds nothing, while two windows
// alike in one session are both kept. False when nothing was added.
bool keep_windows(const std::filesystem::path& kept, std::vector<SessionWindow> windows) {
  if (windows.empty()) return false;
  Presence fault = Presence::Missing;
  SessionFile merged;
  if (auto earlier = read_session_file(kept, &fault)) {
    merged.windows = windows_with_tabs(*earlier);
  } else if (fault == Presence::Unreadable) {
    // Whatever it held is not replaced without a copy.
    if (!store::ProfileFile(kept).keep_copy()) return false;
  }
  std::vector<bool> answered(merged.windows.size(), false);
  bool added = false;
  for (auto& window : windows) {
    bool found = false;
    for (std::size_t i = 0; i < answered.size() && !found; ++i) {
      if (answered[i] || !(merged.windows[i] == window)) continue;
      answered[i] = true;
      found = true;
    }
    if (found) continue;
    merged.windows.push_back(std::move(window));
    added = true;
  }
  if (!added) return false;
  return static_cast<bool>(write_json_atomic(kept, session_file_json(merged)));
}

}  // namespace

void keep_crashed_session(const std::filesystem::path& session_file) {
  auto current = read_session_file(session_file, nullptr);
  if (!current) return;
  std::vector<SessionWindow> windows;
  for (auto& window : windows_with_tabs(*current)) {
    if (holds_web_page(window)) windows.push_back(std::move(window));
  }
  // A window already kept is not kept again: a crash before this run's first save finds the
  // session just kept still in place, and keeping it twice would offer its tabs twice.
  (void)keep_windows(crashed_session_path(session_file), std::move(windows));
}

bool CrashedTabsReopened::reopened() const {
  std::lock_guard lock(m_mutex);
  return m_state == State::Reopened;
}

std::optional<CrashedTabsSettled> CrashedTabsReopened::restored(const SessionReopening& reopening) {
  std::lock_guard lock(m_mutex);
  if (m_state != State::Pending || m_told) return std::nullopt;
  m_told = true;
  m_left_out = reopening.left_out;
  m_not_back = reopening.not_reopened;
  for (const auto& label : reopening.opened) {
    auto early = m_claimed_early.find(label);
    if (early == m_claimed_early.end()) {
      m_awaited.insert(label);
    } else if (!early->second.tabs.empty()) {
      m_not_back.windows.push_back(early->second);
    }
  }
  m_claimed_early.clear();
  return settle_when_complete();
}

std::optional<CrashedTabsSettled> CrashedTabsReopened::claimed(const std::string& label,
                                                               const SessionWindow& not_made) {
  std::lock_guard lock(m_mutex);
  if (m_state != State::Pending) return std::nullopt;
  if (!m_told) {
    if (!m_attempt_over) m_claimed_early[label] = not_made;
    return std::nullopt;
  }
  if (m_awaited.erase(label) == 0) return std::nullopt;
  if (!not_made.tabs.empty()) m_not_back.windows.push_back(not_made);
  return settle_when_complete();
}

void CrashedTabsReopened::attempt_over() {
  std::lock_guard lock(m_mutex);
  m_attempt_over = true;
  m_claimed_early.clear();
  if (!m_told && m_state == State::Pending) m_state = State::No;
}

bool CrashedTabsReopened::forget() {
  std::lock_guard lock(m_mutex);
  return std::exchange(m_state, State::No) == State::Reopened;
}

std::optional<CrashedTabsSettled> CrashedTabsReopened::settle_when_complete() {
  if (!m_awaited.empty()) return std::nullopt;
  CrashedTabsSettled settled;
  settled.every_tab_back = m_not_back.windows.empty() && m_left_out == 0;
  settled.not_back = std::move(m_not_back);
  m_not_back = {};
  m_state = settled.every_tab_back ? State::Reopened : State::No;
  return settled;
}

namespace {

void tell_settled(App& app, const std::optional<CrashedTabsSettled>& settled) {
  if (!settled) return;
  if (!settled->not_back.windows.empty()) {
    std::lock_guard lock(crashed_file_mutex());
    (void)keep_windows(crashed_file(), settled->not_back.windows);
  }
  app.emit(kCrashedSessionChangedEvent, nullptr);
}

}  // namespace

void crashed_session_reopened(App& app, const SessionReopening& reopening) {
  if (auto reopened = app.try_state<CrashedTabsReopened>()) {
    tell_settled(app, reopened->restored(reopening));
  }
}

void crashed_window_claimed(App& app, std::string_view label, const SessionWindow& not_made) {
  if (auto reopened = app.try_state<CrashedTabsReopened>()) {
    tell_settled(app, reopened->claimed(std::string(label), not_made));
  }
}

void crashed_session_attempt_over(App& app) {
  if (auto reopened = app.try_state<CrashedTabsReopened>()) reopened->attempt_over();
}

void keep_crashed_session_aside(const std::filesystem::path& session_file, DeferredWriter& writer) {
  before_next_session_write([session_file] { keep_crashed_session(session_file); });
  writer.schedule_now(std::string(kCrashedSessionFileName),
                      [] { run_step_before_session_write(); });
}

std::optional<std::vector<std::vector<browser::StartTab>>> read_crashed_session(
    const std::filesystem::path& crashed_file) {
  auto file = read_session_file(crashed_file, nullptr);
  if (!file) return std::nullopt;
  std::vector<std::vector<browser::StartTab>> windows;
  for (const auto& window : windows_with_tabs(*file)) {
    auto tabs = start_tabs_from_session(window.tabs);
    if (!tabs.empty()) windows.push_back(std::move(tabs));
  }
  if (windows.empty()) return std::nullopt;
  return windows;
}

void drop_crashed_session(const std::filesystem::path& session_file, DeferredWriter& writer,
                          std::function<void()> dropped) {
  writer.schedule_now("crashed-session.drop", [session_file, dropped = std::move(dropped)] {
    // A keeping still pending runs first, so it cannot bring the file back afterwards.
    run_step_before_session_write();
    bool removed = false;
    {
      std::lock_guard lock(crashed_file_mutex());
      std::error_code ignored;
      removed = std::filesystem::remove(crashed_session_path(session_file), ignored);
    }
    if (removed && dropped) dropped();
  });
}

void register_crashed_session_commands(CommandTable& table) {
  table.add("crashed_tabs_reopened", RunMode::AtOnce, crashed_tabs_reopened);
  table.add("crashed_session", RunMode::Task, crashed_session);
  // Reopening waits on the main thread for every window and tab: on the pool for blocking calls,
  // never holding a task worker.
  table.add("restore_crashed_session", RunMode::Blocking, restore_crashed_session);
  table.add("discard_crashed_session", RunMode::Task, discard_crashed_session);
}

}  // namespace tov
