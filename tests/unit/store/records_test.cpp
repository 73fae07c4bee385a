// Reading and writing history.json, downloads.json and closed.json.

#include <gtest/gtest.h>

#include <ostream>

#include "store/closed_tab_records.h"
#include "store/download_records.h"
#include "store/history_records.h"

namespace tov::store {
namespace {

// The name becomes part of the generated test's name, the text is the whole content handed to the
// reader, and accepted is the ok() expected of it. The struct keeps bare pointers, so rows need
// strings that outlive the test run, as literals do.
struct FileCase {
  const char* name;
  const char* text;
  bool accepted;
};
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// FileCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique
// within a suite, hence rows such as "null_window".
std::string case_name(const ::testing::TestParamInfo<FileCase>& info) {
  return info.param.name;
}

class HistoryRead : public ::testing::TestWithParam<FileCase> {};
TEST_P(HistoryRead, Table) {
  auto r = read_history_file(GetParam().text);
  // The reader's message is asked for only when the read failed, so a row that is wrongly rejected
  // prints the reason, while one that is wrongly accepted prints nothing extra.
  EXPECT_EQ(r.ok(), GetParam().accepted) << (r.ok() ? "" : r.message());
}
// The limits sit side by side: 18446744073709551615 is 2^64-1 and passes, one more is rejected.
// Times must be plain integers, so 1e3 fails although it equals 1000. Null is allowed for
// predecessor_id but not for window_id, unknown keys are ignored, and a repeated key fails even
// when both values agree. After the closing brace only whitespace may follow.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryRead,
    ::testing::Values(
        FileCase{"empty", R"({"entries":[]})", true},
        FileCase{"minimal", R"({"entries":[{"url":"u","title":"","visited_at":1}]})", true},
        FileCase{"extra_keys",
                 R"({"v":2,"entries":[{"url":"u","title":"t","visited_at":1,"x":null}]})", true},
        FileCase{"null_predecessor",
                 R"({"entries":[{"url":"u","title":"t","visited_at":1,"predecessor_id":null}]})",
                 true},
        FileCase{"largest",
                 R"({"entries":[{"url":"u","title":"t","visited_at":18446744073709551615}]})",
                 true},
        FileCase{"too_large",
                 R"({"entries":[{"url":"u","title":"t","visited_at":18446744073709551616}]})",
                 false},
        FileCase{"negative", R"({"entries":[{"url":"u","title":"t","visited_at":-5}]})", false},
        FileCase{"fraction", R"({"entries":[{"url":"u","title":"t","visited_at":1.5}]})", false},
        FileCase{"exponent", R"({"entries":[{"url":"u","title":"t","visited_at":1e3}]})", false},
        FileCase{"null_window",
                 R"({"entries":[{"url":"u","title":"t","visited_at":1,"window_id":null}]})", false},
        FileCase{"missing_title", R"({"entries":[{"url":"u","visited_at":1}]})", false},
        FileCase{"key_twice", R"({"entries":[{"url":"u","url":"u","title":"t","visited_at":1}]})",
                 false},
        FileCase{"entries_twice", R"({"entries":[],"entries":[]})", false},
        FileCase{"no_entries", R"({})", false}, FileCase{"trailing", R"({"entries":[]} x)", false},
        FileCase{"trailing_ws", "{\"entries\":[]}\n  ", true},
        FileCase{"entry_not_object", R"({"entries":[1]})", false}),
    case_name);

TEST(HistoryFile, DefaultsOfAbsentKeysAndWrittenForm) {
  auto r = read_history_file(R"({"entries":[{"url":"u","title":"t","visited_at":7}]})");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 1u);
  // Only url, title and visited_at were in the text. The two ids fall back to 0, the predecessor
  // to none, and the window and tab to empty strings.
  EXPECT_EQ((*r)[0], (HistoryEntry{"u", "t", 7, 0, 0, std::nullopt, "", ""}));
  // The writer leaves no key out: values that were absent on reading come back as 0, null or "",
  // in this fixed order.
  EXPECT_EQ(write_history_file(*r),
            R"({"entries":[{"url":"u","title":"t","visited_at":7,"visit_id":0,"journey_id":0,)"
            R"("predecessor_id":null,"window_id":"","tab_id":""}]})");
  EXPECT_EQ(write_history_file({}), R"({"entries":[]})");
  // The quotes in the title test escaping in both directions. The largest 64-bit time would come
  // back changed if it passed through a double, which cannot hold 2^64-1.
  HistoryEntry full{"https://a/", "A \"b\"", 18446744073709551615ull, 3, 2, 2, "main", "tab-4"};
  auto back = read_history_file(write_history_file({full}));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ((*back)[0], full);
}

