#pragma once

// What the user types and clicks while what it is for is still coming waits for it, and goes on
// in the order made once it is there:
// - keys typed right after a shortcut that opens a field of the chrome (the field takes them
//   once the interface has drawn it; a new window's address field those typed in the window it
//   was asked in and in the new window before then);
// - what is made in a window whose interface has not drawn itself yet;
// - what is made after the address field's Return, for the page it opens, until that page's
//   document has first been drawn (or the bound after its commit), never the page being left;
// - what is made after Ctrl+W, for the tab shown next, until it shows or the close is called
//   off.
// A hold ends as soon as its target is there or the user moves on without it (a shortcut of the
// browser, a click); what it held then goes into its window's replay, which the platform hands
// on one event at a time, each handled before the next, while what is made meanwhile queues
// behind. Each window has at most one hold. Toolkit-free: events are the platform's, named by
// numbers; one object for the whole program (a new window's hold spans two windows), on the main
// thread.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/keys/shortcut_keys.h"

namespace tov::browser {

// One event the user made (a key press or release, a button press or release), the platform's.
using HeldEvent = std::uint64_t;
using HeldEvents = std::vector<HeldEvent>;

// The display's time of an input event, in milliseconds, wrapping around; 0: not known.
using InputTime = std::uint32_t;

// What a hold waits for: a field of the chrome; the window's interface, still coming; the page
// the address field's Return opens; the tab shown after the current one closes.
enum class HoldFor { Field, Interface, Page, NextTab };

// Where the page a hold waits for stands: not named yet (the interface has yet to act on the
// Return), its view named and loading, its new document committed but not drawn yet.
enum class PageWait { Unnamed, Loading, Committed };

// How what an ended hold kept goes on: each event as made, to what has the keyboard (or where a
// click was made); or the text typed first in one piece to the field of the chrome that has the
// caret, then the rest as made; or nowhere (the page it was for never came, and the page being
// left must not get it).
enum class Handing { AsMade, TextToField, Dropped };

// Why a hold ended: what it waited for came, it never will (the interface said no field comes,
// no page came of the address), the user moved on first (a shortcut, a click), a close it
// waited for was called off, its window went, or nothing was coming any more when it was
// checked.
enum class HoldEnd { Came, NothingComes, MovedOn, CalledOff, WindowGone, Unanswered };
std::string_view name_of(HoldEnd end);

// What the check of a running hold looks at.
struct HoldState {
  std::string window;
  HoldFor waits_for = HoldFor::Field;
  FieldOpening opening = FieldOpening::ThisWindow;
  std::vector<std::string> open_windows;  // a new window's hold: the windows there were
  std::string page;                       // the page's view, once named
  PageWait page_wait = PageWait::Unnamed;
};

// An ended hold: what it kept went into the replay of `window` (or was dropped).
struct HoldOutcome {
  std::string window;
  Handing handing = Handing::AsMade;
  HeldEvents dropped;
};

// One event of a window's replay, and how it goes on.
struct ReplayStep {
  HeldEvent event = 0;
  Handing handing = Handing::AsMade;
};

class InputHolds {
 public:
  // ---- Holds beginning ----

  // A shortcut pressed in `window` at `since` opens the field `field`: the keys typed in that
  // window from now on are held for it, and for a new window also those typed in a window not
  // among `open_windows` (the browser windows there were when it was pressed): the new one. A
  // window whose keys are held already keeps its hold (the shortcut is one of the keys held).
  // Answers the hold's number, which a check names.
  std::uint64_t hold_for_field(std::string window, FieldOpening opening,
                               std::vector<std::string> open_windows = {}, InputTime since = 0,
                               ChromeField field = ChromeField::Address);

  // A window was made: what is made in it is held until its interface has drawn itself, unless
  // a new-window shortcut's hold keeps it already (which ends once the window's address field
  // has the caret, later).
  std::optional<std::uint64_t> hold_until_drawn(std::string window);

  // The address field of `window` took the Return typed at `since`: what is made after it is
  // held for the page it opens. None when the window's keys are held already (the Return is one
  // of them then).
  std::optional<std::uint64_t> hold_for_page(std::string window, InputTime since = 0);

