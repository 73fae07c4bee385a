#pragma once

// The tab list the interface draws its strip from, in its exact wire form: compact JSON, keys
// in a fixed order, standard escapes only.

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "browser/model/browser_state.h"

namespace tov::browser {

OrderedJson target_to_json(const TabTarget& target);
OrderedJson autofill_to_json(const std::vector<AutofillField>& fields);
OrderedJson tab_to_json(const Tab& tab);
OrderedJson tabs_to_ordered_json(const std::vector<Tab>& tabs);
// The compact text of the tab list.
std::string tabs_to_json(const std::vector<Tab>& tabs);

// Compact text of any ordered value; invalid UTF-8 from a page is replaced, never fatal.
std::string compact_text(const OrderedJson& value);

// All tabs of all windows for the interface's tab search.
OrderedJson open_tabs_json(BrowserState& state);

// What a window's interface learns about its window.
OrderedJson window_info_json(BrowserState& state, std::string_view window_label);

}  // namespace tov::browser
