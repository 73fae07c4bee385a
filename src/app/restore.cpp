#include "app/restore.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "browser/model/address_resolver.h"

namespace tov {

std::string_view restore_outcome_word(RestoreOutcome outcome) {
  switch (outcome) {
    case RestoreOutcome::Restored:
      return "restored";
    case RestoreOutcome::Staged:
      return "staged";
    case RestoreOutcome::Fresh:
      return "fresh";
    case RestoreOutcome::Existing:
      break;
  }
  return "existing";
}

std::atomic<bool>& restore_attempted() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::vector<browser::StartTab> start_tabs_from_session(const std::vector<SessionTab>& tabs) {
  std::vector<browser::StartTab> kept;
  for (const auto& tab : tabs) {
    const auto resolved = browser::resolve_address(tab.url);
    if (std::holds_alternative<browser::ResolvedEmpty>(resolved) ||
        std::holds_alternative<browser::ResolvedSearch>(resolved)) {
      continue;
    }
    browser::StartTab start = tab;
    start.active = false;
    kept.push_back(std::move(start));
  }
  return kept;
}

namespace {

struct CreatedTab {
  std::string id;
  const browser::StartTab* stored;
};

std::optional<std::string> content_label_of(browser::BrowserState& state, std::string_view window,
                                            std::string_view tab_id) {
  auto windows = state.windows.lock();
  browser::BrowserWindow* record = browser::find_window(*windows, window);
  if (!record) return std::nullopt;
  const browser::Tab* tab = browser::find_tab(record->tabs, tab_id);
  if (!tab) return std::nullopt;
  return tab->label;
}

// Clears the in-progress flag on every way out of the file restore.
struct InProgressGuard {
  ~InProgressGuard() { restore_in_progress().store(false); }
};

// `restore_tab`, telling for each stored tab whether it was made.
std::vector<bool> place_tabs(browser::BrowserState& state, TabOperations& ops,
                             std::string_view label, const std::vector<browser::StartTab>& tabs) {
  std::vector<bool> made(tabs.size(), false);
  std::size_t active_position = tabs.empty() ? 0 : tabs.size() - 1;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].active) {
      active_position = i;
      break;
    }
  }

  // A web process per tab would hold the browser up for as long as a big session takes to
  // load: the tabs are made without their pages, and only the one made active loads now.
  std::vector<std::string> addresses;
  addresses.reserve(tabs.size());
  for (const auto& stored : tabs) addresses.push_back(stored.url);
  const auto added = ops.add_unloaded_tabs(label, addresses);

  std::vector<CreatedTab> created;
  {
    auto windows = state.windows.lock();
    auto& strip = browser::window_record(*windows, label).tabs;
    for (std::size_t i = 0; i < tabs.size() && i < added.size(); ++i) {
      if (!added[i]) continue;
      browser::apply_session_tab(added[i]->id, tabs[i], strip);
      created.push_back({added[i]->id, &tabs[i]});
      made[i] = true;
    }
  }
  if (created.empty()) return made;

  browser::find_window_tabs(state, label);

  // Muted by the id of the tab made from the stored entry: two tabs may share an address, and
  // the resolver may have rewritten it. A page that loads later is muted as it commits.
  for (const auto& tab : created) {
    if (!tab.stored->muted) continue;
    if (auto webview = content_label_of(state, label, tab.id)) ops.set_page_muted(*webview, true);
  }

  const std::size_t position = std::min(active_position, created.size() - 1);
  (void)ops.activate_tab_in_window(created[position].id);
  return made;
}

