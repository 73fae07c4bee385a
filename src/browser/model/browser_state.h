#pragma once

// The live model of the browser windows and their tabs. Toolkit-free plain data: the shell
// manages one `BrowserState` for the whole process; command bodies and web-view handlers take
// the one part they need, copy or change records, and release it before touching any window,
// web view or event.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "browser/common/chooser_gate.h"
#include "browser/common/menu_host.h"
#include "browser/model/locked.h"

namespace tov::browser {

// ---- What a tab shows ----------------------------------------------------------------------

enum class InternalRoute {
  NewTab,
  History,
  Bookmarks,
  Downloads,
  Settings,
  Account,
  ViewSource,
  WhatsNew
};
enum class LoadFailure { Offline, NotFound, ServerError, Insecure, Crashed, Unknown };

struct WebTarget {
  std::string url;
  bool operator==(const WebTarget&) const = default;
};
struct InternalTarget {
  InternalRoute route = InternalRoute::NewTab;
  bool operator==(const InternalTarget&) const = default;
};
// An internal name that matches no route.
struct NotFoundTarget {
  std::string route;
  bool operator==(const NotFoundTarget&) const = default;
};
struct FailedTarget {
  std::string url;
  LoadFailure reason = LoadFailure::Unknown;
  bool operator==(const FailedTarget&) const = default;
};

// Variant order is part of the model: web, internal, notfound, failed.
using TabTarget = std::variant<WebTarget, InternalTarget, NotFoundTarget, FailedTarget>;

// The words the interface and the resolver use.
std::string_view route_word(InternalRoute route);
std::optional<InternalRoute> route_from_word(std::string_view word);
std::string_view failure_word(LoadFailure failure);

// ---- Tabs -----------------------------------------------------------------------------------

struct AutofillField {
  std::string kind;
  std::string type;
  std::string name;
  bool operator==(const AutofillField&) const = default;
};

// Whether the user has used a tab: typed or picked an address for it (a bookmark, a page of the
// browser's), or gone back, forward or home in it.
enum class UserUse { Untouched, Used };

struct Tab {
  std::string id;     // "tab-N", never reused in a process
  std::string label;  // content web-view label; equals id for the tab's whole life
  std::string title;
  // The address whose page gave `title` (a page's own title, or one kept in the session); empty
  // while the title is a stand-in (the address, a file's name). The engine tells a page's title
  // only after its load has finished, so a document of that same address that commits untitled
  // (a reload, a restored tab's first load) keeps the title instead of showing its address
  // until then, and a session saved in between keeps the real title.
  std::string title_of;
  std::string url;
  std::vector<TabTarget> entries;  // the tab's own back/forward list
  std::size_t entry_index = 0;
  std::vector<AutofillField> autofill;
  std::optional<std::string> favicon;
  std::optional<std::string> group_id;
  std::optional<std::string> group_name;
  std::optional<std::string> group_color;
  bool group_collapsed = false;
  TabTarget target;
  std::optional<std::uint64_t> predecessor_visit;
  // The web-view label of the page whose new-window request opened this tab; none for a tab the
  // user opened. Only such a tab may be closed by its own page's script, and only until the user
  // has used it: it is the user's then (the engine lets a script close any view on its first
  // page, and a tab's view is built again after a page of the browser's or the memory saver).
  std::optional<std::string> opened_by;
  UserUse user_use = UserUse::Untouched;
  std::uint64_t last_active = 0;  // epoch ms of creation or latest activation
  bool active = false;
  bool loading = false;
  bool pdf = false;
  bool pinned = false;
  bool audio = false;
  bool muted = false;
  bool sleeping = false;  // the memory saver closed its web view
};

// One tab of a stored session, and of the start-tab queue of a new window.
struct SessionTab {
  std::string url;
  std::optional<std::string> title;
  bool active = false;
  bool pinned = false;
  bool muted = false;
  std::optional<std::string> group_id;
  std::optional<std::string> group_name;
  std::optional<std::string> group_color;
  bool group_collapsed = false;
  bool operator==(const SessionTab&) const = default;
};
using StartTab = SessionTab;

// ---- Windows --------------------------------------------------------------------------------

// Pdf: the page is a PDF document, drawn by the engine's viewer where the find engine cannot read.
enum class FindSupport { Supported, Unsupported, Unavailable, Pdf };

struct FindState {
  std::string query;
  std::optional<std::string> searched_tab;
  std::int32_t match_count = 0;
  std::int32_t current_match = 0;
  bool open = false;
  bool case_sensitive = false;
  FindSupport support = FindSupport::Unsupported;
};

// A drag of one of the window's tabs that its interface has ended, and when (monotonic).
struct EndedTabDrag {
  std::string tab_id;
  std::chrono::steady_clock::time_point at;
};

struct BrowserWindow {
  std::string label;
  std::vector<Tab> tabs;  // strip order, pinned first
  std::optional<std::string> active_tab;
  bool split_view = false;
  std::optional<std::string> split_partner;
  std::optional<std::string> dragged_tab;
  bool dragging = false;
  // Kept for a moment after the drag ended: its drop may still be on its way (tabs/tab_transfer.h).
  std::optional<EndedTabDrag> ended_drag;
  double chrome_height = 0.0;
  double panel_width = 0.0;
  double find_height = 0.0;
  double zoom = 1.0;
  FindState find;
};

// ---- Window manager -------------------------------------------------------------------------

struct ProfileId {
  std::string value;
  auto operator<=>(const ProfileId&) const = default;
};
struct SessionId {
  std::string value;
  auto operator<=>(const SessionId&) const = default;
};

inline constexpr std::string_view kDefaultProfile = "default";
inline constexpr std::string_view kPrivateSession = "private";
// "<profile>-normal": the profile's ordinary session.
SessionId normal_session_of(const ProfileId& profile);

struct ProfileRecord {
  ProfileId id;
  std::filesystem::path folder;  // <data dir>/profiles/<id>
};

struct SessionRecord {
  SessionId id;
  ProfileId profile;
  bool is_private = false;
  // Tells a session apart from an earlier one of the same id (a private session ends with its
  // last window; the next private window starts a new one).
  std::uint64_t serial = 0;
};

enum class ChromeStyle { Full = 0, Minimal = 1 };
enum class WindowKind { Main = 0, Normal = 1, Incognito = 2, Popup = 3, Auxiliary = 4 };

std::string_view kind_word(WindowKind kind);          // "main", "normal", ...
std::string_view kind_display_name(WindowKind kind);  // "Main", "Normal", ... (diagnostics)
std::string_view chrome_word(ChromeStyle chrome);     // "full", "minimal"
// Incognito, popup and auxiliary windows are left out of the saved session.
bool is_ephemeral(WindowKind kind);

// The tab reference and the number of the window a window was opened from.
struct WindowOpener {
  std::string tab;
  std::uint64_t window_number = 0;
  bool operator==(const WindowOpener&) const = default;
};

struct WindowEntry {
  ProfileId profile;
  SessionId session;
  std::string label;
  std::optional<WindowOpener> opener;
  std::uint64_t number = 0;
  ChromeStyle chrome = ChromeStyle::Full;
  WindowKind kind = WindowKind::Normal;
};

struct WindowRequest {
  ProfileId profile;
  std::optional<SessionId> session;  // none: chosen by the kind
  std::optional<WindowOpener> opener;
  ChromeStyle chrome = ChromeStyle::Full;
  WindowKind kind = WindowKind::Normal;
};

struct WindowManagerError {
  enum class Code { UnknownProfile, UnknownSession, NotInitialised };
  Code code;
  std::string id;  // the profile or session id, empty for NotInitialised
  std::string message() const;
};

// What opening a window reserves in the manager before the native window exists.
struct WindowReservation {
  std::string label;
  std::uint64_t number = 0;
  SessionId session;
};

struct WindowManager {
  std::vector<WindowEntry> entries;  // registration order
  std::vector<ProfileRecord> profiles;
  std::vector<SessionRecord> sessions;
  std::optional<std::filesystem::path> data_dir;
  std::uint64_t window_counter = 0;
  std::uint64_t session_counter = 0;  // source of session serials

