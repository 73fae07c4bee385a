/*
 * Carries out the item chosen in a native context menu. The id is offered to the login chooser
 * first; then the stored menu target is taken out, and the id decides the path. Tab items run in a
 * spawned task through `run_tab_body`, while page items work from the selection, link, window and
 * tab kept in the target. Opening a tab or window is spawned too, so the handler does not wait for
 * it. With no caller to hand an error to, failures end as lines on standard error.
 */
#include "browser/commands/menu_actions.h"

#include <cstdio>
#include <limits>

#include "browser/bridge/login_chooser.h"
#include "browser/menus/context_menus.h"
#include "browser/common/menu_host.h"
#include "browser/model/web_address.h"
#include "browser/model/address_resolver.h"
#include "browser/model/search_engines.h"
#include "browser/tabs/tab_close.h"
#include "browser/tabs/tab_command_operations.h"
#include "browser/tabs/tab_edit.h"
#include "browser/tabs/tab_transfer.h"
#include "store/store.h"

namespace tov::browser {

namespace {

constexpr std::string_view kTabItemPrefix = "ctx-tab-";

void print_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// With no text the clipboard keeps what it had, so an item whose target lacks a selection or link
// does not clear it.
void copy_to_clipboard(App& app, const std::optional<std::string>& text) {
  if (!text) return;
  if (auto written = app.state<MenuHost>().write_clipboard(*text); !written) {
    print_line("tovrelin: could not write to the clipboard: " + written.message());
  }
}

void open_link_in_tab(App& app, const std::string& window_label, const std::string& address) {
  // The task gets its own copies of the label and address, since the caller's strings may be gone
  // when it runs; `app` goes by reference and must outlive the task.
  app.spawn_task([&app, window_label, address] {
    if (auto tab = create_tab_in_window(app, window_label, address); !tab) {
      print_line("tovrelin: could not open a tab: " + tab.message());
    }
  });
}

// A window in the mode of the menu's window (a private window's link opens private), with the
// link as its only start tab.
void open_link_in_window(App& app, const PageMenuRequest& target, const std::string& link) {
  // Read before the task is spawned, so the new window follows the mode found at the click even if
  // the menu's window closes meanwhile.
  const auto request = app.state<BrowserState>().window_manager.with([&](WindowManager& manager) {
    return window_mode_of(manager, target.window_label, target.tab_id);
  });
  // With no mode to follow, the link is not opened at all, rather than in a window of a guessed
  // mode.
  if (!request) {
    print_line("tovrelin: could not place a window for a link: NotInitialised");
    return;
  }
  app.spawn_task([&app, request = *request, link] {
    StartTab start;
    start.url = link;
    if (auto opened = open_browser_window(app, request, {start}); !opened) {
      print_line("tovrelin: could not open a window for a link: " + opened.message());
    }
  });
}

std::string search_prefix_setting(App& app) {
  return std::string(search_prefix(app.state<store::Store>().search_engine()));
}

void search_for(App& app, const PageMenuRequest& target) {
  if (!target.selection) return;
  if (auto address = search_url(*target.selection, search_prefix_setting(app))) {
    open_link_in_tab(app, target.window_label, *address);
  }
}

// The selection is resolved as an address would be, with the search prefix at hand, then narrowed
// twice: it must come out as a web target, and its url must parse as absolute. Failing either,
// nothing opens and nothing is printed.
void open_selection(App& app, const PageMenuRequest& target) {
  if (!target.selection) return;
  const auto resolved =
      address_to_target(resolve_address(*target.selection), search_prefix_setting(app));
  if (!resolved) return;
  const auto* web = std::get_if<WebTarget>(&*resolved);
  if (!web) return;
  if (auto address = parse_absolute_url(web->url)) {
    open_link_in_tab(app, target.window_label, *address);
  }
}

// The page items that act on the page the menu was shown for: a page closed while its menu
// was open makes them fail, rather than act on whichever tab is active now.
bool page_still_there(App& app, const PageMenuRequest& target, std::string_view item_id) {
  if (tab_url_in_window(app.state<BrowserState>(), target.window_label, target.tab_id)) {
    return true;
  }
  print_line("tovrelin: page menu `" + std::string(item_id) +
             "` failed: " + unknown_tab_text(target.tab_id));
  return false;
}

// The ids handled by handing a word to the window's interface: "ctx-save-page" gives "save-page".
// An id outside the table gives none, which `on_menu_event` takes as nothing to do. The views
// returned point at literals, so they stay valid after the call.
std::optional<std::string_view> shortcut_word(std::string_view item_id) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"ctx-back", "back"},
      {"ctx-forward", "forward"},
      {"ctx-reload", "reload"},
      {"ctx-print", "print"},
      {"ctx-devtools", "devtools"},
      {"ctx-save-page", "save-page"},
      {"ctx-view-source", "view-source"}};
  for (const auto& [id, word] : kWords) {
    if (id == item_id) return word;
  }
  return std::nullopt;
}

