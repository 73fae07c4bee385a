/*
 * Keeps the records of profiles, sessions, windows and tabs that the rest of the browser works
 * from. WindowManager ties each registered window to a profile and a session; a new window is
 * first reserved, which settles its label, number and session, and then entered with that
 * reservation. The free functions look up and change window and tab records: those given the
 * BrowserState take its locks themselves, while those given a vector or a window leave locking to
 * the caller. Start tabs wait in a queue until their window takes them out.
 */
#include "browser/model/browser_state.h"

#include <algorithm>

#include "browser/model/web_address.h"
#include "browser/model/address_resolver.h"

namespace tov::browser {

namespace {

// Indexed by the numeric value of InternalRoute, so the words must stand in the enum's order.
// route_from_word turns the index back into a route and relies on the same order.
constexpr std::string_view kRouteWords[] = {"newtab",   "history", "bookmarks",  "downloads",
                                            "settings", "account", "viewsource", "whatsnew"};
// Indexed by the value of LoadFailure, with the same need for matching order.
constexpr std::string_view kFailureWords[] = {"offline",  "notfound", "servererror",
                                              "insecure", "crashed",  "unknown"};

}  // namespace

std::string_view route_word(InternalRoute route) {
  return kRouteWords[static_cast<std::size_t>(route)];
}

// The match is exact and the words are lower case, so callers must lower the input first, as
// resolve_address does.
std::optional<InternalRoute> route_from_word(std::string_view word) {
  for (std::size_t i = 0; i < std::size(kRouteWords); ++i) {
    if (kRouteWords[i] == word) return static_cast<InternalRoute>(i);
  }
  return std::nullopt;
}

std::string_view failure_word(LoadFailure failure) {
  return kFailureWords[static_cast<std::size_t>(failure)];
}

// The id is derived from the profile alone, so all ordinary windows of a profile meet in one
// session: "work" gives "work-normal".
SessionId normal_session_of(const ProfileId& profile) {
  return SessionId{profile.value + "-normal"};
}

std::string_view kind_word(WindowKind kind) {
  switch (kind) {
    case WindowKind::Main:
      return "main";
    case WindowKind::Normal:
      return "normal";
    case WindowKind::Incognito:
      return "incognito";
    case WindowKind::Popup:
      return "popup";
    case WindowKind::Auxiliary:
      return "auxiliary";
  }
  return "normal";
}

std::string_view kind_display_name(WindowKind kind) {
  switch (kind) {
    case WindowKind::Main:
      return "Main";
    case WindowKind::Normal:
      return "Normal";
    case WindowKind::Incognito:
      return "Incognito";
    case WindowKind::Popup:
      return "Popup";
    case WindowKind::Auxiliary:
      return "Auxiliary";
  }
  return "Normal";
}

std::string_view chrome_word(ChromeStyle chrome) {
  return chrome == ChromeStyle::Minimal ? "minimal" : "full";
}

bool is_ephemeral(WindowKind kind) {
  return kind == WindowKind::Incognito || kind == WindowKind::Popup ||
         kind == WindowKind::Auxiliary;
}

std::string WindowManagerError::message() const {
  switch (code) {
    case Code::UnknownProfile:
      return "unknown profile `" + id + "`";
    case Code::UnknownSession:
      return "unknown session `" + id + "`";
    case Code::NotInitialised:
      return "the window manager has no profile yet";
  }
  return "the window manager has no profile yet";
}

// ---- WindowManager --------------------------------------------------------------------------

const WindowEntry* WindowManager::find_entry(std::string_view label) const {
  // The returned pointer leads into `entries` and holds only until an entry is added or removed.
  // The session and profile lookups below have the same limit with their own vectors.
  for (const auto& entry : entries) {
    if (entry.label == label) return &entry;
  }
  return nullptr;
}

const SessionRecord* WindowManager::find_session(const SessionId& id) const {
  for (const auto& session : sessions) {
    if (session.id == id) return &session;
  }
  return nullptr;
}

const ProfileRecord* WindowManager::find_profile(const ProfileId& id) const {
  for (const auto& profile : profiles) {
    if (profile.id == id) return &profile;
  }
  return nullptr;
}

// An entry whose session is not found counts as not private.
bool WindowManager::entry_is_private(const WindowEntry& entry) const {
  const SessionRecord* session = find_session(entry.session);
  return session && session->is_private;
}

// Can be called again: the profile, session and entry are each added only when missing, while
// `data_dir` is replaced every time.
void WindowManager::register_main_window(const std::filesystem::path& dir) {
  data_dir = dir;
  const ProfileId profile{std::string(kDefaultProfile)};
  if (!find_profile(profile)) {
    profiles.push_back({profile, dir / "profiles" / profile.value});
  }
  const SessionId session = normal_session_of(profile);
  if (!find_session(session)) add_session(session, profile, false);
  if (!find_entry("main")) {
    // With the counter at 0 the main window gets number 1 and the counter moves to 2, so the next
    // reserved window is number 3.
    const std::uint64_t number = std::max<std::uint64_t>(window_counter, 1);
    window_counter = number + 1;
    entries.push_back(
        {profile, session, "main", std::nullopt, number, ChromeStyle::Full, WindowKind::Main});
  }
}

// Adds no window entry; the caller hands the reservation to add_entry for that. The refusals all
// return before the counter moves, so a failed request uses up no number.
Result<WindowReservation> WindowManager::reserve_window(const WindowRequest& request) {
  using Code = WindowManagerError::Code;
  if (profiles.empty()) return make_error(WindowManagerError{Code::NotInitialised, ""}.message());
  if (!find_profile(request.profile)) {
    return make_error(WindowManagerError{Code::UnknownProfile, request.profile.value}.message());
  }
  SessionId session;
  // A session named in the request must already exist and is used whatever the window's kind, so
  // its own privacy flag decides whether the window is private. Without one, the kind picks the
  // session, which is created on first use.
  if (request.session) {
    if (!find_session(*request.session)) {
      return make_error(WindowManagerError{Code::UnknownSession, request.session->value}.message());
    }
    session = *request.session;
  } else {
    const bool is_private = request.kind == WindowKind::Incognito;
    session =
        is_private ? SessionId{std::string(kPrivateSession)} : normal_session_of(request.profile);
    if (!find_session(session)) add_session(session, request.profile, is_private);
  }
  const std::uint64_t number = ++window_counter;
  return WindowReservation{"window-" + std::to_string(number), number, std::move(session)};
}

void WindowManager::add_entry(const WindowRequest& request, const WindowReservation& reservation) {
  entries.push_back({request.profile, reservation.session, reservation.label, request.opener,
                     reservation.number, request.chrome, request.kind});
}

// The reference leads into `sessions` and holds only until that vector next changes. Each session
// gets a fresh serial, even when its id was used before.
const SessionRecord& WindowManager::add_session(SessionId id, ProfileId profile, bool is_private) {
  sessions.push_back({std::move(id), std::move(profile), is_private, ++session_counter});
  return sessions.back();
}

void WindowManager::remove_entry(std::string_view label) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const WindowEntry& e) { return e.label == label; });
  if (it == entries.end()) return;
  // Copied before the erase, which invalidates `it`.
  const SessionId session = it->session;
  entries.erase(it);
  const bool still_used = std::any_of(entries.begin(), entries.end(),
                                      [&](const WindowEntry& e) { return e.session == session; });
  if (still_used) return;
  // Only a private session goes with its last window; an ordinary one stays for the profile's next
  // window.
  std::erase_if(sessions, [&](const SessionRecord& s) { return s.id == session && s.is_private; });
}

