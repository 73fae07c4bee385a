/*
 * Follows bookmarks from outside text into the store and back out. parse_bookmarks_file turns a
 * browser's roots tree or an export document into ImportEntry values, import_bookmark_entries
 * files these into a BookmarksFile while making folders and skipping known addresses, and
 * collect_export_entries with serialize_import_document goes the other way. The tests take the
 * steps one at a time and then as a round trip. Parsing keeps folder texts nearly as they were
 * written; splitting, trimming and shortening the names happens on import, so expectations about
 * the same folder differ between the two stages.
 */
#include "store/bookmark_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "printers.h"
#include "store/bookmark_edit.h"
#include "store/bookmark_export.h"
#include "store/bookmark_tree.h"

namespace tov::store {
namespace {

constexpr std::uint64_t kNow = 1'700'000'000'000;
// 13300000000000000 µs since 1601 is 2022-06-18 04:26:40 UTC.
constexpr std::uint64_t kJune2022 = 1'655'526'400'000;

// A function that returns a value can't use ASSERT_TRUE, which returns nothing. A missing fixture
// is therefore recorded as a failure with its name, and the caller goes on with an empty text.
std::string fixture(const char* name) {
  auto text = read_text_file(std::string(TOV_BOOKMARK_FIXTURES) + "/" + name);
  EXPECT_TRUE(text) << name;
  return text ? *text : std::string();
}

// Without a folder the entry holds a default FolderPath, whose text() is empty as an optional;
// that is a different thing from a path made of an empty string.
ImportEntry entry(std::string url, std::string title, std::optional<std::string> folder,
                  std::uint64_t added_at) {
  return ImportEntry{std::move(url), std::move(title),
                     folder ? FolderPath(std::move(*folder)) : FolderPath(), added_at};
}

// A path starts with the name of the root folder, and a folder with a blank name adds no piece, so
// its content appears directly under "Bookmarks bar". Dates that can't be used come out as 0. The
// vectors are compared in order, so the sequence of entries counts too.
TEST(ParseBookmarksFile, ChromiumRootsFoldersAndAddresses) {
  auto entries = parse_bookmarks_file(fixture("chromium_bookmarks.json"));
  ASSERT_TRUE(entries) << entries.message();
  std::vector<ImportEntry> expected = {
      entry("https://example.com/", "Example", "Bookmarks bar", kJune2022),
      entry("http://news.example/", "News site", "Bookmarks bar/News", kJune2022 + 123),
      entry("https://deep.example/", "Deep", "Bookmarks bar/News/Sub", 0),  // before 1970
      entry("https://blank.example/", "In blank", "Bookmarks bar", 0),      // blank folder
      entry("https://after.example/", "After blank", "Bookmarks bar", 0),
      entry("https://both.example/", "Both", "Bookmarks bar", 0),
      entry("https://noname.example/", "", "Bookmarks bar", 0),
      entry("https://huge.example/", "Huge date", "Bookmarks bar", 0),
      entry("https://letter.example/", "Letter", "Bookmarks bar", 0),
      entry("https://other.example/", "Other one", "Other bookmarks", kJune2022),
  };
  EXPECT_EQ(*entries, expected);
}

// The text is divided by 1000 and the 11644473600000 ms between 1601 and 1970 are taken off:
// 13300000000000000 gives 13300000000000 - 11644473600000 = 1655526400000. Zero means unknown, and
// it also stands for text that isn't a plain unsigned number, a value over 64 bits and a time
// before 1970. A leading plus is accepted, a space or minus is not.
TEST(ChromiumDate, ConvertsFrom1601Microseconds) {
  struct Case {
    // Held as Json so that the table can also pass a real number and null, which both give 0 even
    // where the number would be a good date.
    Json value;
    std::uint64_t millis;
  } cases[] = {
      {"13300000000000000", kJune2022},
      {"+13300000000000999", kJune2022},  // the remainder is dropped
      {"11644473600000000", 0},           // exactly 1970: unknown
      {"11644473600001000", 1},
      {"18446744073709551615", 18446744073709551ULL - 11644473600000ULL},
      {"18446744073709551616", 0},
      {"0", 0},
      {"", 0},
      {"+", 0},
      {"-1", 0},
      {" 1", 0},
      {"1.5", 0},
      {13300000000000000ULL, 0},  // a number, not a string
      {nullptr, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chromium_date_to_epoch_ms(c.value), c.millis) << c.value.dump();
  }
}

TEST(ParseBookmarksFile, ExportDocumentWithEscapesAndRepeatedKeys) {
  auto entries = parse_bookmarks_file(fixture("export_document.json"));
  ASSERT_TRUE(entries) << entries.message();
  ASSERT_EQ(entries->size(), 5u);
  EXPECT_EQ((*entries)[0], entry("https://a.example/", "A", "Work/Reading", 5));
  EXPECT_EQ((*entries)[1], entry("https://b.example/?q=\xC3\xA9&x=\"y\"\\",
                                 "Caf\xC3\xA9 \xF0\x9F\x98\x80\t", std::nullopt, 0));
  // The parser hands the folder text on as written, with its spaces and doubled slashes; the
  // import is what reduces it to Work and Reading.
  EXPECT_EQ((*entries)[2].folder.text(), "  /Work//Reading/ ");
  EXPECT_EQ((*entries)[4].title, "   ");  // the later of two "title" members counts
}

struct ParseFailure {
  const char* name;
  std::string text;
  const char* error;  // the whole error text, or its start when it ends with '*'
};

class ParseBookmarksFileRefuses : public ::testing::TestWithParam<ParseFailure> {};

TEST_P(ParseBookmarksFileRefuses, WithText) {
  const auto& c = GetParam();
  auto result = parse_bookmarks_file(c.text);
  ASSERT_FALSE(result) << c.name;
  std::string expected = c.error;
  // The star marks a prefix. It is used where the tail is the JSON parser's own wording, so that
  // those rows check only the part that comes before it.
  if (expected.ends_with('*')) {
    expected.pop_back();
    EXPECT_TRUE(result.message().starts_with(expected)) << result.message();
  } else {
    EXPECT_EQ(result.message(), expected);
  }
}

// Builds arrays nested to exactly the given depth, so the depth limit can be tested from both
// sides.
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

// One bad entry spoils the whole list: in entry_without_url the first entry is good, and still
// nothing is read. Links that are not web addresses are left out, so a file holding only those
// counts as having no bookmarks. With 200 brackets the error points at column 129, the first
// bracket beyond the 128 levels allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseBookmarksFileRefuses,
    ::testing::Values(
        ParseFailure{"letter", "hello", "not a bookmarks file: *"},
        ParseFailure{"empty_object", "{}", "no bookmarks found in this file"},
        ParseFailure{"empty_array", "[]", "no bookmarks found in this file"},
        ParseFailure{"empty_entries", R"({"entries":[]})", "no bookmarks found in this file"},
        ParseFailure{"entry_without_url", R"({"entries":[{"url":"https://a/"},{"title":"x"}]})",
                     "no bookmarks found in this file"},
        ParseFailure{"negative_added_at", R"({"entries":[{"url":"https://a/","added_at":-1}]})",
                     "no bookmarks found in this file"},
        ParseFailure{"fractional_added_at", R"({"entries":[{"url":"https://a/","added_at":1.5}]})",
                     "no bookmarks found in this file"},
        ParseFailure{"null_title", R"({"entries":[{"url":"https://a/","title":null}]})",
                     "no bookmarks found in this file"},
        ParseFailure{"only_non_web_links",
                     R"({"roots":{"other":{"children":[{"url":"javascript:x"},)"
                     R"({"url":"file:///a"}],"name":"O"}}})",
                     "no bookmarks found in this file"},
        ParseFailure{"roots_not_object", R"({"roots":[{"url":"https://a/"}]})",
                     "no bookmarks found in this file"},
        ParseFailure{"text_after_value", "{} x", "not a bookmarks file: *"},
        ParseFailure{"too_deep", nested_arrays(200),
                     "not a bookmarks file: recursion limit exceeded at line 1 column 129"},
        ParseFailure{"unclosed", "{\n  \"roots\": {", "not a bookmarks file: *"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseBookmarksFile, ErrorNamesLineAndColumn) {
  auto result = parse_bookmarks_file("hello");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.message().ends_with(" at line 1 column 1")) << result.message();
  // The bad word is on the second line, so this shows that line breaks are counted; the column is
  // left open.
  result = parse_bookmarks_file("{\n  \"a\": tru }");
  ASSERT_FALSE(result);
  EXPECT_NE(result.message().find(" at line 2 column "), std::string::npos) << result.message();
}

// At 128 levels the text still parses, so the complaint is about missing bookmarks and not about
// recursion.
TEST(ParseBookmarksFile, NestingUpToTheBoundIsRead) {
  EXPECT_EQ(parse_bookmarks_file(nested_arrays(128)).message(), "no bookmarks found in this file");
  // An export document in preference to roots only when it has entries.
  auto both = parse_bookmarks_file(
      R"({"entries":[],"roots":{"other":{"name":"O","children":[{"url":"https://r/"}]}}})");
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, std::vector<ImportEntry>{entry("https://r/", "", "O", 0)});
}

// Ids follow the order of work: folders 1 and 2 come before the bookmark 3 that needs them. Five
// entries give four bookmarks, yet folder 6 holds none of them, so a folder is made even for an
// entry that adds no bookmark. Names match by case, which keeps "work" apart from "Work". A time
// of 0 becomes kNow, titles are trimmed, and a blank title is replaced by the address.
TEST(ImportBookmarkEntries, FoldersDuplicatesAndTitles) {
  auto entries = parse_bookmarks_file(fixture("export_document.json"));
  ASSERT_TRUE(entries);
  BookmarksFile file;
  EXPECT_EQ(import_bookmark_entries(file, *entries, kNow), 4u);
  EXPECT_EQ(file.next_id, 8u);

  std::vector<BookmarkFolder> folders = {{1, "Work", std::nullopt, kNow, 0},
                                         {2, "Reading", 1, kNow, 0},
                                         {6, "Other", std::nullopt, kNow, 1},
                                         {7, "work", std::nullopt, kNow, 2}};
  auto sorted = file.folders;
  sort_bookmark_folders(sorted);
  std::vector<BookmarkFolder> expected_sorted = {folders[0], folders[2], folders[3], folders[1]};
  EXPECT_EQ(sorted, expected_sorted);

  auto items = file.items;
  sort_bookmarks(items);
  std::vector<Bookmark> expected = {
      {4, "https://b.example/?q=\xC3\xA9&x=\"y\"\\", "Caf\xC3\xA9 \xF0\x9F\x98\x80", kNow,
       std::nullopt, 0},
      {3, "https://a.example/", "A", 5, 2, 0},
      {5, "https://c.example/", "https://c.example/", kNow, 2, 1},
      {8, "https://d.example/", "https://d.example/", kNow, 7, 0},
  };
  EXPECT_EQ(items, expected);

  // The same file again adds nothing.
  BookmarksFile before = file;
  // The later time must leave no trace: known addresses are skipped, the folders are found again
  // and no id is used up.
  EXPECT_EQ(import_bookmark_entries(file, *entries, kNow + 1), 0u);
  EXPECT_EQ(file.items.size(), before.items.size());
  EXPECT_EQ(file.next_id, before.next_id);
}

// The new bookmarks 4 and 5 land after the one at position 0 but ahead of the one at 5, and the
// folder is then renumbered without gaps, which turns that 5 into 3. The path " Work " is trimmed
// before the lookup, so the stored folder is used.
TEST(ImportBookmarkEntries, NewBookmarksFollowExistingOnesOfPositionZero) {
  BookmarksFile file;
  file.next_id = 3;
  file.folders = {{1, "Work", std::nullopt, 1, 0}};
  file.items = {{2, "https://old0/", "o", 1, 1, 0}, {3, "https://old5/", "o", 1, 1, 5}};
  std::vector<ImportEntry> entries = {entry("https://n1/", "n", " Work ", 9),
                                      entry("https://n2/", "n", "Work", 9)};
  EXPECT_EQ(import_bookmark_entries(file, entries, kNow), 2u);
  auto items = file.items;
  sort_bookmarks(items);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].id, 2u);
  EXPECT_EQ(items[1].id, 4u);
  EXPECT_EQ(items[2].id, 5u);
  EXPECT_EQ(items[3].id, 3u);
  EXPECT_EQ(items[3].position, 3u);
  EXPECT_EQ(file.folders.size(), 1u);
}