// Reads the stored session and reopens it; true when anything was restored. What could not be
// reopened is told to `sources.reopened`.
bool restore_from_file(browser::BrowserState& state, TabOperations& ops, std::string_view label,
                       const RestoreSources& sources) {
  auto bytes = read_file_bytes(sources.session_file);
  if (!bytes || !bytes->has_value() || !utf8_is_valid(**bytes)) return false;
  auto file = parse_session_file(**bytes);
  if (!file) return false;

  // The tabs left out (their address gives no tab) are counted: they are not back.
  SessionReopening reopening;
  std::vector<std::vector<browser::StartTab>> windows;
  for (const auto& window : file->windows) {
    auto tabs = start_tabs_from_session(window.tabs);
    reopening.left_out += window.tabs.size() - tabs.size();
    if (!tabs.empty()) windows.push_back(std::move(tabs));
  }
  if (windows.empty()) {
    auto tabs = start_tabs_from_session(file->tabs);
    reopening.left_out += file->tabs.size() - tabs.size();
    if (!tabs.empty()) windows.push_back(std::move(tabs));
  }

  SessionFile& not_reopened = reopening.not_reopened;
  bool restored = false;
  if (!windows.empty()) {
    const std::vector<bool> made = place_tabs(state, ops, label, windows.front());
    SessionWindow missing;
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (made[i]) {
        restored = true;
      } else {
        missing.tabs.push_back(windows.front()[i]);
      }
    }
    if (!missing.tabs.empty()) not_reopened.windows.push_back(std::move(missing));
  }
  for (std::size_t i = 1; i < windows.size(); ++i) {
    // The tabs travel with the request, so they are queued before the new window's interface
    // can report ready and claim them.
    SessionWindow window{windows[i]};
    if (auto opened = ops.open_browser_window(std::move(windows[i]))) {
      restored = true;
      reopening.opened.push_back(*opened);
    } else {
      not_reopened.windows.push_back(std::move(window));
    }
  }
  if (sources.reopened) sources.reopened(reopening);
  return restored;
}

RestoreOutcome fallback(browser::BrowserState& state, TabOperations& ops, std::string_view label) {
  if (!browser::window_tabs_snapshot(state, label).empty()) return RestoreOutcome::Existing;
  (void)ops.create_tab_in_window(label, kNewTabAddress);
  return RestoreOutcome::Fresh;
}

// The one attempt of the process at the stored session.
RestoreOutcome attempt_restore(browser::BrowserState& state, TabOperations& ops,
                               std::string_view label, const RestoreSources& sources) {
  const bool restores = sources.startup_restores && sources.startup_restores();
  if (!restores || restore_in_progress().exchange(true)) return fallback(state, ops, label);
  bool restored = false;
  {
    InProgressGuard guard;
    restored = restore_from_file(state, ops, label, sources);
  }
  if (restored) {
    ops.emit_tabs_changed(label);
    return RestoreOutcome::Restored;
  }
  return fallback(state, ops, label);
}

}  // namespace

bool restore_tab(browser::BrowserState& state, TabOperations& ops, std::string_view label,
                 const std::vector<browser::StartTab>& tabs) {
  const std::vector<bool> made = place_tabs(state, ops, label, tabs);
  return std::find(made.begin(), made.end(), true) != made.end();
}

RestoreOutcome restore_session(browser::BrowserState& state, TabOperations& ops,
                               std::string_view label, const RestoreSources& sources) {
  if (auto queued = browser::take_window_start_tabs(state, label)) {
    const std::vector<bool> made = place_tabs(state, ops, label, *queued);
    if (sources.claimed) {
      SessionWindow not_made;
      for (std::size_t i = 0; i < made.size(); ++i) {
        if (!made[i]) not_made.tabs.push_back((*queued)[i]);
      }
      sources.claimed(label, not_made);
    }
    return RestoreOutcome::Staged;
  }

  if (restore_attempted().exchange(true)) return fallback(state, ops, label);
  // Told however the attempt ends, an abnormal end included.
  struct Told {
    const std::function<void()>& attempted;
    ~Told() {
      if (attempted) attempted();
    }
  } told{sources.attempted};
  return attempt_restore(state, ops, label, sources);
}

}  // namespace tov