// A private session's id can return after its last window has gone, and the serial keeps the two
// apart: serials 2 and 5 give keys ending in "#2" and "#5".
std::string private_session_key(const SessionRecord& session) {
  return session.id.value + "#" + std::to_string(session.serial);
}

std::vector<std::string> live_private_session_keys(const WindowManager& manager) {
  std::vector<std::string> keys;
  for (const auto& session : manager.sessions) {
    if (session.is_private) keys.push_back(private_session_key(session));
  }
  return keys;
}

// Describes a new window that stays in the given window's profile and session, with the tab and
// the window's number as its opener. Main and popup windows yield a Normal request unless their
// session is private.
std::optional<WindowRequest> window_mode_of(const WindowManager& manager, std::string_view label,
                                            std::string_view tab_ref) {
  const WindowEntry* entry = manager.find_entry(label);
  if (!entry) return std::nullopt;
  const bool is_private = manager.entry_is_private(*entry);
  return WindowRequest{entry->profile, entry->session,
                       WindowOpener{std::string(tab_ref), entry->number}, ChromeStyle::Full,
                       is_private ? WindowKind::Incognito : WindowKind::Normal};
}

bool same_profile_and_privacy(const WindowManager& manager, std::string_view a,
                              std::string_view b) {
  const WindowEntry* first = manager.find_entry(a);
  const WindowEntry* second = manager.find_entry(b);
  if (!first || !second) return false;
  // The sessions themselves are not compared, so two windows with different sessions still match
  // when profile and privacy agree.
  return first->profile == second->profile &&
         manager.entry_is_private(*first) == manager.entry_is_private(*second);
}

