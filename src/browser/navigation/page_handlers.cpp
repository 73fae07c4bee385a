#include "browser/navigation/page_handlers.h"

#include <glib.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "base/clock.h"
#include "browser/model/browser_state.h"
#include "browser/model/web_address.h"
#include "browser/navigation/address_log.h"
#include "browser/navigation/navigation_commands.h"
#include "browser/navigation/signin_address.h"
#include "browser/navigation/signin_handoff.h"
#include "browser/page_tools/find_in_page.h"
#include "browser/common/page_scripts.h"
#include "browser/page_tools/page_tools_host.h"
#include "browser/tabs/session_hooks.h"
#include "browser/tabs/tab_command_operations.h"
#include "store/autofill_tabs.h"

namespace tov::browser {

namespace {

constexpr std::uint64_t kLargestId = std::numeric_limits<std::uint64_t>::max();

std::uint64_t next_id_after(std::uint64_t id) {
  return id == kLargestId ? id : id + 1;
}

std::uint64_t largest_visit_id(const std::vector<store::HistoryEntry>& history) {
  std::uint64_t largest = 0;
  for (const auto& entry : history) largest = std::max(largest, entry.visit_id);
  return largest;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

// Runs `change` on the first tab with the web-view label in any window, under the lock;
// answers what it answers, or `otherwise` when no tab has the label.
template <typename F, typename R>
R with_tab_by_label(BrowserState& state, std::string_view view_label, R otherwise, F&& change) {
  auto windows = state.windows.lock();
  for (auto& window : *windows) {
    if (Tab* tab = find_tab_by_label(window.tabs, view_label)) return change(window, *tab);
  }
  return otherwise;
}

void tab_changed(App& app, std::string_view view_label) {
  emit_tabs_changed_for_webview(app, view_label);
  save_session(app);
}

void record_visit(App& app, std::string_view window_label, std::string_view view_label,
                  std::string_view address) {
  auto& state = app.state<BrowserState>();
  const std::optional<std::uint64_t> predecessor =
      state.windows.with([&](std::vector<BrowserWindow>& windows) {
        Tab* tab = find_tab_by_label(window_record(windows, window_label).tabs, view_label);
        return tab ? tab->predecessor_visit : std::nullopt;
      });
  if (trim_white_space(address).empty()) return;

  store::VisitRecord visit;
  visit.url = std::string(address);
  visit.window_id = std::string(window_label);
  visit.tab_id = std::string(view_label);
  visit.predecessor = predecessor;
  visit.visited_at = now_ms();
  app.state<store::Store>().update_history([&](std::vector<store::HistoryEntry>& history) {
    add_visit(history, visit);
    return store::Save::Yes;
  });
}

// An open find bar starts over on the new page.
void reset_find_after_load(App& app, std::string_view window_label) {
  const std::optional<FindState> open =
      app.state<BrowserState>().windows.with([&](std::vector<BrowserWindow>& windows) {
        FindState& find = window_record(windows, window_label).find;
        if (!find.open) return std::optional<FindState>();
        find.match_count = 0;
        find.current_match = 0;
        find.searched_tab.reset();
        return std::optional<FindState>(find);
      });
  if (open && !open->query.empty()) {
    rerun_find_after_load(app, window_label, open->query, open->case_sensitive);
  }
}

// A load the page started (a link, a script) is not yet the tab's: until its answer shows, the
// tab keeps the address, the loading state and so the star of the page it shows, which a load
// that turns into a download never leaves. A load the browser asked for (a typed address, a
// reload) shows as loading from the command on.
void on_load_started(App& app, std::string_view window_label, std::string_view view_label,
                     std::string_view address) {
  print_diagnostic("[LOAD] " +
                   loggable_address_in(app.state<BrowserState>(), window_label, address));

  // The favicon stays until a new document commits: a load may end with no page of its own shown
  // (a download, a refusal, a cancel), and the page still shown keeps its icon.
  auto& state = app.state<BrowserState>();
  const bool had_fields = with_tab_by_label(state, view_label, false, [](BrowserWindow&, Tab& tab) {
    return !std::exchange(tab.autofill, {}).empty();
  });
  if (had_fields) emit_tabs_changed_for_webview(app, view_label);
}

void on_load_committed(App& app, std::string_view view_label, std::string_view address) {
  // The identity service's redirect page is not a page of the user's: the tab stays as it was.
  if (auto url = parse_url(address); url && signin_callback_from_redirect(*url)) return;
  set_tab_loading(app, view_label, true);
  update_tab_url(app, view_label, address);
}

void on_load_finished(App& app, std::string_view window_label, std::string_view view_label,
                      std::string_view address) {
  if (auto url = parse_url(address)) {
    if (auto callback = signin_callback_from_redirect(*url)) {
      // The identity service's redirect page is not a page of the user's: the tab, the history
      // and the find bar stay as they were, and the callback it carries goes to the sign-in.
      // A load's end is no gesture of the user's.
      hand_to_signin(app, callback->serialized, Gesture::None);
      return;
    }
  }
  set_tab_loading(app, view_label, false);
  update_tab_url(app, view_label, address);
  if (window_keeps_records(app.state<BrowserState>(), window_label)) {
    record_visit(app, window_label, view_label, address);
  }
  reset_find_after_load(app, window_label);
}

// No page of the load showed: the tab stops loading and shows the address of the page still
// shown again. Nothing was visited, and an open find bar still matches that page.
void on_load_ended_unshown(App& app, std::string_view view_label, std::string_view shown) {
  set_tab_loading(app, view_label, false);
  update_tab_url(app, view_label, shown);
}

}  // namespace

// ---- History rules --------------------------------------------------------------------------

void number_unnumbered_visits(std::vector<store::HistoryEntry>& history) {
  std::uint64_t largest = largest_visit_id(history);
  for (auto& entry : history) {
    if (entry.visit_id != 0) continue;
    largest = next_id_after(largest);
    entry.visit_id = largest;
    entry.journey_id = largest;
  }
}

void add_visit(std::vector<store::HistoryEntry>& history, const store::VisitRecord& visit) {
  number_unnumbered_visits(history);
  if (!history.empty() && history.back().url == visit.url &&
      history.back().tab_id == visit.tab_id) {
    history.back().visited_at = visit.visited_at;
    return;
  }

  store::HistoryEntry entry;
  entry.visit_id = next_id_after(largest_visit_id(history));
  entry.predecessor_id = visit.predecessor;
  if (!entry.predecessor_id) {
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
      if (it->tab_id == visit.tab_id && it->visit_id != 0) {
        entry.predecessor_id = it->visit_id;
        break;
      }
    }
  }
  entry.journey_id = entry.visit_id;
  if (entry.predecessor_id) {
    for (const auto& stored : history) {
      if (stored.visit_id != *entry.predecessor_id) continue;
      if (stored.journey_id != 0) entry.journey_id = stored.journey_id;
      break;
    }
  }
  entry.url = visit.url;
  entry.visited_at = visit.visited_at;
  entry.window_id = visit.window_id;
  entry.tab_id = visit.tab_id;
  history.push_back(std::move(entry));
  if (history.size() > store::kHistoryCap) {
    history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(
                                                         history.size() - store::kHistoryCap));
  }
}

