#pragma once

// Keys typed right after a shortcut that opens a field of the chrome belong to that field, but
// the field may not exist yet: a new tab's or a new window's address field takes the keys only
// once the interface has drawn it. Until then the keys are held here, in the order typed, and
// handed on when that window's interface says a field of its chrome has the caret, or that it
// gave the keyboard back. They follow their window: a shortcut that opens a field in another
// window meanwhile holds what is typed from then on for that window's field, and the keys held
// so far still go to their own. Toolkit-free; the platform keeps one for the whole program, on
// the main thread.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/keys/shortcut_keys.h"
#include "browser/model/browser_state.h"

namespace tov::browser {

// Where the keys typed after the shortcut `intent` in the window `window_label` belong; none
// when the window's chrome opens no field for it (a window that is no browser window, or a
// new tab in a popup window).
std::optional<FieldOpening> keys_after_shortcut(BrowserState& state, std::string_view window_label,
                                                std::string_view intent);

// What ended a hold: a field took the keys (or the keyboard went back to the page), the
// interface said no field comes, or the time limit ran out.
enum class HoldEnd { FieldTookKeys, NoField, TimeLimit };

template <typename Key>
class HeldKeys {
 public:
  // A shortcut pressed in `window` opens a field: the keys typed in that window from now on
  // are held for it, and for a new window also those typed in a window that is not among
  // `open_windows` (the browser windows there were when it was pressed): the new one. Keys
  // typed in another window are that window's. Answers the hold's number, which a time limit
  // names.
  //
  // Held keys follow their window: a hold still running for another window holds no further
  // keys, but keeps those it has for its own field, which still takes them when it says so (or
  // the hold's time limit ends it). A hold kept so for this same window goes on in the new one.
  std::uint64_t hold(std::string window, FieldOpening opening,
                     std::vector<std::string> open_windows = {}) {
    std::vector<Key> keys;
    if (m_hold && m_hold->window == window) {
      keys = std::move(m_hold->keys);
    } else if (m_hold) {
      m_kept.push_back(std::move(*m_hold));
    }
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
      if (it->window != window) continue;
      it->keys.insert(it->keys.end(), std::make_move_iterator(keys.begin()),
                      std::make_move_iterator(keys.end()));
      keys = std::move(it->keys);
      m_kept.erase(it);
      break;
    }
    m_hold = Hold{std::move(window), opening, std::move(open_windows), std::move(keys), ++m_number};
    m_last_end.reset();
    return m_number;
  }

  // Whether keys typed now are held (for the latest hold's field).
  bool holding() const { return m_hold.has_value(); }

  // Whether a key typed in `window` is held.
  bool keeps_keys_of(std::string_view window) const {
    return m_hold && keeps_keys_of(*m_hold, window);
  }

  // The interface of `window` says the action opens no field after all (the window or the tab
  // could not be made, the field could not take the caret): the hold for that window or for the
  // new window it is ends at once, and its keys go where the keyboard is.
  std::optional<std::vector<Key>> end_without_field(std::string_view window) {
    return end_first([&](const Hold& hold) { return keeps_keys_of(hold, window); },
                     HoldEnd::NoField);
  }

  // Held by the latest hold, in the order typed.
  void keep(Key key) {
    if (m_hold) m_hold->keys.push_back(std::move(key));
  }

  // The interface of `window` gave a field the keyboard, or gave the keyboard back: when keys
  // are held for that window, that hold ends and its keys come back in the order typed. A new
  // window's field takes the keys of a new-window shortcut pressed in another window.
  std::optional<std::vector<Key>> end_for(std::string_view window) {
    return end_first([&](const Hold& hold) { return holds_for(hold, window); },
                     HoldEnd::FieldTookKeys);
  }

  // Whether the keys are held for a field of `window`.
  bool holds_for(std::string_view window) const {
    if (m_hold && holds_for(*m_hold, window)) return true;
    return std::any_of(m_kept.begin(), m_kept.end(),
                       [&](const Hold& hold) { return holds_for(hold, window); });
  }

  // The hold numbered `number` ran out of time: when it still runs, it ends, and its keys go
  // wherever the keyboard is.
  std::optional<std::vector<Key>> end_if(std::uint64_t number) {
    return end_first([&](const Hold& hold) { return hold.number == number; }, HoldEnd::TimeLimit);
  }

  // Hands the keys of an ended hold on, in order, each to `deliver`. When one of them is a
  // shortcut that opens a field again (`deliver` starts a hold), the keys after it are held
  // for that field in turn.
  // A hold that ran before (another window's) takes none of them.
  template <typename Deliver>
  void deliver_in_order(std::vector<Key> keys, Deliver&& deliver) {
    const std::uint64_t before = m_number;
    for (auto& key : keys) {
      if (m_hold && m_hold->number > before) {
        keep(std::move(key));
      } else {
        deliver(std::move(key));
      }
    }
  }

  // What ended the latest hold; none while it runs (or before the first).
  std::optional<HoldEnd> last_end() const { return m_last_end; }

  // The window the latest hold's keys are held for (a new window's: the window the shortcut was
  // pressed in).
  std::optional<std::string> held_for() const {
    return m_hold ? std::optional<std::string>(m_hold->window) : std::nullopt;
  }
  // The same for the hold numbered `number`, while it runs.
  std::optional<std::string> held_for(std::uint64_t number) const {
    if (m_hold && m_hold->number == number) return m_hold->window;
    for (const auto& hold : m_kept) {
      if (hold.number == number) return hold.window;
    }
    return std::nullopt;
  }

 private:
  struct Hold {
    std::string window;
    FieldOpening opening = FieldOpening::ThisWindow;
    std::vector<std::string> open_windows;
    std::vector<Key> keys;
    std::uint64_t number = 0;
  };

  static bool is_new_window(const Hold& hold, std::string_view window) {
    if (hold.opening != FieldOpening::NewWindow || hold.window == window) return false;
    for (const auto& open : hold.open_windows) {
      if (open == window) return false;
    }
    return true;
  }
  static bool keeps_keys_of(const Hold& hold, std::string_view window) {
    return hold.window == window || is_new_window(hold, window);
  }
  static bool holds_for(const Hold& hold, std::string_view window) {
    if (hold.opening == FieldOpening::ThisWindow) return hold.window == window;
    return is_new_window(hold, window);
  }

  // Ends the first hold that `matches`, the latest first.
  template <typename Matches>
  std::optional<std::vector<Key>> end_first(Matches&& matches, HoldEnd why) {
    if (m_hold && matches(*m_hold)) {
      auto keys = std::move(m_hold->keys);
      m_hold.reset();
      m_last_end = why;
      return keys;
    }
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
      if (!matches(*it)) continue;
      auto keys = std::move(it->keys);
      m_kept.erase(it);
      m_last_end = why;
      return keys;
    }
    return std::nullopt;
  }

  std::optional<Hold> m_hold;  // the latest: it holds the keys typed now
  std::vector<Hold> m_kept;    // earlier holds of other windows, keeping their keys
  std::uint64_t m_number = 0;
  std::optional<HoldEnd> m_last_end;
};

}  // namespace tov::browser
