#pragma once

// Keys typed right after a shortcut that opens a field of the chrome belong to that field, but
// the field may not exist yet: a new tab's or a new window's address field takes the keys only
// once the interface has drawn it. So do the keys typed in a window whose interface is still
// coming (they are its shortcuts' and fields'), and those typed after the address field's Return
// (they are the page's it opens, which takes them only once it has drawn its document). Until
// then the keys are held here, in the order typed, and
// handed on when that window's interface says the field they were typed for has the caret, or
// that it gave the keyboard back from that field: another field that takes the caret meanwhile,
// on its own (the find bar coming back with its tab), takes none of them. Each window has at most
// one hold, and a key typed in a window is held by that window's hold (a new window's keys by the
// hold of the shortcut that opened it), so a window's keys never go to another window's field, and
// never overtake the keys it holds: a shortcut pressed while its window's keys are held is held
// with them, and opens its field only once the keys before it are where they belong. Toolkit-free;
// the platform keeps one for the whole program, on the main thread.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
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

// Whether `window_label` is a browser window, whose tabs the close-tab shortcut closes: the keys
// typed after it are for the tab shown next.
bool closes_tabs(BrowserState& state, std::string_view window_label);

// What ended a hold: a field took the keys (or the keyboard went back to the page, or the
// interface or the page they were held for came), the interface said no field comes, or the
// time limit ran out while nothing was coming any more.
enum class HoldEnd { FieldTookKeys, NoField, TimeLimit };

// What a hold waits for: a field of the chrome; the window's interface, still coming; the page
// the address field's Return opens.
enum class HoldFor { Field, Interface, Page };

// Where the page a hold waits for stands: not named yet (the interface has yet to act on the
// Return), its view named and loading, its new document committed.
enum class PageWait { Unnamed, Loading, Committed };

// What the time limit of a hold looks at.
struct HoldState {
  std::string window;
  HoldFor waits_for = HoldFor::Field;
  std::string page;  // the page's view, once named
};

// The display's time of an input event, in milliseconds, wrapping around; 0: not known.
using InputTime = std::uint32_t;

template <typename Key>
class HeldKeys {
 public:
  // A shortcut pressed in `window` at `since` opens a field: the keys typed in that window from
  // now on are held for it, and for a new window also those typed in a window that is not among
  // `open_windows` (the browser windows there were when it was pressed): the new one. Keys
  // typed in another window are that window's. Answers the hold's number, which a time limit
  // names. A window whose keys are held already keeps its hold (and its number): the shortcut
  // is one of the keys held. `field`: the field they are held for.
  std::uint64_t hold(std::string window, FieldOpening opening,
                     std::vector<std::string> open_windows = {}, InputTime since = 0,
                     ChromeField field = ChromeField::Address) {
    if (const Hold* running = keeper_of(window)) return running->number;
    if (opening == FieldOpening::ThisWindow) note_asked(window, field);
    m_holds.push_back(
        Hold{std::move(window), opening, field, std::move(open_windows), {}, ++m_number, since});
    m_last_end.reset();
    return m_number;
  }

  // A window was made: the keys typed in it are held until its interface has drawn itself and
  // listens for them, unless a new-window shortcut's hold keeps them already (that hold ends once
  // the window's address field has the caret, which is later). Answers the hold's number.
  std::optional<std::uint64_t> hold_until_drawn(std::string window) {
    if (keeper_of(window)) return std::nullopt;
    Hold hold{std::move(window)};
    hold.waits_for = HoldFor::Interface;
    hold.number = ++m_number;
    m_holds.push_back(std::move(hold));
    m_last_end.reset();
    return m_number;
  }

  // The window's interface has drawn itself: the keys held for it come back in the order typed.
  std::optional<std::vector<Key>> end_when_drawn(std::string_view window) {
    for (auto& hold : m_holds) {
      if (hold.window == window && hold.waits_for == HoldFor::Interface)
        return end(&hold, {}, HoldEnd::FieldTookKeys);
    }
    return std::nullopt;
  }

  // The address field of `window` took the Return typed at `since`: the keys typed after it are
  // held for the page it opens. None when the window's keys are held already (the Return is one
  // of them then).
  std::optional<std::uint64_t> hold_for_page(std::string window, InputTime since = 0) {
    if (keeper_of(window)) return std::nullopt;
    Hold hold{std::move(window)};
    hold.waits_for = HoldFor::Page;
    hold.number = ++m_number;
    hold.since = since;
    m_holds.push_back(std::move(hold));
    m_last_end.reset();
    return m_number;
  }

