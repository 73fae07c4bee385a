/*
 * Carries an engine request from the page to its outcome. A submitted request is first held
 * against the store of its tab's window and answered at once where that settles it; otherwise it
 * waits in the broker and the window is told, which can then list its prompts and answer one by
 * id. An answer may record a decision, which later requests find as standing. Requests of a web
 * view that goes away leave through `drop_pending_requests`, which the hooks installed here start
 * as a task.
 */
#include "permission_engine/permission_requests.h"

#include "browser/model/browser_state.h"
#include "browser/tabs/permission_hooks.h"
#include "permission_engine/permission_choice.h"
#include "permissions/permission_stores.h"

namespace tov::permissions {

namespace {

// One blocked kind denies the whole request, wherever it stands in the list: Ask then Block gives
// Denied, Allow then Ask gives none. An empty list would come out as Granted, so the caller must
// rule it out first.
std::optional<RequestOutcome> standing_outcome(const SiteDecisions& store, const SiteOrigin& origin,
                                               const std::vector<PermissionKind>& kinds) {
  bool all_allowed = true;
  for (PermissionKind kind : kinds) {
    const PermissionState state =
        recorded_decision(store, origin, kind).value_or(default_state(kind));
    if (state == PermissionState::Block) return RequestOutcome::Denied;
    if (state != PermissionState::Allow) all_allowed = false;
  }
  if (all_allowed) return RequestOutcome::Granted;
  return std::nullopt;
}

void deliver(const OutcomeHandler& handler, RequestOutcome outcome) {
  if (handler) handler(outcome);
}

}  // namespace

void submit_engine_request(App& app, EngineRequest request) {
  auto window = browser::window_of_tab(app.state<browser::BrowserState>(), request.view_label);
  auto page = parse_origin(request.page_address);
  // A requesting address that is given but can't be parsed leaves no origin and ends in denial; it
  // doesn't fall back to the page's site.
  auto origin = request.requesting_address ? parse_origin(*request.requesting_address) : page;
  const SiteDecisions* found = window ? find_permission_store(app, *window) : nullptr;
  auto broker = app.try_state<PermissionBroker>();
  if (!found || !broker || !origin || request.kinds.empty()) {
    deliver(request.on_outcome, RequestOutcome::Denied);
    return;
  }
  const SiteDecisions& store = *found;
  if (auto outcome = standing_outcome(store, *origin, request.kinds)) {
    deliver(request.on_outcome, *outcome);
    return;
  }
  // Only the kinds still undecided are asked for; the decided ones are allowed already.
  std::vector<PermissionKind> asked;
  for (PermissionKind kind : request.kinds) {
    if (recorded_decision(store, *origin, kind).value_or(default_state(kind)) !=
        PermissionState::Allow) {
      asked.push_back(kind);
    }
  }
  broker->add_request(request.view_label, std::move(origin), std::move(page), asked,
                      std::move(request.on_outcome));
  // Sent after the request is in the broker, so a window that lists its prompts on this event can
  // find it.
  app.emit_to(*window, kPermissionRequested, nullptr);
}

std::optional<PermissionState> site_permission_state(App& app, std::string_view view_label,
                                                     std::string_view address,
                                                     PermissionKind kind) {
  auto window = browser::window_of_tab(app.state<browser::BrowserState>(), view_label);
  auto origin = parse_origin(address);
  const SiteDecisions* store = window ? find_permission_store(app, *window) : nullptr;
  if (!store || !origin) return std::nullopt;
  return recorded_decision(*store, *origin, kind).value_or(default_state(kind));
}

Json window_permission_prompts(App& app, std::string_view window_label) {
  // A copy taken under the broker's mutex, which is free again before the browser state is asked.
  // Filtering after grouping can't split a prompt between windows, because each prompt holds the
  // requests of one tab.
  const auto prompts = app.state<PermissionBroker>().prompts();
  auto& state = app.state<browser::BrowserState>();
  Json list = Json::array();
  for (const auto& prompt : prompts) {
    // A request of a tab that has gone or is in another window stays, unseen here.
    auto window = browser::window_of_tab(state, prompt.tab_id);
    if (window && *window == window_label) list.push_back(permission_prompt_json(prompt));
  }
  return list;
}

Status answer_permission_request(App& app, std::string_view window_label, std::uint64_t id,
                                 std::string_view answer) {
  const bool grants = answer == "allow_once" || answer == "allow";
  const bool records = answer != "allow_once";
  SiteDecisions& store = permission_store_for(app, window_label);
  auto& broker = app.state<PermissionBroker>();

  auto group = broker.group_of(id);
  if (!group) return make_error(std::string(kNoLongerWaiting));
  const RequestOutcome outcome = grants ? RequestOutcome::Granted : RequestOutcome::Denied;
  std::size_t settled = 0;
  if (records && group->origin) {
    const PermissionState state = grants ? PermissionState::Allow : PermissionState::Block;
    // Recorded before anything is settled, so a page that asks again as soon as its handler runs
    // finds the decision already standing.
    for (PermissionKind kind : group->kinds) set_site_decision(store, *group->origin, kind, state);
    // The decision now stands for the site: the tab's other requests for those kinds (a page
    // that asked again and again) have their answer too. Nothing is recorded for `unknown`.
    RequestGroup decided = std::move(*group);
    std::erase(decided.kinds, PermissionKind::Unknown);
    settled = broker.settle_decided(id, decided, outcome);
  } else {
    // Reached for "allow_once", or when there is no origin to record under: only this id goes and
    // others of its group wait on. If ids 3 and 4 share a prompt, the next listing shows it with
    // id 4.
    settled = broker.settle(id, outcome);
  }
  // The request may have been taken out since `group_of`, as each broker call locks on its own.
  if (settled == 0) return make_error(std::string(kNoLongerWaiting));
  app.emit(kPermissionChanged, nullptr);
  return ok_status();
}

void drop_pending_requests(App& app, std::string_view view_label) {
  auto broker = app.try_state<PermissionBroker>();
  if (broker && broker->drop_view(view_label) > 0) app.emit(kPermissionChanged, nullptr);
}

void spawn_drop_pending_requests(App& app, std::string view_label) {
  // The task owns its copy of the label, while `app` is held by reference and must outlive the
  // task.
  app.spawn_task([&app, label = std::move(view_label)] { drop_pending_requests(app, label); });
}

void install_permission_hooks(App& app) {
  app.manage(std::make_shared<browser::PagePermissionHooks>(
      browser::PagePermissionHooks{[](App& app, std::string_view view_label) {
        spawn_drop_pending_requests(app, std::string(view_label));
      }}));
}

}  // namespace tov::permissions
