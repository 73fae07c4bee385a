/*
 * Holds input events made in a window while what they are meant for is still coming: a chrome
 * field, the window's interface, a page or the next tab. A hold starts in begin, gathers events
 * through keep, and finishes in end, which either gives the events back as dropped or queues them
 * as a replay for a window. The replay is walked with next and take_next; when a replayed event
 * starts another hold, next moves the remaining steps into it. Holds sit in one vector in the
 * order begun, so a pointer to one is stale after begin or end.
 */
#include "browser/keys/input_holds.h"

#include <algorithm>
#include <utility>

namespace tov::browser {

namespace {

// Times wrap around; an unknown time is now.
bool made_before(InputTime made, InputTime since) {
  if (made == 0 || since == 0) return false;
  // The unsigned difference read as signed gives the shorter way round the clock. With since = 10
  // and made = 0xFFFFFFF0, just before the wrap, the difference is 0xFFFFFFE6, or -26, so the
  // event counts as earlier, though its number is larger.
  return static_cast<std::int32_t>(made - since) < 0;
}

}  // namespace

std::string_view name_of(HoldEnd end) {
  switch (end) {
    case HoldEnd::Came:
      return "came";
    case HoldEnd::NothingComes:
      return "nothing comes";
    case HoldEnd::MovedOn:
      return "moved on";
    case HoldEnd::CalledOff:
      return "called off";
    case HoldEnd::WindowGone:
      return "window gone";
    case HoldEnd::Unanswered:
      return "unanswered";
  }
  // Reached only for a value that none of the cases names.
  return "";
}

// ---- Holds beginning ------------------------------------------------------------------------

std::uint64_t InputHolds::begin(Hold hold) {
  // Numbers only go up, so the number of an ended hold finds no later one. The number is answered
  // from m_number because the hold itself has been moved into the vector by then.
  hold.number = ++m_number;
  m_holds.push_back(std::move(hold));
  // The last end is known only until another hold begins.
  m_last_end.reset();
  return m_number;
}

std::uint64_t InputHolds::hold_for_field(std::string window, FieldOpening opening,
                                         std::vector<std::string> open_windows, InputTime since,
                                         ChromeField field) {
  // A window kept already gets no second hold, and the field asked for is not noted either: the
  // shortcut is to wait among the held events and counts only when replayed.
  if (const Hold* running = keeper_of(window)) return running->number;
  // This has to come before the window's name is moved into the hold. A new-window shortcut asks
  // for no field in this window, so it leaves the record alone.
  if (opening == FieldOpening::ThisWindow) note_asked(window, field);
  Hold hold;
  hold.window = std::move(window);
  hold.opening = opening;
  hold.field = field;
  hold.open_windows = std::move(open_windows);
  hold.since = since;
  return begin(std::move(hold));
}

std::optional<std::uint64_t> InputHolds::begin_unless_kept(std::string window, HoldFor waits_for,
                                                           InputTime since) {
  // Unlike hold_for_field, this answers nothing rather than the running hold's number, so the
  // caller can tell that no hold was begun. The keeper may also be a new-window hold begun in
  // another window.
  if (keeper_of(window)) return std::nullopt;
  Hold hold;
  hold.window = std::move(window);
  hold.waits_for = waits_for;
  hold.since = since;
  return begin(std::move(hold));
}

std::optional<std::uint64_t> InputHolds::hold_until_drawn(std::string window) {
  // A since of 0 means no time is known, so no event counts as made before this hold, whatever its
  // own time.
  return begin_unless_kept(std::move(window), HoldFor::Interface, 0);
}

std::optional<std::uint64_t> InputHolds::hold_for_page(std::string window, InputTime since) {
  return begin_unless_kept(std::move(window), HoldFor::Page, since);
}

std::optional<std::uint64_t> InputHolds::hold_for_next_tab(std::string window, InputTime since) {
  return begin_unless_kept(std::move(window), HoldFor::NextTab, since);
}

// ---- Events ---------------------------------------------------------------------------------

bool InputHolds::keeps(std::string_view window, InputTime made, bool click) const {
  if (const Hold* hold = keeper_of(window)) {
    // The window where a new-window shortcut was pressed is still there to be clicked, so a click
    // in it does not wait for the new window. It waits only behind a replay still running there.
    if (click && hold->window == window && hold->waits_for == HoldFor::Field &&
        hold->opening == FieldOpening::NewWindow) {
      return replaying(window);
    }
    // A click is the user's move in what they see, however late the display dates it.
    if (click || !made_before(made, hold->since)) return true;
  }
  // An event made before the hold began, or in a window with no hold, still has to queue while
  // older events are being replayed, or it would overtake them.
  return replaying(window);
}

void InputHolds::keep(std::string_view window, HeldEvent event) {
  // A hold comes before a replay, since next will put the remaining replay steps ahead of the
  // hold's events. With neither, the event is not stored, so keeps has to be asked first.
  if (Hold* hold = keeper_of(window)) {
    hold->events.push_back(event);
    return;
  }
  auto it = m_replays.find(window);
  if (it != m_replays.end()) it->second.push_back(ReplayStep{event, Handing::AsMade});
}

void InputHolds::click_in(std::string_view window) {
  for (auto& hold : m_holds) {
    if (hold.window == window && hold.opening == FieldOpening::NewWindow &&
        hold.waits_for == HoldFor::Field) {
      // The hold goes on for the new window, but keeper_of no longer finds it for the window
      // clicked in. Events it has already gathered stay with it.
      hold.keeps_own_window = false;
    }
  }
}

// ---- The replay -----------------------------------------------------------------------------

std::optional<ReplayStep> InputHolds::next(std::string_view window) {
  auto it = m_replays.find(window);
  if (it == m_replays.end()) return std::nullopt;
  if (Hold* hold = keeper_of(window)) {
    // An event of the replay asked for something still coming: the rest waits for it too, in
    // the order made, ahead of what was made since.
    HeldEvents rest;
    // Only the events are carried over; how each is handed on is decided afresh when this hold
    // ends. With B and C left in the replay and D already in the hold, the hold then has B, C, D.
    // A step not yet removed by take_next is carried over too.
    for (const auto& step : it->second) rest.push_back(step.event);
    hold->events.insert(hold->events.begin(), rest.begin(), rest.end());
    m_replays.erase(it);
    return std::nullopt;
  }
  if (it->second.empty()) {
    m_replays.erase(it);
    return std::nullopt;
  }
  // The step is a copy and stays at the front until take_next, so replaying remains true while it
  // is being handed on.
  return it->second.front();
}

std::optional<ReplayStep> InputHolds::peek(std::string_view window, std::size_t index) const {
  // While a hold keeps the window, its replay steps are due to move into that hold, so none is
  // shown. Unlike next, this changes nothing; index 0 is the step next would give.
  if (keeper_of(window)) return std::nullopt;
  auto it = m_replays.find(window);
  if (it == m_replays.end() || index >= it->second.size()) return std::nullopt;
  return it->second[index];
}

void InputHolds::take_next(std::string_view window) {
  auto it = m_replays.find(window);
  if (it == m_replays.end()) return;
  if (!it->second.empty()) it->second.pop_front();
  // An empty queue must not remain, because replaying looks only at whether the entry exists, and
  // new events would go on being queued.
  if (it->second.empty()) m_replays.erase(it);
}

void InputHolds::hand_rest_as_made(std::string_view window) {
  auto it = m_replays.find(window);
  if (it == m_replays.end()) return;
  for (auto& step : it->second) {
    // Steps meant as text for a field lose that aim, as when the field no longer has the keyboard;
    // their order stays the same.
    if (step.handing == Handing::TextToField) step.handing = Handing::AsMade;
  }
}

bool InputHolds::replaying(std::string_view window) const {
  return m_replays.find(window) != m_replays.end();
}

// ---- Fields of the chrome -------------------------------------------------------------------

std::optional<HoldOutcome> InputHolds::end_for(std::string_view window, ChromeField field) {
  // The window is passed both as the destination and as the taker. A new-window hold stores the
  // window its shortcut was pressed in, so without this its events would be replayed there instead
  // of in the new window.
  return end(field_hold_of(window, field), HoldEnd::Came, Handing::TextToField,
             std::string(window), window);
}

std::optional<HoldOutcome> InputHolds::field_took_caret(std::string_view window,
                                                        ChromeField field) {
  // Noted even when no hold is waiting, so that an older word from another field of this window
  // cannot send the keyboard to the page.
  note_asked(window, field);
  return end_for(window, field);
}

std::optional<HoldOutcome> InputHolds::end_without_field(std::string_view window) {
  // This ends whatever hold keeps the window, not just one for a field. Only a field hold's events
  // are handed on as text for a field; the rest go as they were made.
  Hold* hold = keeper_of(window);
  if (!hold) return std::nullopt;
  return end(hold, HoldEnd::NothingComes,
             hold->waits_for == HoldFor::Field ? Handing::TextToField : Handing::AsMade,
             std::string(window), window);
}

std::optional<ChromeField> InputHolds::asked_last(std::string_view window) const {
  auto it = m_asked.find(window);
  return it == m_asked.end() ? std::nullopt : std::optional<ChromeField>(it->second);
}

bool InputHolds::page_takes_keyboard_from(std::string_view window, ChromeField field) const {
  auto it = m_asked.find(window);
  // With no field on record, any field's word counts. With one on record, only that same field can
  // give the keyboard back.
  return it == m_asked.end() || it->second == field;
}

bool InputHolds::holds_for_own_field(std::string_view window) const {
  return std::any_of(m_holds.begin(), m_holds.end(), [&](const Hold& hold) {
    return hold.window == window && hold.opening == FieldOpening::ThisWindow &&
           hold.waits_for == HoldFor::Field;
  });
}

bool InputHolds::holds_for(std::string_view window, ChromeField field) const {
  return const_cast<InputHolds*>(this)->field_hold_of(window, field) != nullptr;
}

void InputHolds::field_left(std::string_view window, ChromeField field) {
  // Forgets the field only if it is still the last one asked for; a newer request for another
  // field must survive this late word.
  if (asked_last(window) == field) forget_asked(window);
}

// ---- The window's interface -----------------------------------------------------------------

std::optional<HoldOutcome> InputHolds::interface_drawn(std::string_view window) {
  for (auto& hold : m_holds) {
    if (hold.window == window && hold.waits_for == HoldFor::Interface) {
      // Returning at once matters: end erases from the vector being looped over.
      return end(&hold, HoldEnd::Came, Handing::AsMade);
    }
  }
  return std::nullopt;
}

// ---- Pages ----------------------------------------------------------------------------------

void InputHolds::page_coming(std::string_view window, std::string page) {
  Hold* hold = page_hold_of(window);
  if (!hold || hold->page_wait != PageWait::Unnamed) return;
  // The hold may have begun for the next tab. From here it is a page hold, which hold_for_view can
  // find by its view and close_called_off no longer ends.
  hold->waits_for = HoldFor::Page;
  hold->page = std::move(page);
  hold->page_wait = PageWait::Loading;
}

std::optional<HoldOutcome> InputHolds::page_shown(std::string_view window) {
  Hold* hold = page_hold_of(window);
  // Once a page is named, word that something already there is shown does not end the hold; it
  // waits for that page.
  if (!hold || hold->page_wait != PageWait::Unnamed) return std::nullopt;
  return end(hold, HoldEnd::Came, Handing::AsMade);
}

bool InputHolds::awaits_page(std::string_view page) const {
  return hold_for_view(page) != nullptr;
}

void InputHolds::page_committed(std::string_view page) {
  if (Hold* hold = hold_for_view(page)) hold->page_wait = PageWait::Committed;
}

std::optional<HoldOutcome> InputHolds::page_drawn(std::string_view page) {
  Hold* hold = hold_for_view(page);
  // A drawing reported before the commit is of the document the view showed earlier, so the hold
  // goes on.
  if (!hold || hold->page_wait != PageWait::Committed) return std::nullopt;
  return end(hold, HoldEnd::Came, Handing::AsMade);
}

std::optional<HoldOutcome> InputHolds::page_never_came(std::string_view page) {
  Hold* hold = hold_for_view(page);
  if (!hold) return std::nullopt;
  // A document that did commit is the page's, whatever its load did after.
  return end(hold, HoldEnd::NothingComes,
             hold->page_wait == PageWait::Committed ? Handing::AsMade : Handing::Dropped);
}

void InputHolds::page_view_gone(std::string_view page) {
  if (Hold* hold = hold_for_view(page)) {
    hold->page.clear();
    // The hold keeps its events and can be named again by page_coming. It stays a page hold even
    // if it began for the next tab.
    hold->page_wait = PageWait::Unnamed;
  }
}

std::optional<HoldOutcome> InputHolds::moved_on(std::string_view window) {
  Hold* hold = page_hold_of(window);
  if (!hold) return std::nullopt;
  Handing handing = Handing::AsMade;
  // Events for a page that has not committed, named or not, are dropped, since the user has left
  // before it came. Those for a committed page or for the next tab are replayed.
  if (hold->waits_for == HoldFor::Page && hold->page_wait != PageWait::Committed) {
    handing = Handing::Dropped;
  }
  return end(hold, HoldEnd::MovedOn, handing);
}

std::optional<HoldOutcome> InputHolds::close_called_off(std::string_view window) {
  Hold* hold = page_hold_of(window);
  if (!hold || hold->waits_for != HoldFor::NextTab) return std::nullopt;
  return end(hold, HoldEnd::CalledOff, Handing::AsMade);
}

bool InputHolds::waits_for_page(std::string_view window) const {
  // True for a next-tab hold as well, since page_hold_of finds both kinds.
  return page_hold_of(window) != nullptr;
}

bool InputHolds::page_committed_for(std::string_view window) const {
  const Hold* hold = page_hold_of(window);
  return hold && hold->page_wait == PageWait::Committed;
}

// ---- Checks and ends ------------------------------------------------------------------------

std::optional<HoldState> InputHolds::state_of(std::uint64_t number) const {
  for (const auto& hold : m_holds) {
    if (hold.number == number) {
      return HoldState{hold.window, hold.waits_for, hold.opening,
                       hold.open_windows, hold.page, hold.page_wait};
    }
  }
  return std::nullopt;
}

std::optional<HoldOutcome> InputHolds::end_unanswered(std::uint64_t number) {
  auto it = std::find_if(m_holds.begin(), m_holds.end(),
                         [&](const Hold& hold) { return hold.number == number; });
  // A hold that ended in the meantime is no longer found, so a late check does nothing.
  if (it == m_holds.end()) return std::nullopt;
  // Stays as made for an interface, a next tab, a page still unnamed and a page that committed.
  Handing handing = Handing::AsMade;
  if (it->waits_for == HoldFor::Field) handing = Handing::TextToField;
  // A page named but never committed: what was made for it is not the page's being left.
  if (it->waits_for == HoldFor::Page && it->page_wait == PageWait::Loading) {
    handing = Handing::Dropped;
  }
  return end(&*it, HoldEnd::Unanswered, handing);
}

HeldEvents InputHolds::window_gone(std::string_view window) {
  forget_asked(window);
  HeldEvents dropped;
  if (auto it = m_replays.find(window); it != m_replays.end()) {
    // The replay's events go first because they were made before those in the hold.
    for (const auto& step : it->second) dropped.push_back(step.event);
    m_replays.erase(it);
  }
  for (auto& hold : m_holds) {
    if (hold.window == window) {
      // Ending with Dropped puts the events in the outcome instead of starting a new replay for a
      // window that is gone.
      auto ended = end(&hold, HoldEnd::WindowGone, Handing::Dropped);
      dropped.insert(dropped.end(), ended->dropped.begin(), ended->dropped.end());
      return dropped;
    }
  }
  // The window had no hold of its own, but a new-window hold might have been taking it for the one
  // it waits for. Listing it as known stops that, and the hold goes on.
  for (auto& hold : m_holds) note_not_new(hold, window);
  return dropped;
}

std::optional<HoldFor> InputHolds::hold_of(std::string_view window) const {
  for (const auto& hold : m_holds) {
    // Looks only at the window a hold was begun in, so a new window whose events another window's
    // hold keeps gets no answer here.
    if (hold.window == window) return hold.waits_for;
  }
  return std::nullopt;
}

// ---- Inside ---------------------------------------------------------------------------------

bool InputHolds::is_new_window(const Hold& hold, std::string_view window) {
  if (hold.opening != FieldOpening::NewWindow || hold.waits_for != HoldFor::Field ||
      hold.window == window) {
    return false;
  }
  // For a shortcut pressed in window a with a and b open, window c may be the new one, while b may
  // not.
  return std::find(hold.open_windows.begin(), hold.open_windows.end(), window) ==
         hold.open_windows.end();
}

// A window that another hold knows of is not the new window this hold waits for.
void InputHolds::note_not_new(Hold& hold, std::string_view window) {
  if (is_new_window(hold, window)) hold.open_windows.emplace_back(window);
}

// The hold that keeps the events of `window`: the window's own, else the earliest new-window
// hold it may be the new window of (new windows come in the order asked for).
InputHolds::Hold* InputHolds::keeper_of(std::string_view window) {
  for (auto& hold : m_holds) {
    // A new-window hold whose own window was clicked in is passed over here, yet the next loop can
    // still match it to the new window.
    if (hold.window == window && hold.keeps_own_window) return &hold;
  }
  for (auto& hold : m_holds) {
    if (is_new_window(hold, window)) return &hold;
  }
  return nullptr;
}

const InputHolds::Hold* InputHolds::keeper_of(std::string_view window) const {
  return const_cast<InputHolds*>(this)->keeper_of(window);
}

// The hold for the field `field` of `window`: the window's own for a field of its own, else the
// earliest new-window hold it may be the new window of.
InputHolds::Hold* InputHolds::field_hold_of(std::string_view window, ChromeField field) {
  for (auto& hold : m_holds) {
    if (hold.field != field || hold.waits_for != HoldFor::Field) continue;
    // A new-window hold never matches the window it was pressed in: that window's own address
    // field taking the caret must not use up events meant for the new one.
    if (hold.window == window && hold.opening == FieldOpening::ThisWindow) return &hold;
  }
  for (auto& hold : m_holds) {
    if (hold.field == field && is_new_window(hold, window)) return &hold;
  }
  return nullptr;
}

InputHolds::Hold* InputHolds::page_hold_of(std::string_view window) {
  for (auto& hold : m_holds) {
    if (hold.window == window &&
        (hold.waits_for == HoldFor::Page || hold.waits_for == HoldFor::NextTab)) {
      return &hold;
    }
  }
  return nullptr;
}

const InputHolds::Hold* InputHolds::page_hold_of(std::string_view window) const {
  return const_cast<InputHolds*>(this)->page_hold_of(window);
}

InputHolds::Hold* InputHolds::hold_for_view(std::string_view page) {
  for (auto& hold : m_holds) {
    // The state is checked as well as the name, so a hold whose page is not named yet matches no
    // view.
    if (hold.waits_for == HoldFor::Page && hold.page_wait != PageWait::Unnamed &&
        hold.page == page) {
      return &hold;
    }
  }
  return nullptr;
}

const InputHolds::Hold* InputHolds::hold_for_view(std::string_view page) const {
  return const_cast<InputHolds*>(this)->hold_for_view(page);
}

// The field of `window` the user asked for last. A field given back with its tab is the one the
// tab was left with, which the interface does not name: any field may then give the keyboard
// back.
void InputHolds::note_asked(std::string_view window, ChromeField field) {
  if (field == ChromeField::Returned) {
    forget_asked(window);
  } else {
    m_asked.insert_or_assign(std::string(window), field);
  }
}

void InputHolds::forget_asked(std::string_view window) {
  if (auto it = m_asked.find(window); it != m_asked.end()) m_asked.erase(it);
}

std::optional<HoldOutcome> InputHolds::end(Hold* hold, HoldEnd why, Handing handing,
                                           std::string to, std::string_view taker) {
  if (!hold) return std::nullopt;
  // Worked out before the erase below, after which the pointer no longer refers to this hold.
  const bool took_new_window = !taker.empty() && is_new_window(*hold, taker);
  // No field came for it: the field asked for before it is where the keyboard may be, and any
  // field's word counts again.
  if (why != HoldEnd::Came && hold->opening == FieldOpening::ThisWindow &&
      hold->waits_for == HoldFor::Field) {
    forget_asked(hold->window);
  }
  HoldOutcome outcome;
  outcome.window = to.empty() ? hold->window : std::move(to);
  outcome.handing = handing;
  HeldEvents events = std::move(hold->events);
  // The pointer's distance from the start of the vector gives the position to erase, so it must
  // point into m_holds. The order of the other holds is kept, which the earliest-first searches
  // rely on.
  m_holds.erase(m_holds.begin() + (hold - m_holds.data()));
  if (took_new_window) {
    // With two new-window holds waiting, the window that took the first one's events would
    // otherwise match the second too, and its later input would be held again.
    for (auto& other : m_holds) note_not_new(other, taker);
  }
  if (handing == Handing::Dropped) {
    outcome.dropped = std::move(events);
  } else if (!events.empty()) {
    // Steps are added behind any already queued for that window, so older events still go first.
    // No entry is made when there are no events, which keeps replaying false.
    auto& replay = m_replays[outcome.window];
    for (HeldEvent event : events) replay.push_back(ReplayStep{event, handing});
  }
  m_last_end = why;
  return outcome;
}

}  // namespace tov::browser
