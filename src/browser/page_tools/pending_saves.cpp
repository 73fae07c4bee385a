/*
 * Groups save requests by window: the first join starts a save, later ones queue their replies
 * behind it, and finish answers the whole group with one result.
 */
#include "browser/page_tools/pending_saves.h"

#include <utility>

namespace tov::browser {

PendingSaves::Joined PendingSaves::join(std::string_view window_label, Reply reply) {
  std::lock_guard lock(m_mutex);
  auto it = m_waiting.find(window_label);
  if (it != m_waiting.end()) {
    it->second.push_back(std::move(reply));
    return Joined::Waiting;
  }
  m_waiting.emplace(std::string(window_label), std::vector<Reply>{std::move(reply)});
  return Joined::Started;
}

void PendingSaves::finish(std::string_view window_label, const CommandResult& answer) {
  std::vector<Reply> replies;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_waiting.find(window_label);
    if (it == m_waiting.end()) return;
    // Taken and erased under one lock, so a later join starts afresh and a repeated finish answers
    // nobody.
    replies = std::move(it->second);
    m_waiting.erase(it);
  }
  // Answered outside the lock: a reply may start another save in the same window.
  for (const Reply& reply : replies) reply(answer);
}

}  // namespace tov::browser