  // Ctrl+W typed at `since`: what is made after it is for the tab shown once this one has gone.
  std::optional<std::uint64_t> hold_for_next_tab(std::string window, InputTime since = 0);

  // ---- Events ----

  // Whether an event made in `window` at `made` waits: a hold keeps the window's events (a key
  // typed before the hold began is not kept: the engine handing back late a key the page had),
  // or the window's replay is still going on. `click`: a click is not kept by a new window's
  // hold in the window it was asked in (it waits only for its own window's things).
  bool keeps(std::string_view window, InputTime made = 0, bool click = false) const;

  // Kept, after what is kept before it, by what keeps the events of `window`.
  void keep(std::string_view window, HeldEvent event);

  // The user clicked in `window`: a new window's hold asked there no longer keeps what is made
  // there (what was held so far still goes to the new window).
  void click_in(std::string_view window);

  // ---- The replay ----

  // The next event of the window's replay, without taking it; none when the replay is over, or
  // when a hold keeps the window's events again (an event of the replay opened a field once
  // more): the rest of the replay is then kept by it, before what it keeps already.
  std::optional<ReplayStep> next(std::string_view window);
  // The event `index` places after the next one, without taking it; none past the end.
  std::optional<ReplayStep> peek(std::string_view window, std::size_t index) const;
  // Takes the event `next` answered.
  void take_next(std::string_view window);
  bool replaying(std::string_view window) const;
  // From an event of the replay that is not text on, the rest of it goes as made, not as text
  // to the field that has the caret (a Return, a shortcut).
  void hand_rest_as_made(std::string_view window);

  // ---- Fields of the chrome ----

  // The interface of `window` gave its field `field` the keyboard, or gave the keyboard back
  // from it: the hold for that field of that window ends (a new window's address field takes
  // the keys of a new-window shortcut pressed in another window).
  std::optional<HoldOutcome> end_for(std::string_view window,
                                     ChromeField field = ChromeField::Address);
  // The interface of `window` says its field `field` has the caret: as end_for, and a word from
  // another field of the window that it gave the keyboard back to the page, coming after this,
  // is older than this.
  std::optional<HoldOutcome> field_took_caret(std::string_view window, ChromeField field);
  // The interface of `window` says the action the keys are held for opens no field after all,
  // or that a Return opened no page: the hold that keeps the window's keys ends.
  std::optional<HoldOutcome> end_without_field(std::string_view window);

  // A field of `window` the interface does not name took the caret, or a page took the
  // keyboard: whichever field then gives the keyboard back to the page, it goes there.
  void caret_in_unnamed_field(std::string_view window) { forget_asked(window); }
  void page_took_keyboard(std::string_view window) { forget_asked(window); }
  // The field of `window` the user asked for last, while it may have the caret.
  std::optional<ChromeField> asked_last(std::string_view window) const;
  // Whether the interface's word that `field` of `window` gave the keyboard back to the page
  // moves the keyboard there: not when the user asked for another field of the window since.
  bool page_takes_keyboard_from(std::string_view window, ChromeField field) const;
  // Whether the keys of `window` are held for a field of its own (not for a new window's).
  bool holds_for_own_field(std::string_view window) const;
  // Whether the keys are held for the field `field` of `window`.
  bool holds_for(std::string_view window, ChromeField field = ChromeField::Address) const;
  // The address field of `window` lost the caret to something else of the chrome.
  void field_left(std::string_view window, ChromeField field);

  // ---- The window's interface ----

  // The window's interface has drawn itself.
  std::optional<HoldOutcome> interface_drawn(std::string_view window);

  // ---- Pages ----

