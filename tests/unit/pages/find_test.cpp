/*
 * Checks find-in-page from the command handlers down to the script sent to a page, with a fake
 * standing in for the page. A test opens a tab, sets what the fake will answer, runs a command
 * through the table, then compares the JSON reply, the recorded scripts or the stored window
 * state. State carries over between commands within a test, so the order of calls matters: a
 * search leaves behind the query, counts and searched tab that later status, open and close calls
 * rely on.
 */
#include "browser/page_tools/find_in_page.h"

#include <gtest/gtest.h>

#include "unit/pages/fake_page_tools.h"
#include "unit/pages/page_fixture.h"

namespace tov::browser::testing {
namespace {

class FindTest : public PageTest {
 protected:
  // The base fixture goes first, then the commands are registered and the fake is handed to the
  // app, so each test body starts with a working table. The fixture keeps its own pointer to the
  // fake in order to set answers and inspect scripts.
  void SetUp() override {
    PageTest::SetUp();
    register_find_commands(table);
    app.manage<PageToolsHost>(tools);
  }
  // The name must be one that SetUp registered, because the lookup result is used directly. A
  // failed command is recorded as a test failure and yields a null Json, and the test carries on.
  Json run(const std::string& name, Json args = Json::object()) {
    Call call{app, name, std::move(args), false, {"main", "main"}};
    auto answer = table.find(name)->handler(call);
    EXPECT_TRUE(answer.ok()) << answer.message();
    return answer.ok() ? *answer : Json();
  }
  Json search(const std::string& query) {
    return run("find_search", {{"query", query}, {"caseSensitive", false}});
  }
  // Builds a supported answer without a searchable field: engine(2, 1) gives
  // {"supported":true,"match_count":2,"current_match":1}.
  static std::string engine(int count, int current) {
    return R"({"supported":true,"match_count":)" + std::to_string(count) + R"(,"current_match":)" +
           std::to_string(current) + "}";
  }