// ---- Shared lookups -------------------------------------------------------------------------

BrowserWindow* find_window(std::vector<BrowserWindow>& windows, std::string_view label) {
  for (auto& window : windows) {
    if (window.label == label) return &window;
  }
  return nullptr;
}

// Never fails: an unknown label gets a new, empty record. The reference leads into `windows`, so a
// later call that adds a record can leave it dangling.
BrowserWindow& window_record(std::vector<BrowserWindow>& windows, std::string_view label) {
  if (BrowserWindow* window = find_window(windows, label)) return *window;
  BrowserWindow fresh;
  fresh.label = std::string(label);
  windows.push_back(std::move(fresh));
  return windows.back();
}

Tab* find_tab(std::vector<Tab>& tabs, std::string_view id) {
  for (auto& tab : tabs) {
    if (tab.id == id) return &tab;
  }
  return nullptr;
}

Tab* find_tab_by_label(std::vector<Tab>& tabs, std::string_view label) {
  for (auto& tab : tabs) {
    if (tab.label == label) return &tab;
  }
  return nullptr;
}

// The PDF flag is worked out on the copies; the stored tabs keep the value they had.
std::vector<Tab> window_tabs_snapshot(BrowserState& state, std::string_view label) {
  auto windows = state.windows.lock();
  std::vector<Tab> copies = window_record(*windows, label).tabs;
  for (auto& tab : copies) {
    // Only a page of the web shows a document; a failed load of a PDF's address shows the
    // browser's failure page, which has nothing to zoom or print.
    tab.pdf = std::holds_alternative<WebTarget>(tab.target) && !strip_internal_scheme(tab.url) &&
              (looks_like_pdf(tab.url) || looks_like_pdf(tab.title));
  }
  return copies;
}

// The stable sort keeps the order within both groups: with b and d pinned, a b c d becomes b d a
// c.
void sort_pinned_first(std::vector<Tab>& tabs) {
  if (tabs.size() <= 1) return;
  std::stable_sort(tabs.begin(), tabs.end(),
                   [](const Tab& a, const Tab& b) { return a.pinned && !b.pinned; });
}

// Returns nothing; it reorders the window's stored tabs in place, pinned ones first, and adds an
// empty record for an unknown label.
void find_window_tabs(BrowserState& state, std::string_view label) {
  auto windows = state.windows.lock();
  sort_pinned_first(window_record(*windows, label).tabs);
}

// Updates the tab records and returns the labels of the views to show, hide and put to sleep,
// leaving the work on the views to the caller. `tab_id` should be one of the window's tabs: with
// any other id all tabs become inactive and are listed to hide.
ActivationPlan apply_tab_activation(BrowserWindow& window, std::string_view tab_id,
                                    std::uint64_t now_ms, MemorySaver memory_saver,
                                    EnergySaver energy_saver) {
  const std::uint64_t idle_limit =
      energy_saver == EnergySaver::On ? kSleepAfterEnergySaverMs : kSleepAfterMs;
  ActivationPlan plan;
  for (auto& tab : window.tabs) {
    tab.active = tab.id == tab_id;
    const auto* web = std::get_if<WebTarget>(&tab.target);
    if (tab.active) {
      tab.last_active = now_ms;
      tab.sleeping = false;
      plan.active_label = tab.label;
      if (web) plan.active_address = parse_absolute_url(web->url);
      continue;
    }
    // Every inactive tab is listed here, so one that goes to sleep below is in both lists.
    plan.hide.push_back(tab.label);
    // Pinned, loading and audible tabs stay awake, as do those without a web address that parses.
    // Tabs already asleep are skipped so that they are not listed a second time.
    if (memory_saver != MemorySaver::On || tab.pinned || tab.audio || tab.loading || tab.sleeping ||
        !web || !parse_absolute_url(web->url)) {
      continue;
    }
    // The numbers are unsigned, so a clock behind `last_active` would wrap round to a huge idle
    // time: 4000 against 5000 must count as 0.
    const std::uint64_t idle = now_ms > tab.last_active ? now_ms - tab.last_active : 0;
    if (idle >= idle_limit) {
      tab.sleeping = true;
      plan.sleep.push_back(tab.label);
    }
  }
  window.active_tab = std::string(tab_id);
  return plan;
}

