/*
 * Turns calls from the interface into reads and changes of site decisions. Handlers with arguments
 * check them first and return the argument's error before they touch a store; an origin argument
 * that can't be parsed is no error but gives an empty list. Handlers that change decisions
 * directly keep one order: write to the caller's store, emit the change event, then, where they
 * answer with records, read these back from the same store. The handlers are local to this file
 * and are reached only through the table that `register_permission_commands` fills.
 */
#include "permission_engine/permission_commands.h"

#include <optional>
#include <string>
#include <variant>

#include "browser/model/browser_state.h"
#include "core/args.h"
#include "permission_engine/permission_choice.h"
#include "permission_engine/permission_requests.h"
#include "permissions/permission_stores.h"

namespace tov::permissions {

namespace {

SiteDecisions& store_of(const Call& call) {
  return permission_store_for(call.app, call.caller.window_label);
}

// The event carries no payload, so a listener can't tell which site or store changed and has to
// read its records again.
void tell_windows(const Call& call) {
  call.app.emit(kPermissionChanged, nullptr);
}

CommandResult records_answer(const Call& call, const SiteOrigin& origin) {
  return permission_records_json(site_permission_records(store_of(call), origin));
}

CommandResult permission_prompts(const Call& call) {
  return window_permission_prompts(call.app, call.caller.window_label);
}

// Success answers null; an id that was settled or dropped in the meantime comes back as the error
// of `answer_permission_request`.
CommandResult answer_permission(const Call& call) {
  Args args(call);
  auto id = args.u64("id");
  if (!id) return id.error();
  auto answer = args.text("answer");
  if (!answer) return answer.error();
  auto answered = answer_permission_request(call.app, call.caller.window_label, *id, *answer);
  if (!answered) return answered.error();
  return Json(nullptr);
}

CommandResult site_permissions(const Call& call) {
  auto text = Args(call).text("origin");
  if (!text) return text.error();
  auto origin = parse_origin(*text);
  if (!origin) return Json::array();
  return records_answer(call, *origin);
}

// The address of the tab's page when it shows a web page; none for any other target or tab.
std::optional<std::string> tab_web_address(browser::BrowserState& state, std::string_view tab_id) {
  // The window is found first and its record looked up afterwards, so the tab may have closed or
  // moved in between; hence the checks on both record and tab inside the callback.
  auto window = browser::window_of_tab(state, tab_id);
  if (!window) return std::nullopt;
  return state.windows.with(
      [&](std::vector<browser::BrowserWindow>& windows) -> std::optional<std::string> {
        browser::BrowserWindow* record = browser::find_window(windows, *window);
        browser::Tab* tab = record ? browser::find_tab(record->tabs, tab_id) : nullptr;
        if (!tab) return std::nullopt;
        const auto* web = std::get_if<browser::WebTarget>(&tab->target);
        if (!web) return std::nullopt;
        return web->url;
      });
}

CommandResult tab_site_permissions(const Call& call) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  std::optional<SiteOrigin> origin;
  if (auto address = tab_web_address(call.app.state<browser::BrowserState>(), *tab_id)) {
    origin = parse_origin(*address);
  }
  Json answer = Json::object();
  // A null origin marks a tab without a usable site: an unknown tab, a target that is no web page,
  // or an address that can't be parsed.
  if (!origin) {
    answer["origin"] = nullptr;
    answer["records"] = Json::array();
    return answer;
  }
  answer["origin"] = origin_text(*origin);
  answer["records"] = permission_records_json(site_permission_records(store_of(call), *origin));
  return answer;
}

// Only the exact words "allow" and "block" record; any other text returns the kind to its
// default.
PermissionState state_from_argument(std::string_view text) {
  if (text == "allow") return PermissionState::Allow;
  if (text == "block") return PermissionState::Block;
  return PermissionState::Ask;
}

CommandResult change_decision(const Call& call, const std::string& origin_arg,
                              const std::string& kind_arg, PermissionState state) {
  // Origin and kind are both resolved before the write, so an unknown name leaves the store alone
  // and emits nothing.
  auto origin = parse_origin(origin_arg);
  if (!origin) return Json::array();
  auto kind = kind_from_name(kind_arg);
  if (!kind) return Json::array();
  set_site_decision(store_of(call), *origin, *kind, state);
  tell_windows(call);
  return records_answer(call, *origin);
}

// All three arguments must be readable, but the state may be any text: "Block" with a capital ends
// as Ask and so resets the kind instead of blocking it.
CommandResult set_site_permission(const Call& call) {
  Args args(call);
  auto origin = args.text("origin");
  if (!origin) return origin.error();
  auto kind = args.text("kind");
  if (!kind) return kind.error();
  auto state = args.text("state");
  if (!state) return state.error();
  return change_decision(call, *origin, *kind, state_from_argument(*state));
}

CommandResult reset_site_permission(const Call& call) {
  Args args(call);
  auto origin = args.text("origin");
  if (!origin) return origin.error();
  auto kind = args.text("kind");
  if (!kind) return kind.error();
  return change_decision(call, *origin, *kind, PermissionState::Ask);
}

CommandResult reset_site_permissions(const Call& call) {
  auto text = Args(call).text("origin");
  if (!text) return text.error();
  auto origin = parse_origin(*text);
  if (!origin) return Json::array();
  forget_site(store_of(call), *origin);
  tell_windows(call);
  return records_answer(call, *origin);
}

// The event goes out even when nothing was cleared. The number answered covers the caller's store
// alone: called from a private window, this leaves the persisted decisions in place.
CommandResult reset_all_site_permissions(const Call& call) {
  const std::size_t cleared = clear_site_decisions(store_of(call));
  tell_windows(call);
  return Json(cleared);
}

// Reads the caller's store alone, so a private window isn't shown the persisted sites.
CommandResult permission_sites(const Call& call) {
  Json list = Json::array();
  for (auto& origin : list_permission_sites(store_of(call))) list.push_back(std::move(origin));
  return list;
}

}  // namespace

void register_permission_commands(CommandTable& table) {
  table.add("permission_prompts", RunMode::AtOnce, permission_prompts);
  table.add("answer_permission", RunMode::Task, answer_permission);
  table.add("site_permissions", RunMode::AtOnce, site_permissions);
  table.add("tab_site_permissions", RunMode::AtOnce, tab_site_permissions);
  table.add("set_site_permission", RunMode::Task, set_site_permission);
  table.add("reset_site_permission", RunMode::Task, reset_site_permission);
  table.add("reset_site_permissions", RunMode::Task, reset_site_permissions);
  table.add("reset_all_site_permissions", RunMode::AtOnce, reset_all_site_permissions);
  table.add("permission_sites", RunMode::AtOnce, permission_sites);
}

}  // namespace tov::permissions
