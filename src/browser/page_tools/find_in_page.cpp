/*
 * Runs find in page from a command down to the page and back. A command finds the caller's window,
 * changes that window's FindState where needed and passes a FindOp to run_find_op, which turns it
 * into a script, asks the active tab's page and reads the reply strictly. The outcome is written
 * to the same FindState and answered as JSON. State is touched only in short with_find steps
 * before and after the page is asked, so it can change while the reply is awaited. A page load can
 * start the same search again through rerun_find_after_load.
 */
#include "browser/page_tools/find_in_page.h"

#include <limits>
#include <vector>

#include "base/random_hex.h"
#include "base/strict_json.h"
#include "browser/model/caller_window.h"
#include "browser/page_tools/page_answer.h"
#include "browser/common/page_scripts.h"
#include "browser/page_tools/page_tools_host.h"
#include "browser/tabs/tab_command_operations.h"
#include "core/args.h"

namespace tov::browser {

namespace {

// Unavailable leaves the switch for the return below, which also gives a value outside the
// enumerators a word. With no default case, a compiler can warn when a new enumerator is not
// handled.
std::string_view support_word(FindSupport support) {
  switch (support) {
    case FindSupport::Supported:
      return "supported";
    case FindSupport::Unsupported:
      return "unsupported";
    case FindSupport::Pdf:
      return "pdf";
    case FindSupport::Unavailable:
      break;
  }
  return "unavailable";
}

// These words must match the cases of the switch in the find script's run function; a word it does
// not know changes nothing there and only reports the present counts.
std::string_view op_word(FindOp::Kind kind) {
  switch (kind) {
    case FindOp::Kind::Search:
      return "search";
    case FindOp::Kind::Next:
      return "next";
    case FindOp::Kind::Previous:
      return "previous";
    case FindOp::Kind::Refresh:
      return "refresh";
    case FindOp::Kind::Clear:
      break;
  }
  return "clear";
}

// A member that must be a whole number within 32 bits; 0 when missing.
std::optional<std::int32_t> read_i32(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  // Unsigned is tested first because the integer test below is true for unsigned numbers too. Read
  // as signed, 18446744073709551615 would turn into -1 and pass; here it is above 2147483647 and
  // is refused.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
  }
  if (it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
  }
  // A fraction, text, a boolean or null ends here as unreadable; only a missing member counts as
  // 0.
  return std::nullopt;
}

// Runs f on the window's FindState inside windows.with and answers what f returns. The plain auto
// return type copies the result, so no reference to the state gets out through it.
template <typename F>
auto with_find(App& app, std::string_view window, F&& f) {
  return app.state<BrowserState>().windows.with(
      [&](std::vector<BrowserWindow>& windows) { return f(window_record(windows, window).find); });
}

// Serves next, previous and refresh, which carry no query: the page's engine works on the query
// and matches it kept from its last search.
CommandResult answer_op(const Call& call, const FindOp& op) {
  auto window = caller_window(call);
  if (!window) return window.error();
  return run_find_op(call.app, *window, op);
}

CommandResult find_open(const Call& call) {
  auto query = Args(call).text_or_none("query");
  if (!query) return query.error();
  auto window = caller_window(call);
  if (!window) return window.error();
  // The operation is built inside the same step that changes the state, so its query and case flag
  // belong together. Without a query argument the window's earlier one is searched again, and the
  // case flag is the stored one either way.
  const FindOp op = with_find(call.app, *window, [&](FindState& find) {
    find.open = true;
    if (*query) find.query = **query;
    return FindOp{FindOp::Kind::Search, find.query, find.case_sensitive};
  });
  return run_find_op(call.app, *window, op);
}

CommandResult find_search(const Call& call) {
  Args args(call);
  auto query = args.text("query");
  if (!query) return query.error();
  auto case_sensitive = args.flag("caseSensitive");
  if (!case_sensitive) return case_sensitive.error();
  auto window = caller_window(call);
  if (!window) return window.error();
  // Both arguments and the window have been checked by now, so a bad argument leaves the stored
  // query and flag as they were.
  with_find(call.app, *window, [&](FindState& find) {
    find.open = true;
    find.query = *query;
    find.case_sensitive = *case_sensitive;
  });
  return run_find_op(call.app, *window, FindOp{FindOp::Kind::Search, *query, *case_sensitive});
}

CommandResult find_close(const Call& call) {
  auto window = caller_window(call);
  if (!window) return window.error();
  // The clearing runs before the reset because run_find_op records an outcome of its own: the
  // other way round, searched_tab could be set again after the close. Its answer is dropped, so
  // the bar closes also when the page gives none.
  run_find_op(call.app, *window, FindOp{FindOp::Kind::Clear, {}, false});
  return with_find(call.app, *window, [](FindState& find) {
    find.query.clear();
    find.match_count = 0;
    find.current_match = 0;
    find.open = false;
    find.searched_tab.reset();
    return find_result_json(find);
  });
}

// Answers the stored state, but searches first when the bar is open and the active tab is not the
// one last searched. With counts from tab A and tab B now active, the query runs in B, so A's
// counts are not shown for it. A failed operation clears searched_tab, so the next status tries
// again.
CommandResult find_status(const Call& call) {
  auto window = caller_window(call);
  if (!window) return window.error();
  const FindState copy = with_find(call.app, *window, [](FindState& find) { return find; });
  if (copy.open) {
    const auto active = active_tab_webview(call.app.state<BrowserState>(), *window);
    if (!active || !copy.searched_tab || *copy.searched_tab != active->first) {
      return run_find_op(call.app, *window,
                         FindOp{FindOp::Kind::Search, copy.query, copy.case_sensitive});
    }
  }
  return with_find(call.app, *window, [](FindState& find) { return find_result_json(find); });
}

}  // namespace

