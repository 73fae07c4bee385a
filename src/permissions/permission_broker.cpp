/*
 * Holds waiting requests as one flat list of records in arrival order, one per kind, next to a map
 * from request id to outcome handler. Adding fills both; groups are not stored but worked out from
 * the list by key when prompts or a group are asked for. Removals go through `take_locked`, which
 * moves a handler out with the last record of its id, so it can't be called twice. One mutex
 * guards list, map and counter, and handlers run only after it is released, so they may call back
 * into the broker.
 */
#include "permissions/permission_broker.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tov::permissions {

namespace {

std::string optional_origin_text(const std::optional<SiteOrigin>& origin) {
  return origin ? origin_text(*origin) : std::string();
}

}  // namespace

// The separators keep neighbouring fields apart: without them, label "t1" with origin "x" and
// label "t" with origin "1x" would make the same key.
std::string pending_request_key(const PendingPermissionRequest& request) {
  std::string key = request.webview_label;
  key += '\x01';
  key += optional_origin_text(request.origin);
  key += '\x01';
  key += optional_origin_text(request.top_level_origin);
  return key;
}

// `kinds` and `phrases` are filled in step, so the same index in both means the same kind.
Json permission_prompt_json(const PermissionPrompt& prompt) {
  Json kinds = Json::array();
  Json phrases = Json::array();
  for (PermissionKind kind : prompt.kinds) {
    kinds.push_back(kind_name(kind));
    phrases.push_back(kind_phrase(kind));
  }
  Json json = Json::object();
  json["id"] = prompt.id;
  json["tabId"] = prompt.tab_id;
  json["origin"] = prompt.origin;
  json["topLevelOrigin"] = prompt.top_level_origin;
  json["thirdParty"] = prompt.third_party;
  json["kinds"] = std::move(kinds);
  json["phrases"] = std::move(phrases);
  return json;
}

std::vector<PermissionPrompt> group_permission_prompts(
    const std::vector<PendingPermissionRequest>& requests) {
  std::vector<std::string> keys;
  keys.reserve(requests.size());
  for (const auto& request : requests) keys.push_back(pending_request_key(request));

  std::vector<PermissionPrompt> prompts;
  std::set<std::string> seen;
  for (std::size_t first = 0; first < requests.size(); ++first) {
    // The first request of a key gathers its whole group below, so later ones are passed over.
    // Requests 1 for X, 2 for Y and 3 for X under one key make one prompt with id 1 and kinds X,
    // Y.
    if (!seen.insert(keys[first]).second) continue;
    const auto& head = requests[first];
    if (!head.origin) continue;
    PermissionPrompt prompt;
    prompt.id = head.id;
    prompt.tab_id = head.webview_label;
    prompt.origin = origin_text(*head.origin);
    prompt.top_level_origin = optional_origin_text(head.top_level_origin);
    // An unknown top-level origin counts as first party, as there is nothing to compare with.
    prompt.third_party =
        !prompt.top_level_origin.empty() && prompt.top_level_origin != prompt.origin;
    for (std::size_t i = first; i < requests.size(); ++i) {
      if (keys[i] != keys[first]) continue;
      if (std::find(prompt.kinds.begin(), prompt.kinds.end(), requests[i].kind) ==
          prompt.kinds.end()) {
        prompt.kinds.push_back(requests[i].kind);
      }
    }
    prompts.push_back(std::move(prompt));
  }
  return prompts;
}

std::uint64_t PermissionBroker::add_request(std::string webview_label,
                                            std::optional<SiteOrigin> origin,
                                            std::optional<SiteOrigin> top_level_origin,
                                            const std::vector<PermissionKind>& kinds,
                                            OutcomeHandler on_outcome) {
  std::lock_guard lock(m_mutex);
  const std::uint64_t id = ++m_counter;
  for (PermissionKind kind : kinds) {
    m_requests.push_back({webview_label, origin, top_level_origin, kind, id});
  }
  // With no kinds there is no record that could bring the handler out again, so it is neither kept
  // nor called.
  if (on_outcome && !kinds.empty()) m_handlers.emplace(id, std::move(on_outcome));
  return id;
}

std::vector<PermissionPrompt> PermissionBroker::prompts() const {
  std::lock_guard lock(m_mutex);
  return group_permission_prompts(m_requests);
}

