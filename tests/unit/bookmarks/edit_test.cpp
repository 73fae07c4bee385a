/*
 * Checks the edits that work on a BookmarksFile in memory: reordering, moving, deleting, renaming
 * and adding records, and the repair of broken tree links and ids. The single-step edits run from
 * a table, where each row gets a new sample(), applies one edit and compares its outcome and the
 * tree, flattened to a string by describe(), with the expected ones. The separate tests after the
 * table look at returned records, cleaned names, times, and files whose parents loop, are missing
 * or share an id. Each test builds its own file, so no order between them matters.
 */
#include "store/bookmark_edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "printers.h"
#include "store/bookmark_tree.h"

namespace tov::store {
namespace {

constexpr std::uint64_t kNow = 1'700'000'000'000;

// An absent parent prints as "-", so a record at the top can't be mistaken for one that sits in a
// folder with id 0.
std::string place(const std::optional<std::uint64_t>& p) {
  return p ? std::to_string(*p) : std::string("-");
}

// The tree as the readers see it: folders in folder order as id<parent:position, then
// bookmarks in bookmark order as id@folder:position.
std::string describe(const BookmarksFile& file) {
  // Sorting is done on copies. The file under test keeps its stored order, which matters because
  // the tests also compare whole files, and that comparison is sensitive to the order of the
  // vectors.
  auto folders = file.folders;
  sort_bookmark_folders(folders);
  auto items = file.items;
  sort_bookmarks(items);
  std::string out;
  for (const auto& f : folders) {
    out +=
        "f" + std::to_string(f.id) + "<" + place(f.parent) + ":" + std::to_string(f.position) + " ";
  }
  out += "|";
  for (const auto& b : items) {
    out += " b" + std::to_string(b.id) + "@" + place(b.folder) + ":" + std::to_string(b.position);
  }
  // Names, titles, addresses, times and next_id are not part of the string, so an edit that
  // touches only those looks the same here and needs a check of its own.
  return out;
}

// Folder 1 (top) holds folder 2 which holds folder 3; folder 4 at the top. Bookmarks 5, 6, 7
// in folder 1 at positions 0, 1, 2; bookmark 8 at the top; bookmark 9 in folder 3.
BookmarksFile sample() {
  BookmarksFile f;
  // The counter holds the last id handed out, not the next free one: with 9 here, the next new
  // record gets 10. It has to cover the largest id below when records are added to the sample.
  f.next_id = 9;
  // The values run id, name, parent, added_at, position. Positions count from 0 again under each
  // parent, which is why folders 1, 2 and 3 all have position 0, and folders and bookmarks are
  // numbered apart.
  f.folders = {{1, "One", std::nullopt, 1, 0},
               {2, "Two", 1, 1, 0},
               {3, "Three", 2, 1, 0},
               {4, "Four", std::nullopt, 1, 1}};
  f.items = {{5, "https://a/", "a", 1, 1, 0},
             {6, "https://b/", "b", 1, 1, 1},
             {7, "https://c/", "c", 1, 1, 2},
             {8, "https://d/", "d", 1, std::nullopt, 0},
             {9, "https://e/", "e", 1, 3, 0}};
  return f;
}

// One row of the table. The edit changes the file it is handed in place and returns what it
// reports to the caller; the row's name becomes part of the gtest name, so it must be unique and
// made of letters, digits and underscores.
struct EditCase {
  const char* name;
  std::function<Outcome(BookmarksFile&)> edit;
  Outcome outcome;
  const char* tree;  // empty: unchanged from sample()
};

// The rows register under Table/BookmarkEdits, so the plain TESTs further down can use the same
// suite name without a clash between fixture classes.
class BookmarkEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(BookmarkEdits, Apply) {
  const auto& c = GetParam();
  BookmarksFile file = sample();
  EXPECT_EQ(c.edit(file), c.outcome);
  std::string expected = *c.tree ? c.tree : describe(sample());
  EXPECT_EQ(describe(file), expected);
  // The tree string would also match if an edit had altered a title, a time or the counter. Rows
  // that report Unchanged therefore compare the complete file; rename_same, for example, could not
  // fail on the string alone.
  if (c.outcome == Outcome::Unchanged) {
    EXPECT_EQ(file, sample());
  }
}

// Slots count the gaps in the list before the move. Bookmark 5 is at 0, so slots 0 and 1 leave it
// there, slot 2 puts it between 6 and 7, slot 3 is the end and slot 4 is refused. Deleting folder
// 1 lifts 5, 6 and 7 beside 8; by old position, then id, that gives 5(0), 8(0), 6(1), 7(2),
// renumbered 0 to 3. An unknown destination sends a bookmark to the top but leaves a folder where
// it is.
INSTANTIATE_TEST_SUITE_P(
    Table, BookmarkEdits,
    ::testing::Values(
        // Reorder a, b, c (5, 6, 7) within folder 1: slots are drop positions.
        EditCase{"reorder_to_own_slot", [](auto& f) { return reorder_bookmark(f, 5, 0); },
                 Outcome::Unchanged, ""},
        EditCase{"reorder_to_next_slot", [](auto& f) { return reorder_bookmark(f, 5, 1); },
                 Outcome::Unchanged, ""},
        EditCase{"reorder_to_2", [](auto& f) { return reorder_bookmark(f, 5, 2); },
                 Outcome::Changed,
                 "f1<-:0 f4<-:1 f2<1:0 f3<2:0 | b8@-:0 b6@1:0 b5@1:1 b7@1:2 b9@3:0"},
        EditCase{"reorder_to_end", [](auto& f) { return reorder_bookmark(f, 5, 3); },
                 Outcome::Changed,
                 "f1<-:0 f4<-:1 f2<1:0 f3<2:0 | b8@-:0 b6@1:0 b7@1:1 b5@1:2 b9@3:0"},
        EditCase{"reorder_past_end", [](auto& f) { return reorder_bookmark(f, 5, 4); },
                 Outcome::Unchanged, ""},
        EditCase{"reorder_last_to_front", [](auto& f) { return reorder_bookmark(f, 7, 0); },
                 Outcome::Changed,
                 "f1<-:0 f4<-:1 f2<1:0 f3<2:0 | b8@-:0 b7@1:0 b5@1:1 b6@1:2 b9@3:0"},
        EditCase{"reorder_unknown", [](auto& f) { return reorder_bookmark(f, 99, 0); },
                 Outcome::Unchanged, ""},
        // Moves across folders close the gap left behind and append at the end.
        EditCase{"move_bookmark_to_top", [](auto& f) { return move_bookmark(f, 6, std::nullopt); },
                 Outcome::Changed,
                 "f1<-:0 f4<-:1 f2<1:0 f3<2:0 | b8@-:0 b6@-:1 b5@1:0 b7@1:1 b9@3:0"},
        EditCase{"move_bookmark_deep", [](auto& f) { return move_bookmark(f, 8, 3); },
                 Outcome::Changed,
                 "f1<-:0 f4<-:1 f2<1:0 f3<2:0 | b5@1:0 b6@1:1 b7@1:2 b9@3:0 b8@3:1"},
        EditCase{"move_bookmark_same_folder", [](auto& f) { return move_bookmark(f, 5, 1); },
                 Outcome::Unchanged, ""},
        EditCase{"move_bookmark_missing_folder_to_top",
                 [](auto& f) { return move_bookmark(f, 9, 77); }, Outcome::Changed,
                 "f1<-:0 f4<-:1 f2<1:0 f3<2:0 | b8@-:0 b9@-:1 b5@1:0 b6@1:1 b7@1:2"},
        EditCase{"move_bookmark_missing_folder_already_top",
                 [](auto& f) { return move_bookmark(f, 8, 77); }, Outcome::Unchanged, ""},
        // Folder moves: never into itself or below itself.
        EditCase{"move_folder_into_itself", [](auto& f) { return move_bookmark_folder(f, 2, 2); },
                 Outcome::Unchanged, ""},
        EditCase{"move_folder_into_child", [](auto& f) { return move_bookmark_folder(f, 1, 2); },
                 Outcome::Unchanged, ""},
        EditCase{"move_folder_into_grandchild",
                 [](auto& f) { return move_bookmark_folder(f, 1, 3); }, Outcome::Unchanged, ""},
        EditCase{"move_folder_to_missing", [](auto& f) { return move_bookmark_folder(f, 2, 77); },
                 Outcome::Unchanged, ""},
        EditCase{"move_folder_to_same_parent",
                 [](auto& f) { return move_bookmark_folder(f, 2, 1); }, Outcome::Unchanged, ""},
        EditCase{"move_subtree_to_top",
                 [](auto& f) { return move_bookmark_folder(f, 2, std::nullopt); }, Outcome::Changed,
                 "f1<-:0 f4<-:1 f2<-:2 f3<2:0 | b8@-:0 b5@1:0 b6@1:1 b7@1:2 b9@3:0"},
        EditCase{"move_folder_under_sibling", [](auto& f) { return move_bookmark_folder(f, 1, 4); },
                 Outcome::Changed,
                 "f4<-:0 f2<1:0 f3<2:0 f1<4:0 | b8@-:0 b5@1:0 b6@1:1 b7@1:2 b9@3:0"},
        // Deleting moves children up and merges them by position, then id.
        EditCase{"delete_folder_with_children",
                 [](auto& f) { return delete_bookmark_folder(f, 2); }, Outcome::Changed,
                 "f1<-:0 f4<-:1 f3<1:0 | b8@-:0 b5@1:0 b6@1:1 b7@1:2 b9@3:0"},
        EditCase{"delete_top_folder", [](auto& f) { return delete_bookmark_folder(f, 1); },
                 Outcome::Changed, "f2<-:0 f4<-:1 f3<2:0 | b5@-:0 b8@-:1 b6@-:2 b7@-:3 b9@3:0"},
        EditCase{"delete_missing", [](auto& f) { return delete_bookmark_folder(f, 5); },
                 Outcome::Unchanged, ""},
        EditCase{"remove_keeps_gap", [](auto& f) { return remove_bookmark(f, 6); },
                 Outcome::Changed, "f1<-:0 f4<-:1 f2<1:0 f3<2:0 | b8@-:0 b5@1:0 b7@1:2 b9@3:0"},
        EditCase{"remove_missing", [](auto& f) { return remove_bookmark(f, 1); },
                 Outcome::Unchanged, ""},
        EditCase{"rename_same", [](auto& f) { return rename_bookmark(f, 5, "a"); },
                 Outcome::Unchanged, ""},
        EditCase{"rename_folder_same", [](auto& f) { return rename_bookmark_folder(f, 1, "One"); },
                 Outcome::Unchanged, ""},
        EditCase{"rename_folder_bookmark_id",
                 [](auto& f) { return rename_bookmark_folder(f, 5, "x"); }, Outcome::Unchanged, ""},
        EditCase{"set_url_taken", [](auto& f) { return set_bookmark_url(f, 5, "https://b/", 9); },
                 Outcome::Unchanged, ""},
        EditCase{"set_url_same", [](auto& f) { return set_bookmark_url(f, 5, "https://a/", 9); },
                 Outcome::Unchanged, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An address is stored at most once by add_bookmark. For a known one the stored record comes back,
// and the title and folder passed in are ignored.
TEST(BookmarkEdits, AddReturnsExistingAddressUnchanged) {
  BookmarksFile file = sample();
  auto again = add_bookmark(file, "https://b/", "other", 3, kNow);
  EXPECT_EQ(again.outcome, Outcome::Unchanged);
  EXPECT_EQ(again.record, sample().items[1]);
  EXPECT_EQ(file, sample());

  // Addresses are compared exactly, so the trailing space makes this a new one. Folder 77 doesn't
  // exist, which files the bookmark at the top, after bookmark 8 at position 0, hence position 1;
  // the empty title is stored as given.
  auto spaced = add_bookmark(file, "https://b/ ", "", 77, kNow);
  EXPECT_EQ(spaced.outcome, Outcome::Changed);
  EXPECT_EQ(spaced.record, (Bookmark{10, "https://b/ ", "", kNow, std::nullopt, 1}));
  EXPECT_EQ(file.next_id, 10u);
}

// An empty file counts from 0, so the folder takes id 1 and the bookmark id 2. Only ids are
// shared: folder "b" still gets position 0 inside folder 1, although a bookmark there already has
// position 0.
TEST(BookmarkEdits, FolderAndBookmarkShareOneCounter) {
  BookmarksFile file;
  auto folder = create_bookmark_folder(file, "  Reading \t", std::nullopt, kNow);
  auto bookmark = add_bookmark(file, "https://x/", "x", folder.id, kNow);
  EXPECT_EQ(folder, (BookmarkFolder{1, "Reading", std::nullopt, kNow, 0}));
  EXPECT_EQ(bookmark.record.id, 2u);
  EXPECT_EQ(bookmark.record.folder, 1u);
  EXPECT_EQ(bookmark.record.position, 0u);
  EXPECT_EQ(create_bookmark_folder(file, "b", 1, kNow).position, 0u);
  EXPECT_EQ(create_bookmark_folder(file, "c", std::nullopt, kNow).position, 1u);
}

// Trimming covers Unicode spaces such as U+3000, and a name with nothing left becomes "New
// folder". The limit counts characters, not bytes: 120 of the 200 two-byte letters stay, which is
// 240 bytes, and no letter is cut in half. The unknown parent 99 turns into the top level.
TEST(BookmarkEdits, FolderNameBlankOrLong) {
  BookmarksFile file;
  EXPECT_EQ(create_bookmark_folder(file, " \u3000 ", std::nullopt, kNow).name, "New folder");
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "\xC3\xA9";  // é, two bytes each
  auto folder = create_bookmark_folder(file, long_name, 99, kNow);
  EXPECT_EQ(folder.name, long_name.substr(0, 240));
  EXPECT_EQ(folder.parent, std::nullopt);
}

// A new address also replaces added_at with the time passed in, here 1 becomes kNow. The table's
// set_url_same row shows that setting the current address leaves the time alone.
TEST(BookmarkEdits, SetUrlMovesAddedAt) {
  BookmarksFile file = sample();
  EXPECT_EQ(set_bookmark_url(file, 5, "https://z/", kNow), Outcome::Changed);
  EXPECT_EQ(file.items[0].url, "https://z/");
  EXPECT_EQ(file.items[0].added_at, kNow);
}

// Folders 10 and 11 are each other's parent and 12 names a missing one, so all three are put at
// the top after the real top folders. Bookmarks are treated differently: 20 and 21 keep the
// missing folder 99 and are only renumbered, from 3 and 8 to 0 and 1. Both passes give the same
// parents and order, while the top positions 3, 4, 5 of the first become 2, 3, 4.
TEST(NormalizeBookmarks, OrphansAndCyclesGoToTheTop) {
  BookmarksFile file;
  file.folders = {{10, "cycA", 11, 0, 5}, {1, "top", std::nullopt, 0, 7},
                  {11, "cycB", 10, 0, 0}, {12, "orphan", 99, 0, 0},
                  {2, "child", 1, 0, 4},  {1, "dup", std::nullopt, 0, 7}};
  file.items = {{20, "u", "t", 0, 99, 3}, {21, "v", "t", 0, 99, 8}, {22, "w", "t", 0, 1, 5}};
  normalize_bookmarks(file);
  EXPECT_EQ(file.folders.size(), 6u);
  EXPECT_EQ(describe(file),
            "f1<-:0 f1<-:1 f10<-:3 f11<-:4 f12<-:5 f2<1:0 | b22@1:0 b20@99:0 b21@99:1");
  normalize_bookmarks(file);  // a second pass keeps a repaired tree as it is
  EXPECT_EQ(describe(file),
            "f1<-:0 f1<-:1 f10<-:2 f11<-:3 f12<-:4 f2<1:0 | b22@1:0 b20@99:0 b21@99:1");
}

// Names are joined with "/" and a slash inside a name is not escaped, so "a/b" in Reading reads
// like two levels. A missing parent (4), a loop (5 and 6) and an unknown id (42) all give no path
// instead of a partial one.
TEST(FolderPath, NamesFromTheTopAndNoneForBrokenChains) {
  std::vector<BookmarkFolder> folders = {{1, "Work", std::nullopt, 0, 0},
                                         {2, "Reading", 1, 0, 0},
                                         {3, "a/b", 2, 0, 0},
                                         {4, "lost", 9, 0, 0},
                                         {5, "x", 6, 0, 0},
                                         {6, "y", 5, 0, 0}};
  EXPECT_EQ(folder_path(folders, 3), "Work/Reading/a/b");
  EXPECT_EQ(folder_path(folders, 1), "Work");
  EXPECT_EQ(folder_path(folders, 4), std::nullopt);
  EXPECT_EQ(folder_path(folders, 5), std::nullopt);
  EXPECT_EQ(folder_path(folders, 42), std::nullopt);
}

TEST(MoveBookmarkFolder, EndsOnLoadedCycle) {
  BookmarksFile file;
  file.folders = {{1, "a", 2, 0, 0}, {2, "b", 1, 0, 0}, {3, "c", std::nullopt, 0, 0}};
  // The destination's chain loops without meeting folder 3: the walk ends and refuses.
  EXPECT_EQ(move_bookmark_folder(file, 3, 1), Outcome::Unchanged);
  // Here the edit cuts the loop: folder 1 leaves folder 2 and goes under 3, whose chain reaches
  // the top, and folder 2 stays below 1.
  EXPECT_EQ(move_bookmark_folder(file, 1, 3), Outcome::Changed);
  EXPECT_EQ(describe(file), "f3<-:0 f2<1:0 f1<3:0 |");
}

// renumbered counts the records that got a new id, while raised tells only whether the stored
// counter was below the largest id. Growth of next_id from handing out new ids doesn't count as
// raised.
TEST(RepairBookmarkIds, RepeatsTakeNewIdsAndTheCounterCoversEveryId) {
  struct Case {
    const char* name;
    BookmarksFile file;
    std::size_t renumbered;
    bool raised;
    std::vector<std::uint64_t> folder_ids;
    std::vector<std::uint64_t> bookmark_ids;
    std::uint64_t next_id;
  };
  const Case cases[] = {
      {"sound file", sample(), 0, false, {1, 2, 3, 4}, {5, 6, 7, 8, 9}, 9},
      {"counter below the largest id",
       [] {
         auto f = sample();
         f.next_id = 3;
         return f;
       }(),
       0,
       true,
       {1, 2, 3, 4},
       {5, 6, 7, 8, 9},
       9},
      {"bookmarks repeat an id: the first keeps it",
       [] {
         // The ids become 5, 5, 7, 5, 9. The two later fives take 10 and 11 from the counter at 9,
         // in stored order.
         auto f = sample();
         f.items[1].id = 5;
         f.items[3].id = 5;
         return f;
       }(),
       2,
       false,
       {1, 2, 3, 4},
       {5, 10, 7, 11, 9},
       11},
      {"a bookmark repeats a folder's id: the folder keeps it",
       [] {
         auto f = sample();
         f.items[0].id = 2;
         return f;
       }(),
       1,
       false,
       {1, 2, 3, 4},
       {10, 6, 7, 8, 9},
       10},
      {"both faults at once",
       [] {
         // The counter is lifted to the largest id, 8, before any id is handed out. Folders come
         // before bookmarks, so the second folder 1 becomes 9 and the second bookmark 8 becomes
         // 10.
         auto f = sample();
         f.next_id = 0;
         f.folders[3].id = 1;
         f.items[4].id = 8;
         return f;
       }(),
       2,
       true,
       {1, 2, 3, 9},
       {5, 6, 7, 8, 10},
       10},
  };
  // Taken by value because the repair changes the file in place and the table is const.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    const IdRepair repair = repair_bookmark_ids(c.file);
    EXPECT_EQ(repair.renumbered, c.renumbered);
    EXPECT_EQ(repair.raised_next_id, c.raised);
    EXPECT_EQ(repair.changed(), c.renumbered > 0 || c.raised);
    std::vector<std::uint64_t> folders, bookmarks;
    for (const auto& f : c.file.folders) folders.push_back(f.id);
    for (const auto& b : c.file.items) bookmarks.push_back(b.id);
    EXPECT_EQ(folders, c.folder_ids);
    EXPECT_EQ(bookmarks, c.bookmark_ids);
    EXPECT_EQ(c.file.next_id, c.next_id);
  }
}

}  // namespace
}  // namespace tov::store