// The script's null, given when the page has no engine under the token, is not an object and so
// reads as none. An empty object is readable but has supported false, which run_find_op treats as
// no outcome.
std::optional<EngineResult> read_engine_result(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  EngineResult result;
  if (auto it = parsed->find("supported"); it != parsed->end()) {
    if (!it->is_boolean()) return std::nullopt;
    result.supported = it->get<bool>();
  }
  if (auto it = parsed->find("searchable"); it != parsed->end()) {
    if (!it->is_boolean()) return std::nullopt;
    result.searchable = it->get<bool>();
  }
  auto count = read_i32(*parsed, "match_count");
  auto current = read_i32(*parsed, "current_match");
  // One unreadable number refuses the whole answer, so a count is never paired with a position
  // that was made up.
  if (!count || !current) return std::nullopt;
  result.match_count = *count;
  result.current_match = *current;
  return result;
}

const std::string& find_token() {
  // A local static is initialised once even when several threads arrive together, and the
  // reference stays valid for the rest of the process. The installed script and each later
  // operation must name the same token.
  static const std::string token = "__tovrelin_find_" + random_hex(16);
  return token;
}

std::string json_quote_for_script(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
    // control characters below. As an unsigned byte it is 195 and is copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string replace_char(std::string_view text, char32_t character, std::string_view replacement) {
  // The character's UTF-8 form, every occurrence of which is replaced.
  std::string encoded;
  // The number of bytes follows from the code point's size, with six bits in each byte after the
  // first. U+2028 takes the three-byte branch: 0xE0 | 2, 0x80 | 0 and 0x80 | 0x28 give E2 80 A8.
  if (character < 0x80) {
    encoded += static_cast<char>(character);
  } else if (character < 0x800) {
    encoded += static_cast<char>(0xC0 | (character >> 6));
    encoded += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    encoded += static_cast<char>(0xE0 | (character >> 12));
    encoded += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    encoded += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    encoded += static_cast<char>(0xF0 | (character >> 18));
    encoded += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    encoded += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    encoded += static_cast<char>(0x80 | (character & 0x3F));
  }
  return replace_all(text, encoded, replacement);
}

// Builds the command object and the call that passes it to the engine. A search for cat without
// the case flag sends {"op":"search","query":"cat","caseSensitive":false}; the other operations
// send their word alone.
std::string find_op_script(const FindOp& op) {
  std::string command = "{\"op\":" + json_quote_for_script(op_word(op.kind));
  if (op.kind == FindOp::Kind::Search) {
    command += ",\"query\":" + json_quote_for_script(op.query);
    command += ",\"caseSensitive\":";
    command += op.case_sensitive ? "true" : "false";
  }
  command += "}";
  // Line and paragraph separators end a line in older script parsers.
  command = replace_char(command, U'\u2028', "\\u2028");
  // The separators are replaced after the quoting; done before it, the new backslash would itself
  // be escaped and the page would search for the six characters of the escape.
  command = replace_char(command, U'\u2029', "\\u2029");
  // The engine is looked up by its token at each call, so a page where it was not installed
  // answers null instead of raising an error.
  return "(function(){var e=window[" + json_quote_for_script(find_token()) + "];return e?e.run(" +
         command + "):null;})()";
}

// Answers copies of the tab's id and label, which stay usable if the tab closes while the page is
// being asked. The id is what searched_tab stores; the label names the web view.
std::optional<std::pair<std::string, std::string>> active_tab_webview(BrowserState& state,
                                                                      std::string_view window) {
  return state.windows.with([&](std::vector<BrowserWindow>& windows)
                                -> std::optional<std::pair<std::string, std::string>> {
    BrowserWindow& record = window_record(windows, window);
    if (!record.active_tab) return std::nullopt;
    const Tab* tab = find_tab(record.tabs, *record.active_tab);
    // An active id that is not in the window's tab list counts as no active tab.
    if (!tab) return std::nullopt;
    return std::make_pair(tab->id, tab->label);
  });
}

