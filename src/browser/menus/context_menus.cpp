/*
 * Builds the tab menu and the page menu as plain lists of items and has the platform's menu host
 * pop them up. The lists depend only on the facts or the request handed in; the show functions
 * gather those from the browser state first. Before a popup is asked for, the request it belongs
 * to goes into `menu_target`, so that a picked item can be tied to its tab or page. The commands
 * at the end let an interface tell its theme, which later menus read through window_theme, and ask
 * for the tab menu.
 */
#include "browser/menus/context_menus.h"

#include <algorithm>
#include <cstdio>

#include "base/utf8.h"
#include "browser/tabs/tab_command_operations.h"
#include "core/args.h"

namespace tov::browser {

namespace {

constexpr std::size_t kLongestLabel = 48;
// 45 kept characters plus the two of kEllipsisAndQuote make 47, so a shortened label stays within
// kLongestLabel.
constexpr std::size_t kShortenedKeeps = 45;
constexpr std::string_view kOpenQuote = "\u201C";
constexpr std::string_view kCloseQuote = "\u201D";
constexpr std::string_view kEllipsisAndQuote = "\u2026\u201D";

MenuItem separator() {
  return MenuItem{};
}

MenuHost& menu_host(App& app) {
  return app.state<MenuHost>();
}

void print_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::string no_window_text(std::string_view label) {
  return "no window labelled `" + std::string(label) + "`";
}

bool ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

MenuTheme window_theme(App& app, std::string_view window_label) {
  auto& state = app.state<BrowserState>();
  auto told = state.window_themes.with([&](const auto& themes) -> std::optional<MenuTheme> {
    auto it = themes.find(window_label);
    if (it == themes.end()) return std::nullopt;
    return it->second;
  });
  if (told) return *told;
  // Nothing told yet, so the window's privacy decides. A label without an entry counts as not
  // private and gets the light theme.
  const bool private_window = state.window_manager.with([&](const WindowManager& manager) {
    const WindowEntry* entry = manager.find_entry(window_label);
    return entry && manager.entry_is_private(*entry);
  });
  return private_window ? MenuTheme::Dark : MenuTheme::Light;
}

// Pin, mute and group items change their id along with their label, so the id alone says which way
// to switch; the collapse item keeps one id for both labels. With all facts false the menu has
// eight entries: Duplicate, Pin tab, Mute site, New tab group, a separator, Move tab to new
// window, a separator and Close tab.
std::vector<MenuItem> tab_menu_items(const TabMenuFacts& facts) {
  std::vector<MenuItem> items;
  items.push_back({"ctx-tab-duplicate", "Duplicate"});
  items.push_back(facts.pinned ? MenuItem{"ctx-tab-unpin", "Unpin tab"}
                               : MenuItem{"ctx-tab-pin", "Pin tab"});
  items.push_back(facts.muted ? MenuItem{"ctx-tab-unmute", "Unmute site"}
                              : MenuItem{"ctx-tab-mute", "Mute site"});
  items.push_back(facts.grouped ? MenuItem{"ctx-tab-remove-group", "Remove from group"}
                                : MenuItem{"ctx-tab-new-group", "New tab group"});
  items.push_back(separator());
  if (facts.grouped) {
    items.push_back(
        {"ctx-tab-toggle-group", facts.group_collapsed ? "Expand group" : "Collapse group"});
  }
  if (facts.several_tabs) items.push_back({"ctx-tab-close-others", "Close other tabs"});
  if (facts.tabs_to_right) items.push_back({"ctx-tab-close-right", "Close tabs to the right"});
  // Added unconditionally, which keeps the separators before and after it from standing next to
  // each other.
  items.push_back({"ctx-tab-new-window", "Move tab to new window"});
  if (facts.next_window) items.push_back({"ctx-tab-move-window", "Move tab to next window"});
  items.push_back(separator());
  items.push_back({"ctx-tab-close", "Close tab"});
  return items;
}

// The link and selection parts each bring their own closing separator, so a menu without them
// starts at Back and not with a stray line. Both parts appear when a selection is made over a
// link.
std::vector<MenuItem> page_menu_items(const PageMenuRequest& request) {
  std::vector<MenuItem> items;
  if (request.link) {
    items.push_back({"ctx-open-link-tab", "Open link in new tab"});
    items.push_back({"ctx-open-link-window", "Open link in new window"});
    items.push_back({"ctx-copy-link", "Copy link address"});
    items.push_back(separator());
  }
  if (request.selection) {
    const std::string& text = *request.selection;
    items.push_back({"ctx-copy", "Copy"});
    // The words before the selection take 12 characters, so a selection of up to 35 is shown whole
    // (12 + 35 + 1 = 48) and a longer one keeps its first 33.
    items.push_back({"ctx-search", shorten_menu_label("Search for " + std::string(kOpenQuote) +
                                                      text + std::string(kCloseQuote))});
    // Trimming serves the test only; the label shows the selection as it was made.
    if (selection_looks_like_address(trim_white_space(text))) {
      items.push_back(
          {"ctx-open-selection", shorten_menu_label("Open " + std::string(kOpenQuote) + text +
                                                    std::string(kCloseQuote) + " in a new tab")});
    }
    items.push_back(separator());
  }
  items.push_back({"ctx-back", "Back"});
  items.push_back({"ctx-forward", "Forward"});
  items.push_back({"ctx-reload", "Reload"});
  items.push_back(separator());
  items.push_back({"ctx-view-source", "View page source"});
  items.push_back({"ctx-save-page", "Save page as\u2026"});
  items.push_back({"ctx-copy-page-url", "Copy page address"});
  items.push_back(separator());
  items.push_back({"ctx-print", "Print\u2026"});
  items.push_back({"ctx-devtools", "Open DevTools"});
  return items;
}

// Lengths are counted in characters, not bytes, so a cut does not fall inside a multi-byte
// character. Cutting a long search label takes off its closing quote, which the added tail puts
// back.
std::string shorten_menu_label(std::string_view label) {
  if (utf8_length(label) <= kLongestLabel) return std::string(label);
  return take_chars(label, kShortenedKeeps) + std::string(kEllipsisAndQuote);
}

// Text with a web scheme passes at once; anything else needs a host ending in a dot and at least
// two ASCII letters. "example.org/a" passes with the ending "org", while "3.14" fails on its
// digits and "e.g." on its empty ending. A port also fails: "example.org:8080" has the ending
// "org:8080".
bool selection_looks_like_address(std::string_view text) {
  if (text.empty() || has_white_space(text)) return false;
  if (text.starts_with("http://") || text.starts_with("https://")) return true;
  const std::string_view host = text.substr(0, text.find_first_of("#/?"));
  const std::size_t dot = host.rfind('.');
  // Refusing a dot at position 0 also keeps `host[dot - 1]` below within range.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ending = host.substr(dot + 1);
  if (ending.size() < 2 || !std::all_of(ending.begin(), ending.end(), ascii_letter)) return false;
  const auto edge = [](char c) { return c == '-' || c == '.'; };
  // Turns down a leading dash or dot, and one right before the last dot, as in "a..com".
  return !edge(text.front()) && !edge(host[dot - 1]);
}

// The window itself is skipped by label because it would match its own profile and privacy. An
// unregistered `window_label` gives none, since same_profile_and_privacy wants both windows
// registered.
std::optional<std::string> next_window_for(BrowserState& state, std::string_view window_label) {
  return state.window_manager.with([&](WindowManager& manager) -> std::optional<std::string> {
    for (const auto& entry : manager.entries) {
      if (entry.label != window_label &&
          same_profile_and_privacy(manager, window_label, entry.label)) {
        return entry.label;
      }
    }
    return std::nullopt;
  });
}

Status show_tab_menu(App& app, std::string_view window_label, std::string_view tab_id) {
  auto& state = app.state<BrowserState>();
  const auto facts =
      state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<TabMenuFacts> {
        // window_record adds an empty record for a label it does not know, so an unknown window
        // ends up here as a tab that is not found.
        const std::vector<Tab>& tabs = window_record(windows, window_label).tabs;
        auto it =
            std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == tab_id; });
        if (it == tabs.end()) return std::nullopt;
        TabMenuFacts out;
        out.pinned = it->pinned;
        out.muted = it->muted;
        out.grouped = it->group_id.has_value();
        out.group_collapsed = it->group_collapsed;
        out.several_tabs = tabs.size() > 1;
        // Counts from the tab's position: the first of three gives 1 < 3, so there are tabs to its
        // right; the last gives 3 < 3, so there are none.
        out.tabs_to_right = static_cast<std::size_t>(it - tabs.begin()) + 1 < tabs.size();
        return out;
      });
  if (!facts) return make_error(unknown_tab_text(tab_id));
  // The next window is looked up only after the tab facts are copied out, because it comes from
  // the window manager and not from the window records.
  TabMenuFacts with_next = *facts;
  with_next.next_window = next_window_for(state, window_label).has_value();
  if (!view_host(app).window_exists(window_label)) return make_error(no_window_text(window_label));

  // Written before the popup, so that an item picked at once already finds its tab, and only after
  // the checks above, so that a refused call leaves the earlier target alone.
  state.menu_target.with([&](std::optional<PageMenuRequest>& target) {
    target =
        PageMenuRequest{std::string(window_label), std::string(tab_id), std::nullopt, std::nullopt};
  });
  return menu_host(app).popup_menu(window_label, tab_menu_items(with_next),
                                   window_theme(app, window_label));
}

