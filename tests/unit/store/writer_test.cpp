// The store with its writer thread: a page load's visit and title become one write of the
// history file, the file ends with the newest state, and nothing is written until the writer
// runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "store/store.h"
#include "temp_dir.h"

namespace tov::store {
namespace {

using namespace std::chrono_literals;
using tov::testing::TempDir;

TEST(StoreWriter, AVisitAndItsTitleBecomeOneWrite) {
  TempDir dir;
  auto store = Store::load(dir.path());
  auto writer = std::make_shared<DeferredWriter>(10s);
  store->use_writer(writer);
  store->record_visit({"https://a.example/", "main", "tab-1", std::nullopt, 1000});
  EXPECT_TRUE(store->set_visit_title("https://a.example/", "A page"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "history.json"));
  store->flush();
  EXPECT_EQ(writer->writes_done(), 1u);
  auto reloaded = Store::load(dir.path());
  auto history = reloaded->history();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].title, "A page");
}

TEST(StoreWriter, EveryPartReachesItsFileAtTheFlush) {
  TempDir dir;
  auto store = Store::load(dir.path());
  store->use_writer(std::make_shared<DeferredWriter>(10s));
  store->change_settings([](SettingsFile& s) { s.memory_saver = true; });
  store->begin_download("https://a.example/f.zip", (dir.path() / "f.zip").string(), 5);
  store->record_closed_tab(ClosedTab{"https://c.example/", "C", 0, 7, std::nullopt, false});
  store->update_bookmarks([](BookmarksFile& b) {
    Bookmark bookmark;
    bookmark.id = b.take_id();
    bookmark.url = "https://b.example/";
    bookmark.title = "B";
    bookmark.added_at = 9;
    b.items.push_back(bookmark);
    return Save::Yes;
  });
  store->flush();
  auto reloaded = Store::load(dir.path());
  EXPECT_TRUE(reloaded->memory_saver());
  EXPECT_EQ(reloaded->downloads_snapshot().size(), 1u);
  EXPECT_EQ(reloaded->closed_tabs().size(), 1u);
  EXPECT_EQ(reloaded->bookmarks().items.size(), 1u);
}

}  // namespace
}  // namespace tov::store
