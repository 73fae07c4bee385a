#pragma once

// What a page may do on the user's behalf: open a new window or tab, or its print dialog, and
// hand an address to another program of the desktop (a mail or telephone address). Each press
// of a pointer button or a key the user makes in a page's view is one action; it lets that
// view's page open one window, tab or dialog and launch one other program, within a few seconds
// of it, and no more: a page that opens two hundred windows from one click gets one, a page
// that asks thirty times for the mail program starts it once, and a page whose print dialog the
// user dismissed gets no other until the user acts in it again. The presses are the toolkit's,
// which no page script can make. Keyed by the view's label; thread-safe.
//
// The page's scripts run before the engine activates what the user clicked, so a script's own
// window would spend the action first (a click listener that opens an advertisement before the
// link the user clicked). A new window is therefore claimed, and whoever asks with more right
// takes a claim over: a link or form the user's own press activated outranks one activated
// otherwise (a script's click(), a form sent from a field), which outranks a script's
// window.open. A claim is settled once the page has finished handling the action; the claim of a
// link or form the user's press activated is final at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tov::browser {

// Who asks the page's new window, lowest right first.
enum class Opener {
  Script,      // a script's window.open
  Activation,  // a link or form aimed at a new window, activated with no press of the user's
  UserPress,   // a link or form aimed at a new window that the user's button or key activated
};

class UserActions {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // A new window's claim on the user's action.
  using Claim = std::uint64_t;

  // How long after the user's action the page may still use it (a page's script may wait for
  // its own work, a request say, before it opens what the user asked for).
  static constexpr std::chrono::milliseconds kLasts{5000};

  explicit UserActions(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // The user pressed a button or a key in the view: a new action, not yet spent.
  void note_action(std::string_view view_label);

  // The view's page asks to open a dialog: true, and the action spent, when the user's latest
  // action in it is recent and neither spent nor claimed; false otherwise.
  bool take(std::string_view view_label);

  // The view's page asks to open a new window: a claim on the user's latest action when it is
  // recent, not spent, and not claimed by an opener of the same or more right (whose claim this
  // one then takes over); none otherwise.
  std::optional<Claim> claim(std::string_view view_label, Opener opener);

  // The claim's window opens: true, and the action spent, when the claim still holds (no opener
  // of more right took it over, no newer action of the user's replaced it).
  bool settle(std::string_view view_label, Claim claim);

  // Whether the claim would still settle.
  bool holds(std::string_view view_label, Claim claim);

  // The view's page asks to hand an address to another program: true, and the action's launch
  // spent, when the user's latest action in it is recent and launched nothing yet.
  bool take_launch(std::string_view view_label);

  // The view's page showed something the user then put away (a print dialog dismissed): the
  // action it came from is spent, also when nothing took it.
  void spend(std::string_view view_label);

  // Views with an action kept (spent or not), for the tests.
  std::size_t kept() const;

 private:
  enum class Window { Free, Claimed, Spent };
  struct Action {
    std::chrono::steady_clock::time_point at;
    Window window = Window::Free;
    Opener claimed_by = Opener::Script;
    Claim claim = 0;
    bool launched = false;
  };
  void drop_old(std::chrono::steady_clock::time_point now);
  Action* recent(std::string_view view_label);

  Clock m_clock;
  mutable std::mutex m_mutex;
  std::unordered_map<std::string, Action> m_actions;
  Claim m_last_claim = 0;
};

}  // namespace tov::browser