  // The interface of `window` acted on the Return (or the tab shown next is a page still to
  // load): it opens a page in the view `page`, which what is held waits for.
  void page_coming(std::string_view window, std::string page);
  // ... it shows what is there already (a tab switched to, a page the interface draws, the tab
  // shown next): what is held goes to where the keyboard is now.
  std::optional<HoldOutcome> page_shown(std::string_view window);
  // Whether what is held waits for the next document of the view `page`.
  bool awaits_page(std::string_view page) const;
  // The view `page` committed a new document.
  void page_committed(std::string_view page);
  // The view `page` has drawn the document it committed since the hold began (or the bound
  // after its commit ran out): what is held goes to it.
  std::optional<HoldOutcome> page_drawn(std::string_view page);
  // The load of the view `page` ended without a document of its own (stopped, a download, an
  // answer with no content, a load that failed on its own): the page never came, and what was
  // made for it goes to no page being left.
  std::optional<HoldOutcome> page_never_came(std::string_view page);
  // The view `page` is gone (its failure page is the interface's, or its tab closed): what is
  // held waits for what the window shows next.
  void page_view_gone(std::string_view page);
  // The user moved on while a page or the next tab was still coming (a shortcut of the browser,
  // a click): what was made for a document that has come goes to it, what was made for a page
  // that has not come goes nowhere, what was made for the next tab goes where the keyboard is.
  std::optional<HoldOutcome> moved_on(std::string_view window);
  // A close the hold of `window` waits for was called off (the page asked and the person kept
  // it, the close was refused): what was made goes where the keyboard is.
  std::optional<HoldOutcome> close_called_off(std::string_view window);
  // Whether a page or the next tab is still coming for `window`.
  bool waits_for_page(std::string_view window) const;
  // Whether the page coming for `window` has committed its document.
  bool page_committed_for(std::string_view window) const;

  // ---- Checks and ends ----

  // What the hold numbered `number` waits for, while it runs.
  std::optional<HoldState> state_of(std::uint64_t number) const;
  // The check of the hold numbered `number` found nothing coming any more: it ends, its events
  // going where the keyboard is.
  std::optional<HoldOutcome> end_unanswered(std::uint64_t number);
  // The window is gone: its own hold and replay end (dropped); a new window's hold that it was
  // not the new window of goes on.
  HeldEvents window_gone(std::string_view window);

  // Whether a hold runs for any window.
  bool holding() const { return !m_holds.empty(); }
  // Whether the window's hold, if any, waits for this window's own things (its interface, its
  // field, its page, its next tab).
  std::optional<HoldFor> hold_of(std::string_view window) const;
  // What ended the latest hold that ended; none while a hold runs that began after it.
  std::optional<HoldEnd> last_end() const { return m_last_end; }

 private:
  struct Hold {
    std::uint64_t number = 0;
    std::string window;
    HoldFor waits_for = HoldFor::Field;
    FieldOpening opening = FieldOpening::ThisWindow;
    ChromeField field = ChromeField::Address;
    std::vector<std::string> open_windows;
    bool keeps_own_window = true;
    InputTime since = 0;
    std::string page;
    PageWait page_wait = PageWait::Unnamed;
    HeldEvents events;
  };

  std::uint64_t begin(Hold hold);
  // A hold of one kind in a window no other hold keeps.
  std::optional<std::uint64_t> begin_unless_kept(std::string window, HoldFor waits_for,
                                                 InputTime since);
  Hold* keeper_of(std::string_view window);
  const Hold* keeper_of(std::string_view window) const;
  Hold* field_hold_of(std::string_view window, ChromeField field);
  Hold* page_hold_of(std::string_view window);
  const Hold* page_hold_of(std::string_view window) const;
  Hold* hold_for_view(std::string_view page);
  const Hold* hold_for_view(std::string_view page) const;
  static bool is_new_window(const Hold& hold, std::string_view window);
  static void note_not_new(Hold& hold, std::string_view window);
  void note_asked(std::string_view window, ChromeField field);
  void forget_asked(std::string_view window);
  // Ends `hold` (none: nothing) for `why`: its events go into the replay of `to` (its own
  // window when empty) handed `handing`, or are dropped. `taker`: a new window whose field took
  // them is no other hold's new window.
  std::optional<HoldOutcome> end(Hold* hold, HoldEnd why, Handing handing, std::string to = {},
                                 std::string_view taker = {});

  std::vector<Hold> m_holds;  // in the order begun
  std::map<std::string, std::deque<ReplayStep>, std::less<>> m_replays;  // by window
  std::map<std::string, ChromeField, std::less<>> m_asked;                // by window
  std::uint64_t m_number = 0;
  std::optional<HoldEnd> m_last_end;
};

}  // namespace tov::browser
