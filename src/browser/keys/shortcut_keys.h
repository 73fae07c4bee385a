#pragma once

// The browser's shortcuts as the keyboard gives them to a page: which browser action a key
// pressed while a page has the keyboard asks for. The content views take these keys before the
// page sees them, whatever the page shows (a PDF viewer, an image, a page whose scripts never
// run), and hand the action to the window's interface as a `shortcut` event.

#include <optional>
#include <string_view>

namespace tov::browser {

struct KeyChord {
  // The key's name as the page would see it: "Tab", "F5", "ArrowLeft", "Home", or the one
  // character the key types ("t", "T", "+", "1").
  std::string_view key;
  bool ctrl = false;
  bool meta = false;
  bool alt = false;
  bool shift = false;
};

// Where the keys typed right after a shortcut belong, when the shortcut opens a field of the
// chrome: a field of the window it was pressed in (the address field of a new tab or of the
// current one, the find bar, the tab search), or the address field of the new window it opens.
enum class FieldOpening { ThisWindow, NewWindow };

// For the action a shortcut asks for; none when it opens no field.
std::optional<FieldOpening> field_opened_by(std::string_view intent);

// Which field of the chrome the keys are held for, as the interface names it when that field
// takes the caret: the address field (of the window, a new tab, a new window), the find bar,
// the tab search, or the field a tab was left with, given the keys back as the tab returns. A
// field that takes the caret on its own meanwhile is not the one the keys were typed for.
enum class ChromeField { Address, Find, TabSearch, Returned };

// The field the action a shortcut asks for opens; none when it opens no field.
std::optional<ChromeField> chrome_field_opened_by(std::string_view intent);

// The field the interface names ("address", "find", "tab-search", "returned"); none: unknown.
std::optional<ChromeField> chrome_field_named(std::string_view name);
std::string_view name_of(ChromeField field);

// Whether the action works on the page the window shows (save it, print it, zoom it, reload
// it), rather than moving the user elsewhere in the chrome (another tab, a field, a window):
// pressed while that page is still coming, it waits for it.
bool acts_on_page(std::string_view intent);

// The action the chord asks for, or none. Ctrl and Meta count alike; letters are compared in
// lower case; Escape is the page's (the view stops a loading page on its own).
std::optional<std::string_view> shortcut_for_key(const KeyChord& chord);

}  // namespace tov::browser
