#pragma once

// Find in page. Each browser window keeps one FindState (the bar's query, whether it is open,
// the case flag, the last outcome); every operation works in the window's active tab at the
// moment it runs. The searching happens inside the page, in the find engine the find script
// installs under the per-run find token; one operation at a time is sent to it, its answer is
// awaited for at most 1.5 seconds and read strictly, and the window's state is answered.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "browser/model/browser_state.h"
#include "core/command.h"

namespace tov::browser {

struct FindOp {
  enum class Kind { Search, Next, Previous, Refresh, Clear };
  Kind kind = Kind::Search;
  std::string query;  // Search only
  bool case_sensitive = false;
};

// What the page's engine answered, as read here.
struct EngineResult {
  bool supported = false;
  std::int32_t match_count = 0;
  std::int32_t current_match = 0;
  // False when the page shows a document whose text the engine cannot read (a PDF, drawn by the
  // engine's own viewer): no count can be given for it, not even 0.
  bool searchable = true;
  bool operator==(const EngineResult&) const = default;
};

// Reads the engine's answer: an object whose members "supported" and "searchable" (booleans),
// "match_count" and "current_match" (signed 32-bit integers) take false, true and 0 when
// missing; other members are ignored. A repeated member, a wrong type, a number that is not
// such an integer or any other text is unreadable (none).
std::optional<EngineResult> read_engine_result(std::string_view text);

// "__tovrelin_find_" and 32 lowercase hexadecimal digits from the system's random source; made
// once per process, on first use, from any thread.
const std::string& find_token();

// The text as a JSON string literal that can stand inside a script: quotes and backslashes
// escaped, control characters as \b \f \n \r \t or \u00XX, everything else unchanged.
std::string json_quote_for_script(std::string_view text);

// The text with every occurrence of the character replaced.
std::string replace_char(std::string_view text, char32_t character, std::string_view replacement);

// The script that sends one operation to the page's engine.
std::string find_op_script(const FindOp& op);

// The window's active tab and the label of its content web view; none without an active tab.
std::optional<std::pair<std::string, std::string>> active_tab_webview(BrowserState& state,
                                                                      std::string_view window);

// The find state as the interface reads it.
Json find_result_json(const FindState& find);

// Sends one operation to the window's active tab and records its outcome; never fails.
Json run_find_op(App& app, std::string_view window_label, const FindOp& op);

// After a page load in a window whose find is open: searches again and sends "find-changed".
void rerun_find_after_load(App& app, std::string_view window_label, std::string query,
                           bool case_sensitive);

// find_open, find_search, find_next, find_previous, find_refresh, find_close, find_status.
void register_find_commands(CommandTable& table);

}  // namespace tov::browser