  // Whether the keys of `window` are held for the page its address field opens, not named yet.
  bool holds_for_unnamed_page(std::string_view window) const {
    const Hold* hold = const_cast<HeldKeys*>(this)->page_hold_of(window);
    return hold && hold->page_wait == PageWait::Unnamed;
  }
  // ... for a page whose view is named.
  bool holds_for_named_page(std::string_view window) const {
    const Hold* hold = const_cast<HeldKeys*>(this)->page_hold_of(window);
    return hold && hold->page_wait != PageWait::Unnamed;
  }

  // The interface of `window` acted on the Return: it opens a page in the view `page`, which
  // the keys typed since wait for.
  void page_coming(std::string_view window, std::string page) {
    Hold* hold = page_hold_of(window);
    if (!hold || hold->page_wait != PageWait::Unnamed) return;
    hold->page = std::move(page);
    hold->page_wait = PageWait::Loading;
  }

  // ... it shows what is there already (a tab switched to, a page the interface draws): the
  // keys typed since come back, for where the keyboard is now.
  std::optional<std::vector<Key>> page_shown(std::string_view window) {
    Hold* hold = page_hold_of(window);
    if (!hold || hold->page_wait != PageWait::Unnamed) return std::nullopt;
    return end(hold, {}, HoldEnd::FieldTookKeys);
  }

  // The view `page` committed a new document: the keys waiting for it wait for that one to be
  // drawn, not for the document it showed before.
  void page_committed(std::string_view page) {
    if (Hold* hold = hold_for_view(page)) hold->page_wait = PageWait::Committed;
  }

  // Whether keys wait for the document of the view `page` (its new document once committed).
  bool awaits_page(std::string_view page) const {
    return const_cast<HeldKeys*>(this)->hold_for_view(page) != nullptr;
  }

  // The view `page` has drawn the document it committed since the keys began to wait (or its
  // load ended): they come back, with the window to hand them to.
  std::optional<std::pair<std::string, std::vector<Key>>> page_ready(std::string_view page) {
    Hold* hold = hold_for_view(page);
    if (!hold || hold->page_wait != PageWait::Committed) return std::nullopt;
    std::string window = hold->window;
    return std::pair{std::move(window), *end(hold, {}, HoldEnd::FieldTookKeys)};
  }

  // The view `page` is gone (its failure page is the interface's, or its tab closed): the keys
  // wait for what the window shows next, as before the page was named.
  void page_view_gone(std::string_view page) {
    if (Hold* hold = hold_for_view(page)) {
      hold->page.clear();
      hold->page_wait = PageWait::Unnamed;
    }
  }

  // The load of the view `page` ended without a document of its own (a download, a load
  // cancelled): the keys waiting for it come back, for where the window's keyboard is.
  std::optional<std::pair<std::string, std::vector<Key>>> page_gone(std::string_view page) {
    Hold* hold = hold_for_view(page);
    if (!hold) return std::nullopt;
    std::string window = hold->window;
    return std::pair{std::move(window), *end(hold, {}, HoldEnd::NoField)};
  }

  // What the hold numbered `number` waits for, while it runs.
  std::optional<HoldState> state_of(std::uint64_t number) const {
    for (const auto& hold : m_holds) {
      if (hold.number == number) return HoldState{hold.window, hold.waits_for, hold.page};
    }
    return std::nullopt;
  }

  // Whether keys typed now are held for any window.
  bool holding() const { return !m_holds.empty(); }

  // Whether a key typed in `window` now is held.
  bool keeps_keys_of(std::string_view window) const { return keeper_of(window) != nullptr; }

  // Whether a key of `window` that the display gave the time `typed` is held: not when it was
  // typed before the shortcut (the engine handing back a key the page had, late).
  bool keeps_key(std::string_view window, InputTime typed) const {
    const Hold* hold = keeper_of(window);
    return hold && !typed_before(typed, hold->since);
  }

  // Held, after the keys held before it, by the hold that keeps the keys of `window`; none
  // such: not held.
  void keep(std::string_view window, Key key) {
    if (Hold* hold = keeper_of(window)) hold->keys.push_back(std::move(key));
  }

  // The interface of `window` says the action opens no field after all (the window or the tab
  // could not be made, the field could not take the caret): the hold that keeps that window's
  // keys ends at once, and its keys go where the keyboard is.
  std::optional<std::vector<Key>> end_without_field(std::string_view window) {
    return end(keeper_of(window), window, HoldEnd::NoField);
  }