// Picks the tab operation by exact id. Results that carry a value, such as the copied tab or a
// window label, are cut down to a Status because the caller reports only failure. An unknown id
// falls through to success and prints nothing.
Status run_tab_body(App& app, std::string_view id, std::string_view tab) {
  if (id == "ctx-tab-duplicate") {
    auto copy = duplicate_tab_core(app, tab);
    if (!copy) return copy.error();
    return ok_status();
  }
  if (id == "ctx-tab-pin" || id == "ctx-tab-unpin") {
    // One call serves both items: "ctx-tab-pin" makes the flag true, and "ctx-tab-unpin" makes it
    // false. Muting below works the same way.
    return set_tab_pinned_core(app, tab, id == "ctx-tab-pin");
  }
  if (id == "ctx-tab-mute" || id == "ctx-tab-unmute") {
    auto muted = set_tab_muted_core(app, tab, id == "ctx-tab-mute");
    if (!muted) return muted.error();
    return ok_status();
  }
  if (id == "ctx-tab-new-group") return set_tab_group_core(app, tab, GroupRequest{});
  if (id == "ctx-tab-remove-group") {
    GroupRequest remove;
    remove.remove = true;
    return set_tab_group_core(app, tab, remove);
  }
  if (id == "ctx-tab-toggle-group") return toggle_tab_group_core(app, tab);
  if (id == "ctx-tab-close") return close_tab_asking(app, tab);
  if (id == "ctx-tab-close-others") return close_other_tabs_core(app, tab);
  if (id == "ctx-tab-close-right") return close_tabs_to_right_core(app, tab);
  if (id == "ctx-tab-new-window") {
    auto label = move_tab_into_new_window(app, tab);
    if (!label) return label.error();
    return ok_status();
  }
  if (id == "ctx-tab-move-window") {
    // Worked out again now, from the window that holds the tab at this moment.
    auto& state = app.state<BrowserState>();
    auto window = window_of_tab(state, tab);
    // A tab that is gone, or a lack of another window to move to, ends quietly as success, so no
    // failure line is printed.
    if (!window) return ok_status();
    auto next = next_window_for(state, *window);
    if (!next) return ok_status();
    return transfer_tab(app, tab, *next, std::numeric_limits<std::uint64_t>::max());
  }
  return ok_status();
}

}  // namespace

// Looks only in the named window, so a tab moved to another one since counts as gone. The address
// is returned as a copy, which stays good after the window list changes.
std::optional<std::string> tab_url_in_window(BrowserState& state, std::string_view window_label,
                                             std::string_view tab_id) {
  return state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<std::string> {
    if (const Tab* tab = find_tab(window_record(windows, window_label).tabs, tab_id)) {
      return tab->url;
    }
    return std::nullopt;
  });
}

void run_tab_menu_action(App& app, std::string_view item_id, std::string_view tab_id) {
  if (auto done = run_tab_body(app, item_id, tab_id); !done) {
    print_line("tovrelin: tab menu `" + std::string(item_id) + "` failed: " + done.message());
  }
}

void on_menu_event(App& app, std::string_view item_id) {
  // This comes before the target is taken, so a login choice leaves `menu_target` as it was.
  if (on_login_chosen(app, item_id)) return;
  const std::optional<PageMenuRequest> target = app.state<BrowserState>().menu_target.with(
      [](std::optional<PageMenuRequest>& stored) { return std::exchange(stored, std::nullopt); });
  if (!target) return;

  if (item_id.starts_with(kTabItemPrefix)) {
    // The id is copied because the view may not outlive the handler. Only the tab's id goes along,
    // without the window label, so a tab moved meanwhile is looked up afresh.
    app.spawn_task([&app, id = std::string(item_id), tab = target->tab_id] {
      run_tab_menu_action(app, id, tab);
    });
    return;
  }

  if (item_id == "ctx-copy") {
    copy_to_clipboard(app, target->selection);
  } else if (item_id == "ctx-copy-link") {
    copy_to_clipboard(app, target->link);
  } else if (item_id == "ctx-copy-page-url") {
    if (page_still_there(app, *target, item_id)) {
      // The address is looked up again after the check; if the tab went in between, there is none
      // and the clipboard stays as it was.
      copy_to_clipboard(
          app, tab_url_in_window(app.state<BrowserState>(), target->window_label, target->tab_id));
    }
  } else if (item_id == "ctx-open-link-tab") {
    if (target->link) open_link_in_tab(app, target->window_label, *target->link);
  } else if (item_id == "ctx-open-link-window") {
    if (target->link) open_link_in_window(app, *target, *target->link);
  } else if (item_id == "ctx-search") {
    search_for(app, *target);
  } else if (item_id == "ctx-open-selection") {
    open_selection(app, *target);
  } else if (auto word = shortcut_word(item_id)) {
    if (page_still_there(app, *target, item_id)) {
      app.emit_to(target->window_label, "shortcut", Json(std::string(*word)));
    }
  }
}

}  // namespace tov::browser
