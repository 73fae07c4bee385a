#pragma once

// Which interface views listen for which events, in which scope. Toolkit-free and
// thread-safe: the bridge adds and removes listeners on the main thread, `App::window_listens`
// asks from any thread.
//
// Delivery rules:
//   emit(event)           every listener of the event, both scopes, in every view;
//   emit_to(label, event) window-scope listeners in the views of window `label`, and
//                         any-scope listeners in every view;
//   window-only           window-scope listeners in the views of window `label` (the window's
//                         own notifications, such as its focus change).

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::platform {

enum class ListenScope { Window, Any };

std::optional<ListenScope> parse_listen_scope(std::string_view word);

// One view's listener ids that an event reaches.
struct DeliveryTarget {
  std::string view_label;
  std::vector<std::uint64_t> ids;
};

enum class Reach { Everyone, WindowAndAny, WindowOnly };

class ListenerRegistry {
 public:
  // Replaces a listener with the same id in the same view.
  void add(std::string_view view_label, std::string_view window_label, std::uint64_t id,
           std::string_view event, ListenScope scope);
  bool remove(std::string_view view_label, std::uint64_t id);
  void remove_view(std::string_view view_label);

  // For Everyone the window label is ignored.
  std::vector<DeliveryTarget> targets(Reach reach, std::string_view window_label,
                                      std::string_view event) const;

  // Whether a view of the window listens for the event, in either scope.
  bool window_listens(std::string_view window_label, std::string_view event) const;

  // Runs after each listener added, with its window and event, outside the lock.
  void on_added(std::function<void(std::string_view window_label, std::string_view event)> hook);

 private:
  struct Listener {
    std::string event;
    ListenScope scope;
  };
  struct View {
    std::string window_label;
    std::map<std::uint64_t, Listener> listeners;
  };
  mutable std::mutex m_mutex;
  std::function<void(std::string_view, std::string_view)> m_on_added;
  std::map<std::string, View, std::less<>> m_views;
};

}  // namespace tov::platform