std::optional<RequestGroup> PermissionBroker::group_of(std::uint64_t id) const {
  std::lock_guard lock(m_mutex);
  auto found = std::find_if(m_requests.begin(), m_requests.end(),
                            [id](const auto& request) { return request.id == id; });
  if (found == m_requests.end()) return std::nullopt;
  const std::string key = pending_request_key(*found);
  RequestGroup group;
  bool first = true;
  for (const auto& request : m_requests) {
    if (pending_request_key(request) != key) continue;
    if (first) {
      group.webview_label = request.webview_label;
      group.origin = request.origin;
    }
    first = false;
    group.kinds.push_back(request.kind);
  }
  return group;
}

template <typename Match>
std::pair<std::size_t, std::vector<OutcomeHandler>> PermissionBroker::take(Match&& match) {
  std::lock_guard lock(m_mutex);
  return take_locked(match);
}

// Split from `take` for a caller that already holds the mutex, which one thread can't lock twice.
template <typename Match>
std::pair<std::size_t, std::vector<OutcomeHandler>> PermissionBroker::take_locked(Match&& match) {
  std::set<std::uint64_t> ids;
  // Stable, because the order of the kept records decides the order of the prompts and which id
  // each one shows.
  const auto kept = std::stable_partition(m_requests.begin(), m_requests.end(),
                                          [&](const auto& request) { return !match(request); });
  for (auto it = kept; it != m_requests.end(); ++it) ids.insert(it->id);
  const auto count = static_cast<std::size_t>(m_requests.end() - kept);
  m_requests.erase(kept, m_requests.end());

  std::vector<OutcomeHandler> handlers;
  for (std::uint64_t id : ids) {
    const bool still_waiting = std::any_of(m_requests.begin(), m_requests.end(),
                                           [id](const auto& request) { return request.id == id; });
    if (still_waiting) continue;
    if (auto handler = m_handlers.find(id); handler != m_handlers.end()) {
      handlers.push_back(std::move(handler->second));
      m_handlers.erase(handler);
    }
  }
  return {count, std::move(handlers)};
}

// Answers a number of records, not of requests: a request for two kinds counts as 2, and 0 means
// the id was not waiting.
std::size_t PermissionBroker::settle(std::uint64_t id, RequestOutcome outcome) {
  auto [count, handlers] = take([id](const auto& request) { return request.id == id; });
  for (auto& handler : handlers) handler(outcome);
  return count;
}

std::size_t PermissionBroker::settle_decided(std::uint64_t id, const RequestGroup& decided,
                                             RequestOutcome outcome) {
  // An engine request is answered whole: one that also asks for a kind still undecided waits
  // on, for all its kinds.
  const auto covered = [&](const PendingPermissionRequest& request) {
    return request.webview_label == decided.webview_label && request.origin == decided.origin &&
           std::find(decided.kinds.begin(), decided.kinds.end(), request.kind) !=
               decided.kinds.end();
  };
  std::pair<std::size_t, std::vector<OutcomeHandler>> taken;
  {
    std::lock_guard lock(m_mutex);
    std::set<std::uint64_t> answered{id};
    std::set<std::uint64_t> partly;
    for (const auto& request : m_requests) {
      if (covered(request))
        answered.insert(request.id);
      else
        partly.insert(request.id);
    }
    // An id with any record outside the decision is taken off again, except the answered id
    // itself. Say 5 is answered for X, 6 asks for X, and 7, from the same site under another
    // top-level page, asks for X and Y: `answered` grows from {5} to {5, 6, 7}, then loses 7, and
    // the count is 2.
    for (std::uint64_t other : partly) {
      if (other != id) answered.erase(other);
    }
    // Still under the lock of the scan above, so no record can arrive or leave between choosing
    // and taking.
    taken = take_locked([&answered](const auto& request) { return answered.contains(request.id); });
  }
  auto& [count, handlers] = taken;
  for (auto& handler : handlers) handler(outcome);
  return count;
}

std::size_t PermissionBroker::drop_view(std::string_view webview_label) {
  auto [count, handlers] =
      take([webview_label](const auto& request) { return request.webview_label == webview_label; });
  for (auto& handler : handlers) handler(RequestOutcome::Denied);
  return count;
}

std::size_t PermissionBroker::pending_count() const {
  std::lock_guard lock(m_mutex);
  return m_requests.size();
}

}  // namespace tov::permissions