class DownloadsRead : public ::testing::TestWithParam<FileCase> {};
TEST_P(DownloadsRead, Table) {
  auto r = read_downloads_file(GetParam().text);
  EXPECT_EQ(r.ok(), GetParam().accepted) << (r.ok() ? "" : r.message());
}
// Joins string literals at compile time: a fixed start of one item, the extra members, then the
// closing brackets. The extra text must bring its own leading comma, and TOV_DL("") gives an item
// that ends after startedAt, with no state.
#define TOV_DL(extra)                                                                           \
  R"({"next_id":3,"items":[{"id":3,"url":"u","fileName":"f","path":"/p/f","startedAt":1)" extra \
  "}]}"
// The state is required and matched by exact case, so "Done" fails where "done" passes. The
// "running" row shows that finishedAt, received, total, speed and failure may be absent, and
// "all_states_done" that speed and failure may be null. Item keys are in camel case while next_id
// is not, and file_name is not taken in place of fileName.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadsRead,
    ::testing::Values(
        FileCase{"empty", R"({"next_id":0,"items":[]})", true},
        FileCase{"running", TOV_DL(R"(,"state":"running")"), true},
        FileCase{
            "all_states_done",
            TOV_DL(
                R"(,"state":"done","finishedAt":2,"received":5,"total":5,"speed":null,"failure":null)"),
            true},
        FileCase{"unknown_key", TOV_DL(R"(,"state":"failed","mime":"x")"), true},
        FileCase{"state_case", TOV_DL(R"(,"state":"Done")"), false},
        FileCase{"state_missing", TOV_DL(""), false},
        FileCase{"state_number", TOV_DL(R"(,"state":3)"), false},
        FileCase{"failure_number", TOV_DL(R"(,"state":"failed","failure":1)"), false},
        FileCase{"no_next_id", R"({"items":[]})", false},
        FileCase{"no_items", R"({"next_id":0})", false},
        FileCase{
            "snake_case_keys",
            R"({"next_id":1,"items":[{"id":1,"url":"u","file_name":"f","path":"p","started_at":1,"state":"done"}]})",
            false}),
    case_name);
#undef TOV_DL

TEST(DownloadsFile, WrittenFormAndRunningStaysRunning) {
  DownloadsFile file;
  file.next_id = 9;
  file.items.push_back(Download{9, "https://x/f.zip", "f.zip", "/d/f.zip", 100, std::nullopt,
                                DownloadState::Running, std::nullopt, 50, std::nullopt,
                                std::nullopt});
  std::string text = write_downloads_file(file);
  EXPECT_EQ(text, R"({"next_id":9,"items":[{"id":9,"url":"https://x/f.zip","fileName":"f.zip",)"
                  R"("path":"/d/f.zip","startedAt":100,"finishedAt":null,"state":"running",)"
                  R"("received":null,"total":50,"speed":null,"failure":null}]})");
  // The reader hands a running download back as running. Turning it into a failed one is left to
  // Store::load, so this layer must keep the state as written.
  auto back = read_downloads_file(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, file);
  // The counter is written even with no items, so ids go on from 4 instead of starting again once
  // the list is empty.
  EXPECT_EQ(write_downloads_file(DownloadsFile{4, {}}), R"({"next_id":4,"items":[]})");
}

class ClosedRead : public ::testing::TestWithParam<FileCase> {};
TEST_P(ClosedRead, Table) {
  auto r = read_closed_tabs_file(GetParam().text);
  EXPECT_EQ(r.ok(), GetParam().accepted) << (r.ok() ? "" : r.message());
}
// An absent pinned is fine, but a present one must be a real boolean: null and 1 both fail. The
// favicon may be null, while index has no default and must be there.
INSTANTIATE_TEST_SUITE_P(
    Table, ClosedRead,
    ::testing::Values(
        FileCase{"empty", R"({"items":[]})", true},
        FileCase{"minimal", R"({"items":[{"url":"u","title":"t","index":0,"closed_at":1}]})", true},
        FileCase{
            "full",
            R"({"items":[{"url":"u","title":"t","index":0,"closed_at":1,"favicon":null,"pinned":true}]})",
            true},
        FileCase{"pinned_null",
                 R"({"items":[{"url":"u","title":"t","index":0,"closed_at":1,"pinned":null}]})",
                 false},
        FileCase{"pinned_number",
                 R"({"items":[{"url":"u","title":"t","index":0,"closed_at":1,"pinned":1}]})",
                 false},
        FileCase{"index_missing", R"({"items":[{"url":"u","title":"t","closed_at":1}]})", false},
        FileCase{"no_items", R"({"entries":[]})", false}),
    case_name);

TEST(ClosedTabsFile, WrittenForm) {
  EXPECT_EQ(write_closed_tabs_file({}), R"({"items":[]})");
  // Optional values are written out too: no favicon becomes null and pinned appears as false,
  // although the reader would accept the item without them.
  EXPECT_EQ(
      write_closed_tabs_file({ClosedTab{"u", "t", 2, 5, std::nullopt, false}}),
      R"({"items":[{"url":"u","title":"t","index":2,"closed_at":5,"favicon":null,"pinned":false}]})");
}

}  // namespace
}  // namespace tov::store