std::optional<std::uint64_t> last_visit_of_tab(store::Store& store, std::string_view tab_id) {
  std::optional<std::uint64_t> found;
  store.update_history([&](std::vector<store::HistoryEntry>& history) {
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
      if (it->tab_id == tab_id && it->visit_id != 0) {
        found = it->visit_id;
        break;
      }
    }
    return store::Save::No;
  });
  return found;
}

std::string tab_address(App& app, std::string_view view_label) {
  return with_tab_by_label(app.state<BrowserState>(), view_label, std::string(),
                           [](BrowserWindow&, Tab& tab) {
                             const auto* web = std::get_if<WebTarget>(&tab.target);
                             return web ? web->url : std::string();
                           });
}

// ---- Tab updates ----------------------------------------------------------------------------

void set_tab_loading(App& app, std::string_view view_label, bool loading) {
  const bool changed = with_tab_by_label(app.state<BrowserState>(), view_label, false,
                                         [&](BrowserWindow&, Tab& tab) {
                                           if (tab.loading == loading) return false;
                                           tab.loading = loading;
                                           return true;
                                         });
  if (changed) tab_changed(app, view_label);
}

void update_tab_url(App& app, std::string_view view_label, std::string_view address) {
  const std::string trimmed = trim_white_space(address);
  if (trimmed.empty() || equals_ignoring_ascii_case(trimmed, "about:blank")) return;
  const bool changed = with_tab_by_label(app.state<BrowserState>(), view_label, false,
                                         [&](BrowserWindow&, Tab& tab) {
                                           auto* web = std::get_if<WebTarget>(&tab.target);
                                           if (!web || tab.url == address) return false;
                                           tab.url = std::string(address);
                                           web->url = std::string(address);
                                           return true;
                                         });
  if (changed) tab_changed(app, view_label);
}

