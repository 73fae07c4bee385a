/*
 * Maps key chords to action names and answers questions about those names: whether an action opens
 * a field, which field, in which window, and whether it works on the page. The action string is
 * what ties the functions together: what shortcut_for_key returns can be passed to the others, so
 * a name must be spelled the same in the tables and in the comparisons. Nothing here keeps state,
 * and an unknown name gives none, false or an empty view.
 */
#include "browser/keys/shortcut_keys.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace tov::browser {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

constexpr std::array<Row, 3> kBare = {
    {{"F5", "reload"}, {"F11", "toggle-fullscreen"}, {"F12", "devtools"}}};

// Letters must stand here in lower case, since the key is folded before the lookup; a row for "T"
// would never match.
constexpr std::array<Row, 25> kWithCtrl = {
    {{"n", "new-window"},    {"t", "new-tab"},      {"w", "close-tab"},      {"r", "reload"},
     {"l", "focus-address"}, {"p", "print"},        {"f", "find"},           {"s", "save-page"},
     {"=", "zoom-in"},       {"+", "zoom-in"},      {"-", "zoom-out"},       {"0", "zoom-reset"},
     {"d", "bookmark-page"}, {"h", "show-history"}, {"j", "show-downloads"}, {"1", "jump-tab-1"},
     {"2", "jump-tab-2"},    {"3", "jump-tab-3"},   {"4", "jump-tab-4"},     {"5", "jump-tab-5"},
     {"6", "jump-tab-6"},    {"7", "jump-tab-7"},   {"8", "jump-tab-8"},     {"9", "jump-tab-9"},
     {",", "show-settings"}}};

// Most keyboards give "+" only with Shift, on the "=" key.
constexpr std::array<Row, 6> kWithCtrlShift = {{{"t", "reopen-tab"},
                                                {"n", "new-private-window"},
                                                {"a", "tab-search"},
                                                {"b", "toggle-bookmarks-bar"},
                                                {"u", "view-source"},
                                                {"+", "zoom-in"}}};

// The view returned points at a string literal of the table, so it outlives the call and the key
// passed in.
template <std::size_t N>
std::optional<std::string_view> look_up(const std::array<Row, N>& rows, std::string_view key) {
  for (const auto& [k, action] : rows) {
    if (k == key) return action;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FieldOpening> field_opened_by(std::string_view intent) {
  if (intent == "new-tab" || intent == "focus-address" || intent == "find" ||
      intent == "tab-search") {
    return FieldOpening::ThisWindow;
  }
  if (intent == "new-window" || intent == "new-private-window") return FieldOpening::NewWindow;
  return std::nullopt;
}

bool acts_on_page(std::string_view intent) {
  constexpr std::array<std::string_view, 13> kOnPage = {
      "reload",    "print",       "save-page",     "zoom-in",     "zoom-out",
      "zoom-reset", "bookmark-page", "view-source", "devtools", "toggle-fullscreen",
      "back",      "forward",     "stop"};
  return std::find(kOnPage.begin(), kOnPage.end(), intent) != kOnPage.end();
}

std::optional<ChromeField> chrome_field_opened_by(std::string_view intent) {
  // This check keeps the fallback below from claiming every action: "reload" stops here, while
  // "new-tab" and "new-window" fall through to the address field. An action added to
  // field_opened_by also gets the address field unless it is named here.
  if (!field_opened_by(intent)) return std::nullopt;
  if (intent == "find") return ChromeField::Find;
  if (intent == "tab-search") return ChromeField::TabSearch;
  return ChromeField::Address;
}

constexpr std::array<std::pair<ChromeField, std::string_view>, 4> kFieldNames = {
    {{ChromeField::Address, "address"},
     {ChromeField::Find, "find"},
     {ChromeField::TabSearch, "tab-search"},
     {ChromeField::Returned, "returned"}}};

std::optional<ChromeField> chrome_field_named(std::string_view name) {
  for (const auto& [field, named] : kFieldNames) {
    if (named == name) return field;
  }
  return std::nullopt;
}

std::string_view name_of(ChromeField field) {
  for (const auto& [known, name] : kFieldNames) {
    if (known == field) return name;
  }
  return {};
}

std::optional<std::string_view> shortcut_for_key(const KeyChord& chord) {
  if (chord.key.empty()) return std::nullopt;
  std::string key(chord.key);
  // Only a single ASCII letter is folded, so "T" becomes "t" while names such as "Tab" and "F5"
  // keep their case.
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
    key[0] = static_cast<char>(key[0] - 'A' + 'a');
  const bool ctrl = chord.ctrl || chord.meta;
  // Shift is not looked at here: Shift+F5 reloads just as F5 does.
  if (!ctrl && !chord.alt) return look_up(kBare, key);
  if (chord.alt && !ctrl) {
    if (key == "ArrowLeft") return "back";
    if (key == "ArrowRight") return "forward";
    return std::nullopt;
  }
  if (chord.alt) return std::nullopt;
  // Tested before the Ctrl with Meta case, so Tab switches tabs with both held too.
  if (key == "Tab") return chord.shift ? "prev-tab" : "next-tab";
  if (chord.ctrl && chord.meta) {
    if (!chord.shift && key == "f") return "toggle-fullscreen";
    return std::nullopt;
  }
  // There is no fallback from one table to the other: Ctrl+Shift+R gives none, though Ctrl+R
  // reloads.
  return chord.shift ? look_up(kWithCtrlShift, key) : look_up(kWithCtrl, key);
}

}  // namespace tov::browser