// Ids show the steps: 3 and 4 are the long folder and "in", 5 and 6 their bookmarks. For "a / b"
// the prefix "a" is unknown and becomes folder 7, then the whole path "a/b" matches stored folder
// 1, which takes bookmark 8. Folder 9 is made for "padded", because the stored name keeps its
// space while the piece looked up has been trimmed.
TEST(ImportBookmarkEntries, LongPiecesAndStoredNamesWithSlashes) {
  std::string long_piece(150, 'x');
  BookmarksFile file;
  file.folders = {{1, "a/b", std::nullopt, 1, 0}, {2, " padded", std::nullopt, 1, 1}};
  file.next_id = 2;
  std::vector<ImportEntry> entries = {
      entry("https://1/", "t", long_piece + "/in", 1),
      entry("https://2/", "t", long_piece + "/in", 1),  // reuses the same two folders
      entry("https://3/", "t", "a / b", 1),             // a stored "a/b" matches the path a/b
      entry("https://4/", "t", "padded", 1),            // " padded" can never match
  };
  EXPECT_EQ(import_bookmark_entries(file, entries, kNow), 4u);
  ASSERT_EQ(file.folders.size(), 6u);
  auto find = [&](std::uint64_t id) {
    for (const auto& f : file.folders)
      if (f.id == id) return f;
    // An unknown id gives a default folder, so a missing one shows up as a failed comparison of
    // its name or parent.
    return BookmarkFolder{};
  };
  EXPECT_EQ(find(3).name, std::string(120, 'x'));
  EXPECT_EQ(find(4).parent, 3u);
  for (const auto& b : file.items) {
    if (b.url == "https://2/") {
      EXPECT_EQ(b.folder, 4u);
    }
    if (b.url == "https://3/") {
      EXPECT_EQ(b.folder, 1u);
    }
  }
  EXPECT_EQ(find(7).name, "a");  // the path "a" itself was not in the map
  EXPECT_EQ(find(9).name, "padded");

  // A later import compares the stored, shortened name and makes another folder.
  BookmarksFile again = file;
  // Within one import the full 150 characters identify the folder, which is why the second entry
  // reused it. Here the stored path has only 120, so there is no match and the count goes from 6
  // to 7.
  EXPECT_EQ(import_bookmark_entries(again, {entry("https://5/", "t", long_piece, 1)}, kNow), 1u);
  EXPECT_EQ(again.folders.size(), 7u);
}