  CommandTable table;
  std::shared_ptr<FakePageTools> tools = std::make_shared<FakePageTools>();
};

TEST_F(FindTest, TheEngineAnswerIsReadStrictly) {
  EXPECT_EQ(read_engine_result(R"({"supported":true,"match_count":3,"current_match":1})"),
            (EngineResult{true, 3, 1}));
  // Surrounding spaces and unknown keys are tolerated, and missing counts become 0.
  EXPECT_EQ(read_engine_result(R"( {"supported":true,"extra":[1]} )"), (EngineResult{true, 0, 0}));
  // A missing supported flag reads as false, and a negative count passes through the reader
  // unchanged.
  EXPECT_EQ(read_engine_result(R"({"match_count":-2})"), (EngineResult{false, -2, 0}));
  EXPECT_EQ(read_engine_result(R"({"supported":true,"searchable":false})"),
            (EngineResult{true, 0, 0, false}));
  // Each of these must be refused outright: a repeated key, a number where a flag belongs, a
  // fraction, a count one above the 32-bit signed maximum, a quoted number, trailing text, a
  // non-object, or cut-off and empty input.
  for (const char* bad :
       {R"({"supported":true,"supported":false})", R"({"supported":1})", R"({"match_count":1.5})",
        R"({"supported":true,"searchable":0})", R"({"match_count":2147483648})",
        R"({"match_count":"3"})", R"({"supported":true} x)", "[]", "true", "{", ""}) {
    EXPECT_FALSE(read_engine_result(bad)) << bad;
  }
}

TEST_F(FindTest, AWindowWithoutAPageToSearchIsUnsupported) {
  open_tab("tovrelin://settings");
  const Json answer = search("needle");
  // Comparing the dumped text pins the key order and spelling as well as the values.
  EXPECT_EQ(answer.dump(), R"({"support":"unsupported","query":"needle","case_sensitive":false,)"
                           R"("match_count":0,"current_match":0,"open":true})");
  EXPECT_TRUE(tools->scripts.empty());
}

TEST_F(FindTest, ADocumentTheEngineCannotReadIsSaidToBeAPdfNotToHoldNothing) {
  const std::string id = open_tab("https://a.example/report.pdf");
  tools->default_answer = R"({"supported":true,"searchable":false,"match_count":0})";
  const Json answer = search("Quarterly");
  EXPECT_EQ(answer.dump(), R"({"support":"pdf","query":"Quarterly","case_sensitive":false,)"
                           R"("match_count":0,"current_match":0,"open":true})");
  EXPECT_EQ(tools->scripts.back().first, id);
  // Another tab with a page the engine reads is searched as usual.
  open_tab("https://b.example/");
  tools->default_answer = engine(2, 1);
  EXPECT_EQ(run("find_status")["support"], "supported");
}

TEST_F(FindTest, AnswersThatCannotBeUsedLeaveThePageUnavailable) {
  const std::string id = open_tab("https://a.example/");
  // Storing 4 matches first means the zeros expected below also show that an old count does not
  // survive an unusable answer.
  tools->answers = {engine(4, 1)};
  EXPECT_EQ(search("x")["match_count"], 4);

  // The last entry is an empty optional, meaning no answer text at all, as opposed to blank or
  // malformed text.
  for (std::optional<std::string> answer :
       {std::optional<std::string>("null"), std::optional<std::string>("  "),
        std::optional<std::string>(R"({"supported":false,"match_count":3})"),
        std::optional<std::string>("{oops"), std::optional<std::string>()}) {
    tools->answers = {answer};
    const Json result = search("x");
    EXPECT_EQ(result["support"], "unavailable") << answer.value_or("<none>");
    EXPECT_EQ(result["match_count"], 0);
    EXPECT_EQ(result["current_match"], 0);
  }
  tools->answer_mode = FakePageTools::Answer::Refuse;
  EXPECT_EQ(search("x")["support"], "unavailable");
  // The script names the engine by the run's token and carries the query as a literal.
  EXPECT_EQ(tools->scripts.back().first, id);
  EXPECT_NE(tools->scripts.back().second.find(json_quote_for_script(find_token())),
            std::string::npos);
}

TEST_F(FindTest, ALateAnswerIsDroppedAndChangesNothing) {
  open_tab("https://a.example/");
  tools->answer_mode = FakePageTools::Answer::Hold;
  EXPECT_EQ(search("x")["support"], "unavailable");
  ASSERT_EQ(tools->held.size(), 1u);
  // The answer arrives after the search has already returned unavailable; its 9 would show up in
  // the stored count if it were applied.
  tools->held[0](engine(9, 1));
  const FindState find =
      state().windows.with([](auto& w) { return window_record(w, "main").find; });
  EXPECT_EQ(find.match_count, 0);
  EXPECT_EQ(find.support, FindSupport::Unavailable);
  EXPECT_FALSE(find.searched_tab);
}

TEST_F(FindTest, StatusAsksThePageOnlyWhenTheActiveTabWasNotSearched) {
  const std::string first = open_tab("https://a.example/");
  tools->default_answer = engine(2, 1);
  EXPECT_EQ(run("find_status")["support"], "unsupported");  // closed: the stored state
  EXPECT_TRUE(tools->scripts.empty());
  search("x");
  EXPECT_EQ(tools->scripts.size(), 1u);
  EXPECT_EQ(run("find_status")["match_count"], 2);
  EXPECT_EQ(tools->scripts.size(), 1u);

  // Switching tabs makes the stored result stale, so the next status runs one script in the new
  // tab. The count of 5 instead of 2 shows where the answer came from, and a repeated status adds
  // no script.
  const std::string second = open_tab("https://b.example/");
  tools->default_answer = engine(5, 1);
  EXPECT_EQ(run("find_status")["match_count"], 5);
  EXPECT_EQ(tools->scripts.size(), 2u);
  EXPECT_EQ(tools->scripts.back().first, second);
  run("find_status");
  EXPECT_EQ(tools->scripts.size(), 2u);
}

TEST_F(FindTest, OpenKeepsTheStoredQueryAndCloseEmptiesIt) {
  open_tab("https://a.example/");
  tools->default_answer = engine(1, 1);
  run("find_search", {{"query", "Word"}, {"caseSensitive", true}});
  // With no query argument, open searches again for the stored word with its stored case setting.
  run("find_open", Json::object());
  EXPECT_NE(
      tools->scripts.back().second.find(R"({"op":"search","query":"Word","caseSensitive":true})"),
      std::string::npos);
  const Json closed = run("find_close");
  EXPECT_NE(tools->scripts.back().second.find(R"({"op":"clear"})"), std::string::npos);
  // Closing empties the query and the counts but keeps the case setting and the support value.
  EXPECT_EQ(closed.dump(), R"({"support":"supported","query":"","case_sensitive":true,)"
                           R"("match_count":0,"current_match":0,"open":false})");
  // A null query is accepted like a missing one, so the query emptied by close stays empty.
  run("find_open", {{"query", nullptr}});
  EXPECT_EQ(run("find_status")["query"], "");
}

TEST_F(FindTest, ALoadInAWindowWithAnOpenFindSearchesAgainAndTellsTheWindow) {
  open_tab("https://a.example/");
  tools->default_answer = engine(3, 1);
  search("x");
  // Drains the events left by the setup and the search, so the single event counted below can only
  // come from the rerun.
  app.take_events();
  rerun_find_after_load(app, "main", "x", false);
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].event, "find-changed");
  EXPECT_EQ(events[0].payload["match_count"], 3);
}

TEST_F(FindTest, QueriesReachThePageAsLiterals) {
  EXPECT_EQ(json_quote_for_script("a\"b\\c\b\f\n\r\t\x01\x1f"),
            R"("a\"b\\c\b\f\n\r\t\u0001\u001f")");
  // Quoting alone leaves U+2028 as it is; the script builder is what turns it into an escape.
  EXPECT_EQ(json_quote_for_script("\u2028é"), "\"\u2028é\"");
  const std::string script = find_op_script(FindOp{FindOp::Kind::Search, "a\u2028b\u2029", false});
  // The raw string looks for the six-character escape, while the next check uses an ordinary
  // literal and so looks for the real separator character.
  EXPECT_NE(script.find(R"("query":"a\u2028b\u2029")"), std::string::npos);
  EXPECT_EQ(script.find("\u2028"), std::string::npos);
  EXPECT_EQ(replace_char("xéyé", U'é', "e"), "xeye");
  EXPECT_EQ(find_token().size(), 48u);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // prefix takes 16 of the 48 characters.
  EXPECT_EQ(find_token().rfind("__tovrelin_find_", 0), 0u);
}

}  // namespace
}  // namespace tov::browser::testing
