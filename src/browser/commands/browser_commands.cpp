#include "browser/commands/browser_commands.h"

#include "browser/keys/shortcut_keys.h"
#include "browser/menus/context_menus.h"
#include "browser/model/browser_state.h"
#include "browser/model/tab_json.h"
#include "browser/tabs/tab_command_operations.h"
#include "browser/tabs/tab_edit.h"
#include "browser/tabs/tab_transfer.h"
#include "core/args.h"

namespace tov::browser {

namespace {

constexpr std::string_view kNewTabAddress = "tovrelin//newtab";

// The window hosting the web view that made the call.
Result<std::string> caller_window(const Call& call) {
  if (call.caller.window_label.empty()) return make_error("the calling web view has no window");
  return call.caller.window_label;
}

CommandResult create_tab(const Call& call) {
  Args args(call);
  auto url = args.text_or_none("url");
  if (!url) return url.error();
  auto predecessor = args.u64_or_none("predecessorVisitId");
  if (!predecessor) return predecessor.error();
  auto opened_by = args.text_or_none("openedBy");
  if (!opened_by) return opened_by.error();
  auto window = caller_window(call);
  if (!window) return window.error();

  auto& state = call.app.state<BrowserState>();
  const bool minimal = state.window_manager.with([&](WindowManager& manager) {
    const WindowEntry* entry = manager.find_entry(*window);
    return entry && entry->chrome == ChromeStyle::Minimal;
  });
  if (minimal) return make_error("this window does not take new tabs");

  auto tab = create_tab_in_window(call.app, *window, url->value_or(std::string(kNewTabAddress)));
  if (!tab) return tab.error();
  if (*predecessor || *opened_by) {
    state.windows.with([&](std::vector<BrowserWindow>& windows) {
      if (Tab* stored = find_tab(window_record(windows, *window).tabs, tab->id)) {
        if (*predecessor) stored->predecessor_visit = **predecessor;
        if (*opened_by) stored->opened_by = **opened_by;
      }
    });
  }
  return Json(tab_to_json(*tab));
}

CommandResult activate_tab(const Call& call) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  if (auto done = activate_tab_in_window(call.app, *tab_id, TabSwitch::UserMove); !done) {
    return done.error();
  }
  return Json(nullptr);
}

CommandResult focus_tab(const Call& call) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  auto window = window_of_tab(call.app.state<BrowserState>(), *tab_id);
  if (!window) return window.error();
  if (auto done = activate_tab_in_window(call.app, *tab_id, TabSwitch::UserMove); !done) {
    return done.error();
  }
  TabViewHost& host = view_host(call.app);
  if (host.window_exists(*window)) host.present_window(*window);
  return Json(nullptr);
}

CommandResult open_window_of_kind(const Call& call, WindowKind kind) {
  auto label = open_browser_window(call.app, default_window_request(kind), {});
  if (!label) return label.error();
  return Json(*label);
}

CommandResult window_info(const Call& call) {
  auto window = caller_window(call);
  if (!window) return window.error();
  return Json(window_info_json(call.app.state<BrowserState>(), *window));
}

CommandResult get_tabs(const Call& call) {
  auto window = caller_window(call);
  if (!window) return window.error();
  return Json(tabs_to_ordered_json(window_tabs_snapshot(call.app.state<BrowserState>(), *window)));
}

CommandResult get_open_tabs(const Call& call) {
  return Json(open_tabs_json(call.app.state<BrowserState>()));
}

CommandResult set_measure(const Call& call, std::string_view key, Measure measure) {
  auto value = Args(call).number(key);
  if (!value) return value.error();
  auto window = caller_window(call);
  if (!window) return window.error();
  set_layout_measure(call.app, *window, measure, *value);
  return Json(nullptr);
}

// The field of the chrome the interface names in `field`.
Result<ChromeField> named_field(const Args& args) {
  auto name = args.text("field");
  if (!name) return name.error();
  const auto field = chrome_field_named(*name);
  if (!field) return make_error(args.invalid("field", "no such field: " + *name));
  return *field;
}