  // The interface of `window` gave its field `field` the keyboard, or gave the keyboard back
  // from it: when keys are held for that field of that window, that hold ends and its keys come
  // back in the order typed. A new window's address field takes the keys of a new-window
  // shortcut pressed in another window.
  std::optional<std::vector<Key>> end_for(std::string_view window,
                                          ChromeField field = ChromeField::Address) {
    return end(field_hold_of(window, field), window, HoldEnd::FieldTookKeys);
  }

  // The interface of `window` says its field `field` has the caret: as end_for. A word from
  // another field of that window that it gave the keyboard back to the page, coming after this,
  // is older than this (the interface sent it before, or about a field the user has left).
  std::optional<std::vector<Key>> field_took_caret(std::string_view window, ChromeField field) {
    note_asked(window, field);
    return end_for(window, field);
  }

  // A field of `window` that the interface does not name took the caret (the user clicked into
  // the find bar), or a page of it took the keyboard: whichever field then gives the keyboard
  // back to the page, it goes there.
  void caret_in_unnamed_field(std::string_view window) { forget_asked(window); }
  void page_took_keyboard(std::string_view window) { forget_asked(window); }

  // The field of `window` the user asked for last, while it may have the caret; none when a
  // field the interface does not name or a page took it since.
  std::optional<ChromeField> asked_last(std::string_view window) const {
    auto it = m_asked.find(window);
    return it == m_asked.end() ? std::nullopt : std::optional<ChromeField>(it->second);
  }

  // Whether the interface's word that its field `field` of `window` gave the keyboard back to
  // the page moves the keyboard there: not when the user asked for another field of the window
  // since that field took the caret (a shortcut, or that field saying it has the caret): the
  // word is older than the field the user now types into.
  bool page_takes_keyboard_from(std::string_view window, ChromeField field) const {
    auto it = m_asked.find(window);
    return it == m_asked.end() || it->second == field;
  }

  // Whether keys typed in `window` are held for a field of its own (not for a new window's).
  bool holds_for_own_field(std::string_view window) const {
    return std::any_of(m_holds.begin(), m_holds.end(), [&](const Hold& hold) {
      return hold.window == window && hold.opening == FieldOpening::ThisWindow &&
             hold.waits_for == HoldFor::Field;
    });
  }

  // The address field of `window` lost the caret to something else of the chrome: a Return
  // typed next is not the field's.
  void field_left(std::string_view window, ChromeField field) {
    if (asked_last(window) == field) forget_asked(window);
  }

  // Whether the keys are held for the field `field` of `window`.
  bool holds_for(std::string_view window, ChromeField field = ChromeField::Address) const {
    return const_cast<HeldKeys*>(this)->field_hold_of(window, field) != nullptr;
  }

  // The hold numbered `number` ran out of time: when it still runs, it ends, and answers its
  // keys.
  std::optional<std::vector<Key>> end_if(std::uint64_t number) {
    auto it = std::find_if(m_holds.begin(), m_holds.end(),
                           [&](const Hold& hold) { return hold.number == number; });
    return end(it == m_holds.end() ? nullptr : &*it, {}, HoldEnd::TimeLimit);
  }

  // The window is gone: its own hold ends, and answers its keys; a new window's hold that it
  // was not the new window of goes on.
  std::optional<std::vector<Key>> end_with_window(std::string_view window) {
    forget_asked(window);
    for (auto& hold : m_holds) {
      if (hold.window == window) return end(&hold, {}, HoldEnd::NoField);
    }
    for (auto& hold : m_holds) note_not_new(hold, window);
    return std::nullopt;
  }

  // Hands the keys of an ended hold on to `window`, in order, each to `deliver`. When one of
  // them is a shortcut that opens a field again there (`deliver` starts a hold for the window),
  // the keys after it are held for that field in turn. A hold that ran before takes none of
  // them.
  template <typename Deliver>
  void deliver_in_order(std::string_view window, std::vector<Key> keys, Deliver&& deliver) {
    const std::uint64_t before = m_number;
    for (auto& key : keys) {
      Hold* hold = keeper_of(window);
      if (hold && hold->number > before) {
        hold->keys.push_back(std::move(key));
      } else {
        deliver(std::move(key));
      }
    }
  }

  // What ended the latest hold that ended; none while a hold runs that began after it (or
  // before the first).
  std::optional<HoldEnd> last_end() const { return m_last_end; }

  // The window the latest hold's keys are held for (a new window's: the window the shortcut was
  // pressed in).
  std::optional<std::string> held_for() const {
    return m_holds.empty() ? std::nullopt : std::optional<std::string>(m_holds.back().window);
  }
  // The same for the hold numbered `number`, while it runs.
  std::optional<std::string> held_for(std::uint64_t number) const {
    for (const auto& hold : m_holds) {
      if (hold.number == number) return hold.window;
    }
    return std::nullopt;
  }

