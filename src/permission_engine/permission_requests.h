#pragma once

// Pending requests between the web engine and the interface: the engine's requests enter here,
// the interface lists them as prompts and answers them, and a page that goes away takes its
// requests with it (denied).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/app.h"
#include "permissions/permission_broker.h"

namespace tov::permissions {

// One permission request of a tab's page, as the engine side hands it over.
struct EngineRequest {
  std::string view_label;    // the tab's content web view
  std::string page_address;  // the address of the tab's top-level page
  // The address of the embedded site that asks, when the engine tells one apart from the page.
  std::optional<std::string> requesting_address;
  std::vector<PermissionKind> kinds;
  OutcomeHandler on_outcome;  // called once, from any thread
};

// A request whose site has a standing decision for every kind it asks for is answered at once:
// denied when one of them is blocked, granted when all are allowed. A request of a page without
// a site (or of no tab) is denied. Any other waits in the broker and the window is told with
// `permission-requested`.
void submit_engine_request(App& app, EngineRequest request);

// What the store of the tab's window holds for a kind on the site of an address: the recorded
// decision, else the kind's default. None when the tab or the site is unknown. The engine asks
// this for a page's own questions about its permissions.
std::optional<PermissionState> site_permission_state(App& app, std::string_view view_label,
                                                     std::string_view address, PermissionKind kind);

// The prompts of the calling window's tabs, as the JSON list the interface reads.
Json window_permission_prompts(App& app, std::string_view window_label);

// "allow_once" grants, "allow" grants and records allow, anything else denies and records
// block, for every kind of the answered request's group, in the window's store. A recorded
// decision also answers the tab's other waiting requests of that site for those kinds.
Status answer_permission_request(App& app, std::string_view window_label, std::uint64_t id,
                                 std::string_view answer);

// Takes out the requests of a web view, denied; tells the windows when there were any.
void drop_pending_requests(App& app, std::string_view view_label);
// The same as a task, not awaited.
void spawn_drop_pending_requests(App& app, std::string view_label);

// Lets the browser's tab closes and moves drop their requests (managed hooks); a new page's
// commit drops them from the engine side.
void install_permission_hooks(App& app);

inline constexpr std::string_view kNoLongerWaiting = "that request is no longer waiting";

}  // namespace tov::permissions