// The pieces repeat every seven levels, so equal names must be told apart by their place in the
// path. Both entries share one chain of 3000 folders, and the export has to rebuild the same text
// from the parent links.
TEST(ImportBookmarkEntries, DeepPathIsLinearAndReused) {
  std::string path;
  const int depth = 3000;
  for (int i = 0; i < depth; ++i) path += (i ? "/" : "") + std::to_string(i % 7);
  BookmarksFile file;
  std::vector<ImportEntry> entries = {entry("https://deep/", "", path, 1),
                                      entry("https://deep2/", "", path, 1)};
  EXPECT_EQ(import_bookmark_entries(file, entries, kNow), 2u);
  EXPECT_EQ(file.folders.size(), static_cast<std::size_t>(depth));
  EXPECT_EQ(file.items[0].folder, file.items[1].folder);
  EXPECT_EQ(collect_export_entries(file)[0].folder.text(), path);
}

TEST(ImportBookmarkEntries, LongFolderNameIsHeldOnceAndResolvedOnce) {
  // A hostile file: one folder with a very long name holding many bookmarks. Every entry
  // shares the folder's path instead of holding a copy of it.
  const std::string name(100000, 'n');
  // A copy of the name in each entry would take 2000 times 100000 bytes, about 200 MB.
  std::string text = R"({"roots":{"other":{"name":")" + name + R"(","children":[)";
  const int count = 2000;
  for (int i = 0; i < count; ++i) {
    if (i) text += ",";
    text += R"({"name":"x","url":"https://)" + std::to_string(i) + R"(/"})";
  }
  text += R"(,{"name":" a / b ","children":[{"url":"https://slash/"}]}]}}})";
  auto entries = parse_bookmarks_file(text);
  ASSERT_TRUE(entries) << entries.message();
  ASSERT_EQ(entries->size(), static_cast<std::size_t>(count + 1));
  // Index count - 1 is the last bookmark directly in the long folder; the final entry lies one
  // folder deeper and has another path. An equal link shows that the path itself is shared, which
  // comparing the texts could not.
  EXPECT_EQ((*entries)[0].folder.link(), (*entries)[count - 1].folder.link());
  EXPECT_EQ(entries->back().folder.text(), name + "/a / b");

  BookmarksFile file;
  EXPECT_EQ(import_bookmark_entries(file, *entries, kNow), static_cast<std::uint64_t>(count + 1));
  ASSERT_EQ(file.folders.size(), 3u);  // the long one (cut to 120), "a" and "b" below it
  EXPECT_EQ(file.folders[0].name, std::string(120, 'n'));
  EXPECT_EQ(file.folders[1].name, "a");
  EXPECT_EQ(file.folders[2].name, "b");
  EXPECT_EQ(file.folders[2].parent, file.folders[1].id);
  for (const auto& b : file.items) {
    EXPECT_EQ(b.folder, b.url == "https://slash/" ? file.folders[2].id : file.folders[0].id);
  }
}