 private:
  struct Hold {
    std::string window;
    FieldOpening opening = FieldOpening::ThisWindow;
    ChromeField field = ChromeField::Address;
    std::vector<std::string> open_windows;
    std::vector<Key> keys;
    std::uint64_t number = 0;
    InputTime since = 0;
    HoldFor waits_for = HoldFor::Field;
    std::string page;
    PageWait page_wait = PageWait::Unnamed;
  };

  Hold* page_hold_of(std::string_view window) {
    for (auto& hold : m_holds) {
      if (hold.window == window && hold.waits_for == HoldFor::Page) return &hold;
    }
    return nullptr;
  }
  Hold* hold_for_view(std::string_view page) {
    for (auto& hold : m_holds) {
      if (hold.waits_for == HoldFor::Page && hold.page_wait != PageWait::Unnamed &&
          hold.page == page)
        return &hold;
    }
    return nullptr;
  }

  // Times wrap around; an unknown time is now.
  // The field of `window` the user asked for last. A field given back with its tab is the one
  // the tab was left with, which the interface does not name: any field may then give the
  // keyboard back.
  void note_asked(std::string_view window, ChromeField field) {
    if (field == ChromeField::Returned) {
      forget_asked(window);
    } else {
      m_asked.insert_or_assign(std::string(window), field);
    }
  }
  void forget_asked(std::string_view window) {
    if (auto it = m_asked.find(window); it != m_asked.end()) m_asked.erase(it);
  }

  static bool typed_before(InputTime typed, InputTime since) {
    if (typed == 0 || since == 0) return false;
    return static_cast<std::int32_t>(typed - since) < 0;
  }

  static bool is_new_window(const Hold& hold, std::string_view window) {
    if (hold.opening != FieldOpening::NewWindow || hold.window == window) return false;
    return std::find(hold.open_windows.begin(), hold.open_windows.end(), window) ==
           hold.open_windows.end();
  }
  // A window that another hold knows of is not the new window this hold waits for.
  static void note_not_new(Hold& hold, std::string_view window) {
    if (is_new_window(hold, window)) hold.open_windows.emplace_back(window);
  }

  // The hold that keeps the keys typed in `window`: the window's own, else the earliest
  // new-window hold it may be the new window of (new windows come in the order asked for).
  Hold* keeper_of(std::string_view window) {
    for (auto& hold : m_holds) {
      if (hold.window == window) return &hold;
    }
    for (auto& hold : m_holds) {
      if (is_new_window(hold, window)) return &hold;
    }
    return nullptr;
  }
  const Hold* keeper_of(std::string_view window) const {
    return const_cast<HeldKeys*>(this)->keeper_of(window);
  }

  // The hold for the field `field` of `window`: the window's own for a field of its own, else
  // the earliest new-window hold it may be the new window of.
  Hold* field_hold_of(std::string_view window, ChromeField field) {
    for (auto& hold : m_holds) {
      if (hold.field != field || hold.waits_for != HoldFor::Field) continue;
      if (hold.window == window && hold.opening == FieldOpening::ThisWindow) return &hold;
    }
    for (auto& hold : m_holds) {
      if (hold.field == field && hold.waits_for == HoldFor::Field && is_new_window(hold, window))
        return &hold;
    }
    return nullptr;
  }

  // Ends `hold` (none: nothing); a new window that took its keys (`window`) is no other hold's
  // new window.
  std::optional<std::vector<Key>> end(Hold* hold, std::string_view window, HoldEnd why) {
    if (!hold) return std::nullopt;
    const bool took_new_window = is_new_window(*hold, window);
    // No field came for it (or none in time): the field asked for before it is where the
    // keyboard may be, and any field's word counts again.
    if (why != HoldEnd::FieldTookKeys && hold->opening == FieldOpening::ThisWindow &&
        hold->waits_for == HoldFor::Field) {
      forget_asked(hold->window);
    }
    auto keys = std::move(hold->keys);
    m_holds.erase(m_holds.begin() + (hold - m_holds.data()));
    if (took_new_window) {
      for (auto& other : m_holds) note_not_new(other, window);
    }
    m_last_end = why;
    return keys;
  }

  std::vector<Hold> m_holds;  // in the order begun
  std::map<std::string, ChromeField, std::less<>> m_asked;  // by window
  std::uint64_t m_number = 0;
  std::optional<HoldEnd> m_last_end;
};

}  // namespace tov::browser