  const WindowEntry* find_entry(std::string_view label) const;
  const SessionRecord* find_session(const SessionId& id) const;
  const ProfileRecord* find_profile(const ProfileId& id) const;
  // Whether the entry's session is private (a session that is not found is not).
  bool entry_is_private(const WindowEntry& entry) const;

  // Start-up registration of "main": data dir, profile "default", session "default-normal"
  // and the main entry when absent (number max(counter, 1), counter = number + 1).
  void register_main_window(const std::filesystem::path& data_dir);

  // Steps of opening a window up to the native build: checks the profile, picks or creates the
  // session, consumes the next window number and names the window "window-N".
  Result<WindowReservation> reserve_window(const WindowRequest& request);
  // Records the entry once the native window exists.
  void add_entry(const WindowRequest& request, const WindowReservation& reservation);

  // Drops the entry with the label; its session goes too when it is private and unused.
  void remove_entry(std::string_view label);
  // Appends a new session record with the next serial.
  const SessionRecord& add_session(SessionId id, ProfileId profile, bool is_private);
};

// "<session id>#<serial>": one private session's key for the web data its views share.
std::string private_session_key(const SessionRecord& session);
// The keys of the private sessions that still exist.
std::vector<std::string> live_private_session_keys(const WindowManager& manager);

// A request for a window in the same mode as `label`, opened from `tab_ref`; none when no entry
// has the label. The caller holds the window-manager lock.
std::optional<WindowRequest> window_mode_of(const WindowManager& manager, std::string_view label,
                                            std::string_view tab_ref);
// Both windows registered, same profile, same privacy. The caller holds the lock.
bool same_profile_and_privacy(const WindowManager& manager, std::string_view a, std::string_view b);

// ---- Other parts ----------------------------------------------------------------------------

// What the context menu shown last was opened on.
struct PageMenuRequest {
  std::string window_label;
  std::string tab_id;
  std::optional<std::string> link;
  std::optional<std::string> selection;
};

// What the login chooser shown last was opened for: the field's request in the view's document
// and the logins it lists, by item id in the order of its entries. `menu` numbers the chooser:
// its entries name it, so a choice in any other menu fills nothing.
struct LoginChoice {
  std::uint64_t menu = 0;
  std::string window_label;
  std::string view_label;
  std::string document;
  std::uint32_t ask = 0;
  bool username_field = false;
  bool password_field = false;
  std::vector<std::string> item_ids;
};

// A held view-source document and the address it came from.
struct PageSource {
  std::string document;
  std::string address;
};

using StartTabQueue = std::vector<std::pair<std::string, std::vector<StartTab>>>;

// The whole model: nine parts, each behind its own mutex. Hold one at a time.
struct BrowserState {
  Locked<std::vector<BrowserWindow>> windows;  // in order of first use of their labels
  Locked<StartTabQueue> start_tabs;
  Locked<WindowManager> window_manager;
  Locked<std::uint64_t> tab_counter;
  Locked<std::optional<PageMenuRequest>> menu_target;
  Locked<std::optional<LoginChoice>> login_choice;
  Locked<ChooserGate> chooser_gate;
  Locked<std::map<std::string, PageSource>> page_sources;
  // The theme each window's interface last told (`set_window_theme`), by window label: a menu
  // takes its look from here and never waits on the interface to ask it.
  Locked<std::map<std::string, MenuTheme, std::less<>>> window_themes;
};

// ---- Shared lookups -------------------------------------------------------------------------

// The window's record in the list (under the `windows` lock), appended empty when absent.
BrowserWindow& window_record(std::vector<BrowserWindow>& windows, std::string_view label);
// The record without appending; null when absent.
BrowserWindow* find_window(std::vector<BrowserWindow>& windows, std::string_view label);
Tab* find_tab(std::vector<Tab>& tabs, std::string_view id);
Tab* find_tab_by_label(std::vector<Tab>& tabs, std::string_view label);

// Deep copies of the window's tabs with `pdf` recomputed; appends an empty record when absent.
std::vector<Tab> window_tabs_snapshot(BrowserState& state, std::string_view label);
// Stable pinned-first reordering of the window's strip.
void find_window_tabs(BrowserState& state, std::string_view label);
void sort_pinned_first(std::vector<Tab>& tabs);

enum class MemorySaver { Off, On };
enum class EnergySaver { Off, On };

inline constexpr std::uint64_t kSleepAfterMs = 600000;
inline constexpr std::uint64_t kSleepAfterEnergySaverMs = 300000;

struct ActivationPlan {
  std::vector<std::string> hide;
  std::optional<std::string> active_label;
  std::optional<std::string> active_address;  // the active tab's parsed web address
  std::vector<std::string> sleep;
};

// Makes `tab_id` the window's active tab and puts long-idle tabs to sleep. The caller holds the
// `windows` lock and read the two settings before taking it.
ActivationPlan apply_tab_activation(BrowserWindow& window, std::string_view tab_id,
                                    std::uint64_t now_ms, MemorySaver memory_saver,
                                    EnergySaver energy_saver);

// Copies a restored tab's stored state onto the tab with that id. The caller holds the lock.
void apply_session_tab(std::string_view tab_id, const SessionTab& stored, std::vector<Tab>& tabs);

// "unknown tab id: <id>" when no window holds the tab.
std::string unknown_tab_text(std::string_view tab_id);
Result<std::string> window_of_tab(BrowserState& state, std::string_view tab_id);
Result<std::string> tab_webview_label(BrowserState& state, std::string_view window_label,
                                      std::string_view tab_id);
// Whether history, downloads and closed tabs are recorded for the window.
bool window_keeps_records(BrowserState& state, std::string_view label);

bool looks_like_pdf(std::string_view text);

// The next tab id: "tab-1", "tab-2", ...
std::string next_tab_id(BrowserState& state);

void queue_window_start_tabs(BrowserState& state, std::string_view label,
                             std::vector<StartTab> tabs);
// Takes out the first queued list for the label; none when nothing is queued.
std::optional<std::vector<StartTab>> take_window_start_tabs(BrowserState& state,
                                                            std::string_view label);

// Everything the model keeps for a destroyed window: its record, its queued start tabs and its
// entry (with a private session no other entry uses). One lock at a time.
void forget_window(BrowserState& state, std::string_view label);

}  // namespace tov::browser
