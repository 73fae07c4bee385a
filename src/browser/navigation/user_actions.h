#pragma once

// What a page may do on the user's behalf: open a new window or tab, or its print dialog. Each
// press of a pointer button or a key the user makes in a page's view is one action; it lets that
// view's page do one such thing, within a few seconds of it, and no more: a page that opens two
// hundred windows from one click gets one, and a page whose print dialog the user dismissed gets
// no other until the user acts in it again. The presses are the toolkit's, which no page script
// can make. Keyed by the view's label; thread-safe.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tov::browser {

class UserActions {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // How long after the user's action the page may still use it (a page's script may wait for
  // its own work, a request say, before it opens what the user asked for).
  static constexpr std::chrono::milliseconds kLasts{5000};

  explicit UserActions(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // The user pressed a button or a key in the view: a new action, not yet spent.
  void note_action(std::string_view view_label);

  // The view's page asks to open a window, a tab or a dialog: true, and the action spent, when
  // the user's latest action in it is recent and unspent; false otherwise.
  bool take(std::string_view view_label);

  // The view's page showed something the user then put away (a print dialog dismissed): the
  // action it came from is spent, also when nothing took it.
  void spend(std::string_view view_label);

  // Views with an action kept (spent or not), for the tests.
  std::size_t kept() const;

 private:
  struct Action {
    std::chrono::steady_clock::time_point at;
    bool spent = false;
  };
  void drop_old(std::chrono::steady_clock::time_point now);

  Clock m_clock;
  mutable std::mutex m_mutex;
  std::unordered_map<std::string, Action> m_actions;
};

}  // namespace tov::browser
