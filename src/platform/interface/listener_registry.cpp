/*
 * Keeps each view's window label and listeners in one map, behind a mutex that every registry
 * method holds while it reads or writes. Adding and removing shape the map; targets and
 * window_listens walk it view by view, comparing event names exactly. An entry appears with a
 * view's first listener and goes with its last.
 */
#include "platform/interface/listener_registry.h"

namespace tov::platform {

std::optional<ListenScope> parse_listen_scope(std::string_view word) {
  if (word == "window") return ListenScope::Window;
  if (word == "any") return ListenScope::Any;
  return std::nullopt;
}

void ListenerRegistry::add(std::string_view view_label, std::string_view window_label,
                           std::uint64_t id, std::string_view event, ListenScope scope) {
  std::function<void(std::string_view, std::string_view)> hook;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_views.find(view_label);
    if (it == m_views.end()) it = m_views.emplace(std::string(view_label), View{}).first;
    // The label belongs to the view, so the latest add decides the window for the view's earlier
    // listeners too.
    it->second.window_label = std::string(window_label);
    it->second.listeners[id] = Listener{std::string(event), scope};
    // Copied under the lock but run after its release: the mutex is not recursive, so a hook
    // calling back into the registry would otherwise deadlock.
    hook = m_on_added;
  }
  if (hook) hook(window_label, event);
}

void ListenerRegistry::on_added(
    std::function<void(std::string_view window_label, std::string_view event)> hook) {
  std::lock_guard lock(m_mutex);
  m_on_added = std::move(hook);
}

bool ListenerRegistry::remove(std::string_view view_label, std::uint64_t id) {
  std::lock_guard lock(m_mutex);
  auto it = m_views.find(view_label);
  if (it == m_views.end()) return false;
  bool removed = it->second.listeners.erase(id) > 0;
  // A view left without listeners is dropped, its window label with it; the next add brings the
  // label again.
  if (it->second.listeners.empty()) m_views.erase(it);
  return removed;
}

void ListenerRegistry::remove_view(std::string_view view_label) {
  std::lock_guard lock(m_mutex);
  if (auto it = m_views.find(view_label); it != m_views.end()) m_views.erase(it);
}

std::vector<DeliveryTarget> ListenerRegistry::targets(Reach reach, std::string_view window_label,
                                                      std::string_view event) const {
  std::lock_guard lock(m_mutex);
  std::vector<DeliveryTarget> out;
  for (const auto& [label, view] : m_views) {
    bool own_window = view.window_label == window_label;
    DeliveryTarget target{label, {}};
    for (const auto& [id, listener] : view.listeners) {
      if (listener.event != event) continue;
      bool reached = false;
      switch (reach) {
        case Reach::Everyone:
          reached = true;
          break;
        case Reach::WindowAndAny:
          // With label "a", a view of window "b" is reached through its Any listeners but not its
          // Window ones.
          reached = listener.scope == ListenScope::Any || own_window;
          break;
        case Reach::WindowOnly:
          reached = listener.scope == ListenScope::Window && own_window;
          break;
      }
      if (reached) target.ids.push_back(id);
    }
    // Views with no match are left out, so no target carries an empty id list.
    if (!target.ids.empty()) out.push_back(std::move(target));
  }
  return out;
}

bool ListenerRegistry::window_listens(std::string_view window_label, std::string_view event) const {
  std::lock_guard lock(m_mutex);
  for (const auto& [label, view] : m_views) {
    if (view.window_label != window_label) continue;
    for (const auto& [id, listener] : view.listeners)
      if (listener.event == event) return true;
  }
  return false;
}

}  // namespace tov::platform