void show_page_menu(App& app, PageMenuRequest request) {
  constexpr std::string_view kFailure = "tovrelin: could not show a context menu: ";
  if (!view_host(app).window_exists(request.window_label)) {
    print_line(std::string(kFailure) + no_window_text(request.window_label));
    return;
  }
  // The items and the window label are taken out first, because the request is moved into
  // `menu_target` below and must not be read after that.
  const std::vector<MenuItem> items = page_menu_items(request);
  const std::string window = request.window_label;
  app.state<BrowserState>().menu_target.with(
      [&](std::optional<PageMenuRequest>& target) { target = std::move(request); });
  if (auto shown = menu_host(app).popup_menu(window, items, window_theme(app, window)); !shown) {
    print_line(std::string(kFailure) + shown.message());
  }
}

void register_context_menu_commands(CommandTable& table) {
  // The interface tells its window's theme at start and at every change.
  table.add("set_window_theme", RunMode::AtOnce, [](const Call& call) -> CommandResult {
    auto theme = Args(call).text("theme");
    if (!theme) return theme.error();
    // Only the window's own interface speaks for the window: never a page in one of its tabs.
    if (call.caller.window_label.empty() || call.caller.webview_label != call.caller.window_label) {
      // An empty window label is refused as well; it would otherwise equal an empty web view label
      // and pass.
      return make_error(std::string(kWindowThemeRefusal));
    }
    // The words are matched exactly, so "Dark" is refused, and a refusal leaves the theme told
    // earlier in place.
    MenuTheme told = MenuTheme::Light;
    if (*theme == "dark") {
      told = MenuTheme::Dark;
    } else if (*theme != "light") {
      return make_error("unknown theme `" + *theme + "`");
    }
    call.app.state<BrowserState>().window_themes.with(
        [&](auto& themes) { themes.insert_or_assign(call.caller.window_label, told); });
    return Json(nullptr);
  });
  // The window is taken from the caller and not from an argument, so an interface can ask only for
  // the menus of its own window's tabs.
  table.add("show_tab_menu", RunMode::Task, [](const Call& call) -> CommandResult {
    auto tab_id = Args(call).text("tabId");
    if (!tab_id) return tab_id.error();
    if (call.caller.window_label.empty()) return make_error("the calling web view has no window");
    if (auto shown = show_tab_menu(call.app, call.caller.window_label, *tab_id); !shown) {
      return shown.error();
    }
    return Json(nullptr);
  });
}

}  // namespace tov::browser