// The tab must already be in `tabs` with its address set, because `title_of` is filled from it. A
// missing stored title leaves the current one, whereas the pin, mute and group values are
// overwritten in any case.
void apply_session_tab(std::string_view tab_id, const SessionTab& stored, std::vector<Tab>& tabs) {
  Tab* tab = find_tab(tabs, tab_id);
  if (!tab) return;
  if (stored.title) {
    tab->title = *stored.title;
    tab->title_of = tab->url;
  }
  tab->pinned = stored.pinned;
  tab->muted = stored.muted;
  tab->group_id = stored.group_id;
  tab->group_name = stored.group_name;
  tab->group_color = stored.group_color;
  tab->group_collapsed = stored.group_collapsed;
}

std::string unknown_tab_text(std::string_view tab_id) {
  return "unknown tab id: " + std::string(tab_id);
}

// Searches the tabs of all windows, unlike tab_webview_label, which looks only in the window it is
// given.
Result<std::string> window_of_tab(BrowserState& state, std::string_view tab_id) {
  auto windows = state.windows.lock();
  for (auto& window : *windows) {
    if (find_tab(window.tabs, tab_id)) return window.label;
  }
  return make_error(unknown_tab_text(tab_id));
}

Result<std::string> tab_webview_label(BrowserState& state, std::string_view window_label,
                                      std::string_view tab_id) {
  auto windows = state.windows.lock();
  if (Tab* tab = find_tab(window_record(*windows, window_label).tabs, tab_id)) return tab->label;
  return make_error(unknown_tab_text(tab_id));
}

// Answers no when in doubt: an unregistered window or a missing session keeps no records. The
// session is checked besides the kind because a window of another kind, such as a popup, can
// belong to a private session.
bool window_keeps_records(BrowserState& state, std::string_view label) {
  auto manager = state.window_manager.lock();
  const WindowEntry* entry = manager->find_entry(label);
  if (!entry || entry->kind == WindowKind::Incognito) return false;
  const SessionRecord* session = manager->find_session(entry->session);
  return session && !session->is_private;
}

// The query and fragment are cut off first, so "a.PDF?x=1" counts as a PDF and "view?file=a.pdf"
// does not.
bool looks_like_pdf(std::string_view text) {
  std::string_view head = text.substr(0, text.find_first_of("?#"));
  std::string trimmed = trim_trailing_white_space(head);
  if (trimmed.size() < 4) return false;
  std::string_view tail = std::string_view(trimmed).substr(trimmed.size() - 4);
  std::string lower(tail);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == ".pdf";
}

// Counting up under the lock keeps two callers from getting the same id; a counter at 0 gives
// "tab-1".
std::string next_tab_id(BrowserState& state) {
  auto counter = state.tab_counter.lock();
  return "tab-" + std::to_string(++*counter);
}

void queue_window_start_tabs(BrowserState& state, std::string_view label,
                             std::vector<StartTab> tabs) {
  state.start_tabs.lock()->emplace_back(std::string(label), std::move(tabs));
}

// Hands the tabs over once: the entry leaves the queue, so a second call finds none unless more
// were queued. No value means nothing was queued, which differs from an empty list that was.
std::optional<std::vector<StartTab>> take_window_start_tabs(BrowserState& state,
                                                            std::string_view label) {
  auto queue = state.start_tabs.lock();
  auto it = std::find_if(queue->begin(), queue->end(),
                         [&](const auto& pair) { return pair.first == label; });
  if (it == queue->end()) return std::nullopt;
  // Moved out before the erase, which destroys the queue's entry.
  std::vector<StartTab> tabs = std::move(it->second);
  queue->erase(it);
  return tabs;
}

// Each lock is released at the end of its statement, so no two are held at once. Removing the
// entry also drops a private session when this was its last window.
void forget_window(BrowserState& state, std::string_view label) {
  std::erase_if(*state.windows.lock(), [&](const BrowserWindow& w) { return w.label == label; });
  std::erase_if(*state.start_tabs.lock(), [&](const auto& pair) { return pair.first == label; });
  state.window_manager.lock()->remove_entry(label);
}

}  // namespace tov::browser
