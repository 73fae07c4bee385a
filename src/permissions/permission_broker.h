#pragma once

// The permission requests that pages wait on, grouped into the prompts the interface shows.
// A request enters from the web engine's request producer, which gives every engine request one
// id and a handler for its outcome; it leaves when it is answered, when its page goes away
// (denied), or with the process. The outcome goes back to the handler exactly once.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "permissions/permission_kind.h"
#include "permissions/site_origin.h"

namespace tov::permissions {

struct PendingPermissionRequest {
  std::string webview_label;         // the tab's content web view, whose label is the tab's id
  std::optional<SiteOrigin> origin;  // of the page that asked
  std::optional<SiteOrigin> top_level_origin;  // of the tab's top-level page, when known
  PermissionKind kind = PermissionKind::Unknown;
  std::uint64_t id = 0;  // shared by the records of one engine request
};

enum class RequestOutcome { Granted, Denied };
using OutcomeHandler = std::function<void(RequestOutcome)>;

// Label, U+0001, origin text, U+0001, top-level origin text (absent origins as empty texts).
std::string pending_request_key(const PendingPermissionRequest& request);

struct PermissionPrompt {
  std::uint64_t id = 0;
  std::string tab_id;
  std::string origin;
  std::string top_level_origin;  // empty when the request has none
  bool third_party = false;
  std::vector<PermissionKind> kinds;  // distinct, in request order
};

// {"id", "tabId", "origin", "topLevelOrigin", "thirdParty", "kinds", "phrases"} in this order.
Json permission_prompt_json(const PermissionPrompt& prompt);

// One prompt per distinct key in order of first occurrence; a group whose first request has no
// origin gives none.
std::vector<PermissionPrompt> group_permission_prompts(
    const std::vector<PendingPermissionRequest>& requests);

// What answering one id records: the origin of its group's first request and the kinds of the
// whole group, repeats included.
struct RequestGroup {
  std::string webview_label;
  std::optional<SiteOrigin> origin;
  std::vector<PermissionKind> kinds;
};

class PermissionBroker {
 public:
  // Appends one record per kind under a new id, distinct from every waiting request's, and
  // keeps the handler for the outcome. Answers the id.
  std::uint64_t add_request(std::string webview_label, std::optional<SiteOrigin> origin,
                            std::optional<SiteOrigin> top_level_origin,
                            const std::vector<PermissionKind>& kinds, OutcomeHandler on_outcome);

  std::vector<PermissionPrompt> prompts() const;
  // The group of the first waiting request with the id; none when no request has it.
  std::optional<RequestGroup> group_of(std::uint64_t id) const;
  // Takes out every request with the id and hands the outcome to its handler (outside the
  // lock). Answers how many records were taken out.
  std::size_t settle(std::uint64_t id, RequestOutcome outcome);
  // After a decision for the group's site and kinds was recorded: takes out the requests with
  // the id as `settle` does, and with them every other engine request of the same tab and site
  // that asks for nothing but those kinds (the decision answers it as well). Answers how many
  // records were taken out.
  std::size_t settle_decided(std::uint64_t id, const RequestGroup& decided, RequestOutcome outcome);
  // Takes out every request of the web view, each denied. Answers how many were taken out.
  std::size_t drop_view(std::string_view webview_label);
  std::size_t pending_count() const;

 private:
  // Takes out the matching records under the lock; the handlers of ids with no record left
  // come out with them.
  template <typename Match>
  std::pair<std::size_t, std::vector<OutcomeHandler>> take(Match&& match);
  template <typename Match>
  std::pair<std::size_t, std::vector<OutcomeHandler>> take_locked(Match&& match);  // m_mutex held

  mutable std::mutex m_mutex;
  std::vector<PendingPermissionRequest> m_requests;  // arrival order
  std::map<std::uint64_t, OutcomeHandler> m_handlers;
  std::uint64_t m_counter = 0;
};

}  // namespace tov::permissions
