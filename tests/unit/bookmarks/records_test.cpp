/*
 * Pins the stored JSON form of a bookmarks file from both sides. Writing is checked against exact
 * text, reading against whole records, and a table lists the inputs that read_bookmarks_file
 * refuses. The reader fills in a few absent fields and skips unknown keys, but a single wrong
 * value anywhere makes it refuse the complete text. It doesn't judge the tree: links between
 * folders come back as stored.
 */
#include "store/bookmark_records.h"

#include <gtest/gtest.h>

#include <string>

#include "printers.h"

namespace tov::store {
namespace {

TEST(BookmarkRecords, WritesCompactFormInRecordOrder) {
  BookmarksFile file;
  file.next_id = 3;
  file.items.push_back({2, "https://a.example/", "A \"q\"", 1700, 1, 0});
  file.items.push_back({3, "https://b.example/", "", 5, std::nullopt, 4});
  file.folders.push_back({1, "Work", std::nullopt, 9, 0});
  EXPECT_EQ(write_bookmarks_file(file),
            R"({"next_id":3,"items":[{"id":2,"url":"https://a.example/","title":"A \"q\"",)"
            R"("added_at":1700,"folder":1,"position":0},{"id":3,"url":"https://b.example/",)"
            R"("title":"","added_at":5,"folder":null,"position":4}],"folders":[{"id":1,)"
            R"("name":"Work","parent":null,"added_at":9,"position":0}]})");
  EXPECT_EQ(write_bookmarks_file(BookmarksFile{}), R"({"next_id":0,"items":[],"folders":[]})");
}

// The largest 64-bit value must survive, which it would not if numbers passed through a double,
// exact only up to 2^53. Folder 7 is its own parent here and is read back that way.
TEST(BookmarkRecords, RoundTripsIncludingLargestId) {
  BookmarksFile file;
  file.next_id = 18446744073709551615ULL;
  file.items.push_back({18446744073709551615ULL, "u\xC3\xA9", "t\n", 0, 7, 2});
  file.folders.push_back({7, "F", 7, 1, 18446744073709551615ULL});
  auto back = read_bookmarks_file(write_bookmarks_file(file));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, file);
}

// A bookmark without folder and position is at the top at 0, and the folders list may be absent as
// well. Space around the document is allowed.
TEST(BookmarkRecords, DefaultsAndUnknownKeys) {
  auto file = read_bookmarks_file(
      R"( {"extra":[1,{"x":2}],"next_id":4,"items":[{"id":1,"url":"u","title":"t",)"
      R"("added_at":2,"more":true}]} )");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->next_id, 4u);
  ASSERT_EQ(file->items.size(), 1u);
  EXPECT_EQ(file->items[0].folder, std::nullopt);
  EXPECT_EQ(file->items[0].position, 0u);
  EXPECT_TRUE(file->folders.empty());
}

struct Unreadable {
  const char* name;
  std::string text;
};

class BookmarkRecordsRefuse : public ::testing::TestWithParam<Unreadable> {};

TEST_P(BookmarkRecordsRefuse, WholeFile) {
  EXPECT_FALSE(read_bookmarks_file(GetParam().text)) << GetParam().name;
}

const std::string kItem = R"({"id":1,"url":"u","title":"t","added_at":2})";

// Absent and null are not the same: position and folders may be left out but not be null, while a
// null folder is valid. Numbers must be written as plain integers, so 1e2 fails although it equals
// 100, and 18446744073709551616 is one more than 64 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Table, BookmarkRecordsRefuse,
    ::testing::Values(
        Unreadable{"no next_id", R"({"items":[]})"}, Unreadable{"no items", R"({"next_id":0})"},
        Unreadable{
            "folder as text",
            R"({"next_id":1,"items":[{"id":1,"url":"u","title":"t","added_at":2,"folder":"3"}]})"},
        Unreadable{"negative", R"({"next_id":-5,"items":[]})"},
        Unreadable{"fraction", R"({"next_id":1.5,"items":[]})"},
        Unreadable{"exponent", R"({"next_id":1e2,"items":[]})"},
        Unreadable{"too large", R"({"next_id":18446744073709551616,"items":[]})"},
        Unreadable{"key twice", R"({"next_id":0,"next_id":0,"items":[]})"},
        Unreadable{"key twice inside",
                   R"({"next_id":0,"items":[{"id":1,"id":1,"url":"u","title":"t","added_at":2}]})"},
        Unreadable{"text after", R"({"next_id":0,"items":[]} x)"},
        Unreadable{
            "null position",
            R"({"next_id":1,"items":[{"id":1,"url":"u","title":"t","added_at":2,"position":null}]})"},
        Unreadable{"null folders", R"({"next_id":0,"items":[],"folders":null})"},
        Unreadable{"folder without name",
                   R"({"next_id":0,"items":[],"folders":[{"id":1,"added_at":0}]})"},
        Unreadable{"item not object", R"({"next_id":0,"items":[1]})"},
        Unreadable{"not utf8",
                   "{\"next_id\":0,\"items\":[{\"id\":1,\"url\":\"\xFF\",\"title\":\"t\",\"added_"
                   "at\":2}]}"},
        Unreadable{"array", "[]"}, Unreadable{"empty", ""}),
    [](const auto& info) {
      // Gtest allows only letters, digits and underscores in these names, so "key twice" becomes
      // key_twice. Two names that differ only in punctuation would clash.
      std::string n = info.param.name;
      for (auto& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// The keys come out in the order of the fields and not sorted, the same order that the file itself
// uses.
TEST(BookmarkRecords, AnswerJsonKeepsRecordOrder) {
  Bookmark b{5, "u", "t", 1, std::nullopt, 2};
  EXPECT_EQ(bookmark_json(b).dump(),
            R"({"id":5,"url":"u","title":"t","added_at":1,"folder":null,"position":2})");
  BookmarkFolder f{6, "n", 5, 3, 0};
  EXPECT_EQ(bookmark_folder_json(f).dump(),
            R"({"id":6,"name":"n","parent":5,"added_at":3,"position":0})");
}

}  // namespace
}  // namespace tov::store