// ---- Handlers -------------------------------------------------------------------------------

void on_page_committed(App& app, std::string_view view_label) {
  // The icon of the page before is not the new document's; its own comes when it names it.
  const bool had_favicon =
      with_tab_by_label(app.state<BrowserState>(), view_label, false, [](BrowserWindow&, Tab& tab) {
        return std::exchange(tab.favicon, std::nullopt).has_value();
      });
  if (had_favicon) emit_tabs_changed_for_webview(app, view_label);
  const bool muted = with_tab_by_label(app.state<BrowserState>(), view_label, false,
                                       [](BrowserWindow&, Tab& tab) { return tab.muted; });
  if (muted) view_host(app).set_view_muted(view_label, true);
}

namespace {

// The last non-empty segment of the address's path, percent-decoded when that gives text.
std::optional<std::string> file_name_of(std::string_view address) {
  auto url = parse_url(address);
  if (!url) return std::nullopt;
  std::string_view path = url->path;
  while (path.ends_with('/')) path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string segment(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (segment.empty()) return std::nullopt;
  char* decoded = g_uri_unescape_string(segment.c_str(), nullptr);
  std::string name = decoded && g_utf8_validate(decoded, -1, nullptr) ? decoded : segment;
  g_free(decoded);
  if (trim_white_space(name).empty()) return std::nullopt;
  return name;
}

bool is_pdf_document(const CommittedDocument& document) {
  return equals_ignoring_ascii_case(trim_white_space(document.mime_type), "application/pdf") ||
         looks_like_pdf(document.address);
}

}  // namespace

std::string document_title(const CommittedDocument& document) {
  if (!trim_white_space(document.title).empty()) return document.title;
  if (is_pdf_document(document)) {
    if (!trim_white_space(document.suggested_name).empty()) return document.suggested_name;
    if (auto name = file_name_of(document.address)) return *name;
  }
  return document.address;
}

void on_document_committed(App& app, std::string_view view_label,
                           const CommittedDocument& document) {
  const std::string address = trim_white_space(document.address);
  if (address.empty() || equals_ignoring_ascii_case(address, "about:blank")) return;
  if (auto url = parse_url(document.address); url && signin_callback_from_redirect(*url)) return;
  const bool titled = !trim_white_space(document.title).empty();
  const std::string title = document_title(document);
  const bool changed = with_tab_by_label(
      app.state<BrowserState>(), view_label, false, [&](BrowserWindow&, Tab& tab) {
        if (!std::holds_alternative<WebTarget>(tab.target)) return false;
        if (!titled && !tab.title_of.empty() && tab.title_of == document.address) return false;
        tab.title_of = titled ? document.address : std::string();
        if (tab.title == title) return false;
        tab.title = title;
        return true;
      });
  if (changed) tab_changed(app, view_label);
}

void on_title_changed(App& app, std::string_view view_label, std::string_view title) {
  auto& state = app.state<BrowserState>();
  if (trim_white_space(title).empty()) return;
  struct Stored {
    std::string window_label;
    std::string url;
    bool changed = false;
  };
  const std::optional<Stored> stored =
      with_tab_by_label(state, view_label, std::optional<Stored>(),
                        [&](BrowserWindow& window, Tab& tab) -> std::optional<Stored> {
                          const bool changed = tab.title != title;
                          tab.title = std::string(title);
                          tab.title_of = tab.url;
                          return Stored{window.label, tab.url, changed};
                        });
  if (!stored) return;
  // A private window's titles stay out of the history too, also for an address that an
  // ordinary window visited. A tab that had the title already (a restored tab, a reload) still
  // gives it to the visit its load made.
  if (window_keeps_records(state, stored->window_label)) {
    app.state<store::Store>().set_visit_title(stored->url, title);
  }
  if (stored->changed) tab_changed(app, view_label);
}

void on_page_load_failed(App& app, std::string_view view_label, std::string_view address,
                         LoadFailure reason) {
  const std::string window_label =
      with_tab_by_label(app.state<BrowserState>(), view_label, std::string(),
                        [](BrowserWindow& window, Tab&) { return window.label; });
  print_diagnostic("[LOAD] failed (" + std::string(failure_word(reason)) + ") " +
                   loggable_address_in(app.state<BrowserState>(), window_label, address));
  const std::optional<std::string> tab_id =
      with_tab_by_label(app.state<BrowserState>(), view_label, std::optional<std::string>(),
                        [](BrowserWindow&, Tab& tab) -> std::optional<std::string> {
                          if (!std::holds_alternative<WebTarget>(tab.target)) return std::nullopt;
                          return tab.id;
                        });
  if (!tab_id) return;
  auto shown = load_target_into_tab(app, *tab_id, FailedTarget{std::string(address), reason});
  if (!shown) print_diagnostic("tovrelin: could not show a failed load: " + shown.error().message);
}

void on_finished_page_title(App& app, std::string_view view_label, std::string_view address,
                            std::string_view title) {
  if (trim_white_space(title).empty()) return;
  auto& state = app.state<BrowserState>();
  struct Stored {
    std::string window_label;
    std::string url;
  };
  const std::optional<Stored> stored =
      with_tab_by_label(state, view_label, std::optional<Stored>(),
                        [&](BrowserWindow& window, Tab& tab) -> std::optional<Stored> {
                          return Stored{window.label, tab.url};
                        });
  if (!stored || stored->url != address) return;
  if (!window_keeps_records(state, stored->window_label)) return;
  app.state<store::Store>().set_visit_title(stored->url, title);
}

void on_page_load(App& app, std::string_view window_label, std::string_view view_label,
                  std::string_view address, LoadEvent event) {
  switch (event) {
    case LoadEvent::Started:
      on_load_started(app, window_label, view_label, address);
      break;
    case LoadEvent::Committed:
      on_load_committed(app, view_label, address);
      break;
    case LoadEvent::Finished:
      on_load_finished(app, window_label, view_label, address);
      break;
    case LoadEvent::EndedUnshown:
      on_load_ended_unshown(app, view_label, address);
      break;
  }
}

// ---- Autofill switch ------------------------------------------------------------------------

void install_autofill_tabs(App& app) {
  auto tabs = std::make_shared<store::AutofillTabs>();
  tabs->apply = [](App& app, bool enabled) {
    std::vector<std::string> labels;
    std::vector<std::string> changed_windows;
    app.state<BrowserState>().windows.with([&](std::vector<BrowserWindow>& windows) {
      for (auto& window : windows) {
        bool changed = false;
        for (auto& tab : window.tabs) {
          labels.push_back(tab.label);
          if (!std::exchange(tab.autofill, {}).empty()) changed = true;
        }
        if (changed) changed_windows.push_back(window.label);
      }
    });
    // The page bridge lives in the browser's own script world: its switch is reached there.
    TabViewHost& host = view_host(app);
    auto tools = app.try_state<PageToolsHost>();
    for (const auto& label : labels) {
      if (tools) {
        tools->evaluate(label, store::autofill_script(enabled), [](std::optional<std::string>) {});
      } else {
        host.run_page_script(label, store::autofill_script(enabled));
      }
    }
    for (const auto& window : changed_windows) emit_tabs_changed(app, window);
  };
  app.manage<store::AutofillTabs>(std::move(tabs));
}

}  // namespace tov::browser