// searched_tab is left out: it serves only find_status, to decide whether the stored counts still
// belong to the active tab.
Json find_result_json(const FindState& find) {
  Json out = Json::object();
  out["support"] = support_word(find.support);
  out["query"] = find.query;
  out["case_sensitive"] = find.case_sensitive;
  out["match_count"] = find.match_count;
  out["current_match"] = find.current_match;
  out["open"] = find.open;
  return out;
}

namespace {

// Nothing to search in the window (no page: Unsupported), or a document the engine cannot read
// (Pdf).
Json answer_unsearched(App& app, std::string_view window_label, const FindState& before,
                       FindSupport support) {
  // Forgetting the searched tab makes find_status search again while the bar is open, so a tab
  // that later shows a page is not left with this answer.
  with_find(app, window_label, [support](FindState& find) {
    find.support = support;
    find.match_count = 0;
    find.current_match = 0;
    find.searched_tab.reset();
  });
  // The answer is built from the copy taken when the operation began, so its query, case flag and
  // open flag are those of that moment.
  FindState answer = before;
  answer.support = support;
  answer.match_count = 0;
  answer.current_match = 0;
  return find_result_json(answer);
}

}  // namespace

// Works in three steps: copy the state and find the active view, ask the page, then record the
// outcome. Each failure on the way becomes a support value in the answer, so callers have no error
// to handle.
Json run_find_op(App& app, std::string_view window_label, const FindOp& op) {
  const FindState before = with_find(app, window_label, [](FindState& find) { return find; });
  const auto active = active_tab_webview(app.state<BrowserState>(), window_label);
  auto host = page_tools_host(app);
  // The order of the tests matters: the tab's label may be read only once an active tab is known
  // to be there.
  if (!active || !host || !view_host(app).view_exists(active->second)) {
    return answer_unsearched(app, window_label, before, FindSupport::Unsupported);
  }

  // Stays empty when the page did not answer, when its text was unreadable and when the engine
  // reported a failure; all three are recorded below as Unavailable.
  std::optional<EngineResult> outcome;
  const PageReply reply = ask_page(**host, active->second, find_op_script(op));
  if (reply.kind == PageReply::Kind::Answered) {
    auto result = read_engine_result(reply.text);
    if (result && result->supported) outcome = *result;
  }
  // A PDF's text is not the page's: "No results" would be a wrong answer, and "not available
  // here" would not say why.
  if (outcome && !outcome->searchable) {
    return answer_unsearched(app, window_label, before, FindSupport::Pdf);
  }
  return with_find(app, window_label, [&](FindState& find) {
    if (outcome) {
      find.support = FindSupport::Supported;
      find.match_count = outcome->match_count;
      find.current_match = outcome->current_match;
      // Names the tab that was asked, not the one active now. If the user changed tabs during the
      // wait, find_status sees the difference and searches the new one.
      find.searched_tab = active->first;
    } else {
      find.support = FindSupport::Unavailable;
      find.match_count = 0;
      find.current_match = 0;
      find.searched_tab.reset();
    }
    return find_result_json(find);
  });
}

void rerun_find_after_load(App& app, std::string_view window_label, std::string query,
                           bool case_sensitive) {
  // It waits for the page's answer: on the pool for blocking calls, never holding a worker.
  app.spawn_blocking(
      [&app, window = std::string(window_label), query = std::move(query), case_sensitive] {
        Json result = run_find_op(app, window, FindOp{FindOp::Kind::Search, query, case_sensitive});
        // Sent whatever the outcome, so an unsupported or unavailable page also replaces the
        // counts the interface showed for the previous one.
        app.emit_to(window, "find-changed", result);
      });
}

// The handlers are registered as Blocking because they can wait for a page's answer; even
// find_status does so when it has to search again.
void register_find_commands(CommandTable& table) {
  table.add("find_open", RunMode::Blocking, find_open);
  table.add("find_search", RunMode::Blocking, find_search);
  table.add("find_next", RunMode::Blocking,
            [](const Call& call) { return answer_op(call, FindOp{FindOp::Kind::Next}); });
  table.add("find_previous", RunMode::Blocking,
            [](const Call& call) { return answer_op(call, FindOp{FindOp::Kind::Previous}); });
  table.add("find_refresh", RunMode::Blocking,
            [](const Call& call) { return answer_op(call, FindOp{FindOp::Kind::Refresh}); });
  table.add("find_close", RunMode::Blocking, find_close);
  table.add("find_status", RunMode::Blocking, find_status);
}

}  // namespace tov::browser
