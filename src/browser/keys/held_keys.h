#pragma once

// Keys typed right after a shortcut that opens a field of the chrome belong to that field, but
// the field may not exist yet: a new tab's or a new window's address field takes the keys only
// once the interface has drawn it. Until then the keys are held here, in the order typed, and
// handed on when that window's interface says a field of its chrome has the caret, or that it
// gave the keyboard back. Toolkit-free; the platform keeps one for the whole program, on the
// main thread.

#include <cstdint>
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
  std::uint64_t hold(std::string window, FieldOpening opening,
                     std::vector<std::string> open_windows = {}) {
    m_hold = Hold{std::move(window), opening, std::move(open_windows)};
    m_last_end.reset();
    return ++m_number;
  }

  bool holding() const { return m_hold.has_value(); }

  // Whether a key typed in `window` is held.
  bool keeps_keys_of(std::string_view window) const {
    if (!m_hold) return false;
    return m_hold->window == window || is_new_window(window);
  }

  // The interface of `window` says the action opens no field after all (the window or the tab
  // could not be made, the field could not take the caret): the hold ends at once when it is
  // for that window or for the new window it is, and its keys go where the keyboard is.
  std::optional<std::vector<Key>> end_without_field(std::string_view window) {
    if (!keeps_keys_of(window)) return std::nullopt;
    return end(HoldEnd::NoField);
  }

  void keep(Key key) { m_keys.push_back(std::move(key)); }

  // The interface of `window` gave a field the keyboard, or gave the keyboard back: when the
  // keys are held for that window, the hold ends and its keys come back in the order typed. A
  // new window's field takes the keys of a new-window shortcut pressed in another window.
  std::optional<std::vector<Key>> end_for(std::string_view window) {
    if (!holds_for(window)) return std::nullopt;
    return end(HoldEnd::FieldTookKeys);
  }

  // Whether the keys are held for a field of `window`.
  bool holds_for(std::string_view window) const {
    if (!m_hold) return false;
    if (m_hold->opening == FieldOpening::ThisWindow) return m_hold->window == window;
    return is_new_window(window);
  }

  // The hold numbered `number` ran out of time: when it still runs, it ends, and its keys go
  // wherever the keyboard is.
  std::optional<std::vector<Key>> end_if(std::uint64_t number) {
    if (!m_hold || number != m_number) return std::nullopt;
    return end(HoldEnd::TimeLimit);
  }

  // Hands the keys of an ended hold on, in order, each to `deliver`. When one of them is a
  // shortcut that opens a field again (`deliver` starts a hold), the keys after it are held
  // for that field in turn.
  template <typename Deliver>
  void deliver_in_order(std::vector<Key> keys, Deliver&& deliver) {
    for (auto& key : keys) {
      if (holding()) {
        keep(std::move(key));
      } else {
        deliver(std::move(key));
      }
    }
  }

  // What ended the latest hold; none while it runs (or before the first).
  std::optional<HoldEnd> last_end() const { return m_last_end; }

  // The window the keys are held for (a new window's: the window the shortcut was pressed in).
  std::optional<std::string> held_for() const {
    return m_hold ? std::optional<std::string>(m_hold->window) : std::nullopt;
  }

 private:
  struct Hold {
    std::string window;
    FieldOpening opening = FieldOpening::ThisWindow;
    std::vector<std::string> open_windows;
  };

  bool is_new_window(std::string_view window) const {
    if (m_hold->opening != FieldOpening::NewWindow || m_hold->window == window) return false;
    for (const auto& open : m_hold->open_windows) {
      if (open == window) return false;
    }
    return true;
  }

  std::vector<Key> end(HoldEnd why) {
    m_hold.reset();
    m_last_end = why;
    return std::exchange(m_keys, {});
  }

  std::optional<Hold> m_hold;
  std::vector<Key> m_keys;
  std::uint64_t m_number = 0;
  std::optional<HoldEnd> m_last_end;
};

}  // namespace tov::browser