// The chrome hands the keyboard between itself and the page as it opens and closes its fields:
// "interface" as it opens one, "field" once the field named in `field` has the caret, "page" as
// it closes one (naming it; the word of a field the user has left for another since moves
// nothing). Keys typed since a shortcut opened a field wait for that field, or
// for the page to have the keyboard again from it: another field that takes the caret meanwhile
// (on its own, as the find bar does when its tab comes back) takes none of them. "caret" and
// "no-caret": a field of the chrome took the caret, or let it go (a tab that comes to the front
// leaves the keys with a field that has the caret and the keyboard, and takes them otherwise).
// "opening" holds them from the user's click that opens a field, and "none" says the action opens
// no field after all (they go where the keyboard is, at once); the same when the address field's
// Return opened nothing. "left": the address field lost the caret within the chrome, so a Return
// typed next opens no page; "no-page": a Return went to something else of the chrome.
CommandResult set_keyboard_focus(const Call& call) {
  const Args args(call);
  auto target = args.text("target");
  if (!target) return target.error();
  auto window = caller_window(call);
  if (!window) return window.error();
  TabViewHost& host = view_host(call.app);
  if (*target == "interface") {
    host.focus_interface(*window);
  } else if (*target == "field") {
    auto field = named_field(args);
    if (!field) return field.error();
    host.focus_interface(*window);
    host.field_took_caret(*window, *field);
  } else if (*target == "caret") {
    host.note_field_caret(*window, true);
  } else if (*target == "no-caret") {
    host.note_field_caret(*window, false);
  } else if (*target == "page") {
    auto field = named_field(args);
    if (!field) return field.error();
    host.note_field_caret(*window, false);
    host.keyboard_back_to_page(*window, *field, active_tab_view(call.app, *window));
  } else if (*target == "opening") {
    host.hold_keys_for_field(*window);
  } else if (*target == "none") {
    host.release_keys_without_field(*window);
  } else if (*target == "left") {
    host.address_field_left(*window);
  } else if (*target == "no-page") {
    host.keys_for_shown_page(*window, std::nullopt);
  } else {
    return make_error("unknown focus target: " + *target);
  }
  return Json(nullptr);
}

// Where the interface draws its new-tab buttons, as a list of {x, y, width, height} in its
// view's coordinates (an empty list: none).
CommandResult set_new_tab_buttons(const Call& call) {
  const Args args(call);
  auto buttons = args.list("buttons");
  if (!buttons) return buttons.error();
  std::vector<Rect> rects;
  for (const Json& b : **buttons) {
    Rect r;
    for (auto [key, value] : {std::pair{"x", &r.x}, std::pair{"y", &r.y},
                              std::pair{"width", &r.width}, std::pair{"height", &r.height}}) {
      if (!b.is_object() || !b.contains(key) || !b.at(key).is_number()) {
        return make_error(args.invalid("buttons", std::string("expected a number for ") + key));
      }
      *value = b.at(key).get<double>();
    }
    rects.push_back(r);
  }
  auto window = caller_window(call);
  if (!window) return window.error();
  view_host(call.app).set_new_tab_buttons(*window, std::move(rects));
  return Json(nullptr);
}

CommandResult split_view(const Call& call) {
  auto requested = Args(call).text_or_none("tabId");
  if (!requested) return requested.error();
  auto window = caller_window(call);
  if (!window) return window.error();
  auto split = toggle_split_view(call.app, *window, *requested);
  if (!split) return split.error();
  return Json(*split);
}

}  // namespace

void register_browser_commands(CommandTable& table) {
  table.add("create_tab", RunMode::Task, create_tab);
  table.add("activate_tab", RunMode::Task, activate_tab);
  table.add("focus_tab", RunMode::Task, focus_tab);
  table.add("create_window", RunMode::Task,
            [](const Call& call) { return open_window_of_kind(call, WindowKind::Normal); });
  table.add("create_private_window", RunMode::Task,
            [](const Call& call) { return open_window_of_kind(call, WindowKind::Incognito); });
  table.add("window_info", RunMode::AtOnce, window_info);
  table.add("get_tabs", RunMode::AtOnce, get_tabs);
  table.add("get_open_tabs", RunMode::AtOnce, get_open_tabs);
  table.add("set_chrome_height", RunMode::AtOnce,
            [](const Call& call) { return set_measure(call, "height", Measure::ChromeHeight); });
  table.add("set_panel_width", RunMode::AtOnce,
            [](const Call& call) { return set_measure(call, "width", Measure::PanelWidth); });
  table.add("set_find_height", RunMode::AtOnce,
            [](const Call& call) { return set_measure(call, "height", Measure::FindHeight); });
  table.add("set_keyboard_focus", RunMode::AtOnce, set_keyboard_focus);
  table.add("set_new_tab_buttons", RunMode::AtOnce, set_new_tab_buttons);
  table.add("toggle_split_view", RunMode::AtOnce, split_view);
  register_tab_edit_commands(table);
  register_tab_transfer_commands(table);
  register_context_menu_commands(table);
}

}  // namespace tov::browser
