// The store with its writer thread: a page load's visit and title become one write of the
// history file, the file ends with the newest state, and nothing is written until the writer
// runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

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

// Holds the writer's thread inside a write of another file until `release` is set, so a test
// can look at the disk while writes are queued behind it.
struct HeldWriter {
  std::shared_ptr<DeferredWriter> writer = std::make_shared<DeferredWriter>(10s);
  std::promise<void> release;
  HeldWriter() {
    auto released = release.get_future().share();
    writer->schedule_now("held", [released] { released.wait(); });
  }
};

struct ClearCase {
  const char* name;
  const char* file;
  std::string seeded;
  void (*change)(Store&);
  void (*clear)(Store&);
  std::string cleared;
};

TEST(StoreWriter, AClearIsWrittenByTheWriterInTurnWithTheOtherWrites) {
  const ClearCase cases[] = {
      {"downloads", "downloads.json",
       R"({"next_id":1,"items":[{"id":1,"url":"https://old.example/a","fileName":"a","path":"/tmp/a","startedAt":1,"finishedAt":2,"state":"done","received":null,"total":null,"speed":null,"failure":null}]})",
       [](Store& s) { s.begin_download("https://new.example/b", "/tmp/b", 3); },
       [](Store& s) { s.clear_downloads(); }, R"({"next_id":2,"items":[]})"},
      {"history", "history.json",
       R"({"entries":[{"url":"https://old.example/","title":"Old","visited_at":1,"visit_id":1,"journey_id":1,"predecessor_id":null,"window_id":"main","tab_id":"tab-1"}]})",
       [](Store& s) {
         s.record_visit({"https://new.example/", "main", "tab-1", std::nullopt, 5});
       },
       [](Store& s) { s.clear_history(); }, R"({"entries":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write(c.file, c.seeded);
    dir.write(std::string(c.file) + ".corrupt", "an older copy");
    auto store = Store::load(dir.path());
    HeldWriter held;
    store->use_writer(held.writer);
    c.change(*store);
    c.clear(*store);
    // The caller wrote nothing itself: the clear waits its turn behind the writer's work, so
    // it can never cross a write of the same file.
    EXPECT_EQ(dir.read(c.file), c.seeded);
    held.release.set_value();
    store->flush();
    EXPECT_EQ(dir.read(c.file), c.cleared);
    EXPECT_FALSE(dir.exists(std::string(c.file) + ".corrupt"));
    EXPECT_FALSE(dir.exists(std::string(c.file) + ".tmp"));
  }
}

TEST(StoreWriter, ChangesAfterAClearKeepTheirRecordsAndNoCopyComesBack) {
  TempDir dir;
  dir.write("downloads.json", "not a downloads file");
  auto store = Store::load(dir.path());
  HeldWriter held;
  store->use_writer(held.writer);
  store->clear_downloads();
  store->begin_download("https://new.example/b", "/tmp/b", 3);
  held.release.set_value();
  store->flush();
  // One write carried both: the clear's (no copy of the unreadable file kept) with the newest
  // record in it.
  EXPECT_FALSE(dir.exists("downloads.json.corrupt"));
  auto reloaded = Store::load(dir.path());
  ASSERT_EQ(reloaded->downloads_snapshot().size(), 1u);
  EXPECT_EQ(reloaded->downloads_snapshot()[0].url, "https://new.example/b");
}

}  // namespace
}  // namespace tov::store