TEST(ExportDocument, ExactIndentedForm) {
  EXPECT_EQ(serialize_import_document({}), "{\n  \"entries\": []\n}");
  EXPECT_EQ(serialize_import_document(
                {entry("u", "t\x01\"\xC3\xA9", std::nullopt, 5), entry("v", "", "A/B", 0)}),
            "{\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"url\": \"u\",\n"
            "      \"title\": \"t\\u0001\\\"\xC3\xA9\",\n"
            "      \"folder\": null,\n"
            "      \"added_at\": 5\n"
            "    },\n"
            "    {\n"
            "      \"url\": \"v\",\n"
            "      \"title\": \"\",\n"
            "      \"folder\": \"A/B\",\n"
            "      \"added_at\": 0\n"
            "    }\n"
            "  ]\n"
            "}");
}

// The times are above 0 and the titles are not blank on purpose, since the import replaces both of
// these and the trees would then differ.
TEST(ExportDocument, RoundTripGivesTheSameTree) {
  BookmarksFile file;
  auto work = create_bookmark_folder(file, "Work", std::nullopt, 10);
  auto reading = create_bookmark_folder(file, "Reading", work.id, 11);
  create_bookmark_folder(file, "Empty", std::nullopt, 12);  // no bookmarks: not exported
  add_bookmark(file, "https://1/", "One", reading.id, 100);
  add_bookmark(file, "https://2/", "Two \xE2\x9C\x93", std::nullopt, 200);
  add_bookmark(file, "https://3/", "Three", work.id, 300);
  add_bookmark(file, "https://4/", "Four", reading.id, 400);
  // Added by hand because create_bookmark_folder would put a folder with an unknown parent at the
  // top, and this one needs a broken chain.
  file.folders.push_back({77, "Lost", 99, 1, 0});
  add_bookmark(file, "https://5/", "Five", std::nullopt, 500);
  file.items.back().folder = 77;  // a folder without a path exports as null

  auto exported = collect_export_entries(file);
  auto document = serialize_import_document(exported);
  auto read_back = parse_bookmarks_file(document);
  ASSERT_TRUE(read_back) << read_back.message();
  EXPECT_EQ(*read_back, exported);
  EXPECT_EQ(exported[4].folder.text(), std::nullopt);

  // The import files its bookmarks in tree order: compare by address.
  BookmarksFile copy;
  EXPECT_EQ(import_bookmark_entries(copy, *read_back, kNow), 5u);
  auto by_url = [](std::vector<ImportEntry> list) {
    std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.url < b.url; });
    return list;
  };
  EXPECT_EQ(by_url(collect_export_entries(copy)), by_url(exported));
  // Neither "Empty" nor "Lost" comes back, as the document names folders only through the paths of
  // its entries. The parent is made before its child.
  std::vector<std::string> names;
  for (const auto& f : copy.folders) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Work", "Reading"}));
}

// The expected texts are the Linux ones for errors 2 and 21. The name "missing" must never be
// created in this directory, which may remain from an earlier run.
TEST(ReadTextFile, SystemErrorsAndUtf8) {
  auto dir = std::filesystem::path(::testing::TempDir()) / "bookmark_read_test";
  std::filesystem::create_directories(dir);
  auto missing = read_text_file((dir / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
  auto folder = read_text_file(dir.string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.message(), "Is a directory (os error 21)");
  { std::ofstream(dir / "latin1") << "{\"a\":\"caf\xE9\"}"; }
  // The braces around the write close the stream, so the bytes are on disk before they are read.
  // E9 opens a three-byte UTF-8 sequence, but a quote follows it, so the text is invalid.
  auto latin1 = read_text_file((dir / "latin1").string());
  ASSERT_FALSE(latin1);
  EXPECT_EQ(latin1.message(), "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace tov::store
