#include "permissions/permission_stores.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/deferred_writer.h"
#include "unit/app_shell/temp_dir.h"

namespace tov::permissions {
namespace {

using tov::testing::read_text;
using tov::testing::TempDir;
using tov::testing::write_text;
using K = PermissionKind;
using S = PermissionState;

SiteOrigin origin(const char* address) {
  return *parse_origin(address);
}

class PermissionStore : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir / "permissions.json"; }
  bool written() const { return std::filesystem::exists(file()); }

  TempDir dir;
  SitePermissionStore store{dir.path(), {}};
};

TEST_F(PermissionStore, WritesOnlyWhenAnEffectiveStateChanges) {
  const auto site = origin("https://a.example");
  set_site_decision(store, site, K::Autoplay, S::Allow);  // already its default
  set_site_decision(store, site, K::Camera, S::Ask);      // nothing recorded
  set_site_decision(store, site, K::Unknown, S::Block);   // never recorded
  EXPECT_FALSE(written());
  EXPECT_EQ(list_permission_sites(store), std::vector<std::string>{"https://a.example"});

  set_site_decision(store, site, K::Camera, S::Block);
  set_site_decision(store, origin("http://b.example:8080"), K::LocalFonts, S::Allow);
  EXPECT_EQ(
      read_text(file()),
      "{\n  \"sites\": {\n    \"http://b.example:8080\": {\n      \"local_fonts\": \"allow\"\n"
      "    },\n    \"https://a.example\": {\n      \"camera\": \"block\",\n"
      "      \"autoplay\": \"allow\"\n    }\n  }\n}");

  // Back to ask removes the kind, and the site with its last kind.
  set_site_decision(store, origin("http://b.example:8080"), K::LocalFonts, S::Ask);
  set_site_decision(store, site, K::Camera, S::Ask);
  const std::string before = read_text(file());
  EXPECT_EQ(before,
            "{\n  \"sites\": {\n    \"https://a.example\": {\n      \"autoplay\": \"allow\"\n"
            "    }\n  }\n}");
  // Autoplay back to ask reads allow as before: the map changes, the file is not written.
  set_site_decision(store, site, K::Autoplay, S::Ask);
  EXPECT_TRUE(list_permission_sites(store).empty());
  EXPECT_EQ(site_permission_records(store, site)[6], (PermissionRecord{K::Autoplay, S::Allow}));
  EXPECT_EQ(read_text(file()), before);
}

TEST_F(PermissionStore, RecordsStartWithTheStandingKinds) {
  const auto site = origin("https://a.example");
  auto records = site_permission_records(store, site);
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(permission_records_json(records).dump().substr(0, 70),
            R"([{"kind":"camera","label":"Camera","state":"ask","defaultState":"ask"})");
  EXPECT_EQ(records[6], (PermissionRecord{K::Autoplay, S::Allow}));

  set_site_decision(store, site, K::WindowManagement, S::Block);
  set_site_decision(store, site, K::LocalFonts, S::Allow);
  set_site_decision(store, site, K::Autoplay, S::Block);
  records = site_permission_records(store, site);
  ASSERT_EQ(records.size(), 10u);
  EXPECT_EQ(records[6], (PermissionRecord{K::Autoplay, S::Block}));
  EXPECT_EQ(records[8], (PermissionRecord{K::LocalFonts, S::Allow}));
  EXPECT_EQ(records[9], (PermissionRecord{K::WindowManagement, S::Block}));
}

TEST_F(PermissionStore, FileContentIsKeptAsReadUntilCleared) {
  SitePermissionStore loaded(
      dir.path(), {{"HTTPS://A.example", {}},
                   {"https://b.example", {{K::Camera, S::Ask}, {K::Unknown, S::Allow}}}});
  // An upper-case member never matches a normalized origin; ask read from the file is the
  // default, so removing it writes nothing.
  EXPECT_EQ(site_permission_records(loaded, origin("https://a.example"))[0].state, S::Ask);
  set_site_decision(loaded, origin("https://b.example"), K::Camera, S::Ask);
  EXPECT_FALSE(written());
  EXPECT_EQ(site_permission_records(loaded, origin("https://b.example")).size(), 8u);
  EXPECT_EQ(list_permission_sites(loaded),
            (std::vector<std::string>{"HTTPS://A.example", "https://b.example"}));

  EXPECT_FALSE(forget_site(loaded, origin("https://c.example")));
  EXPECT_FALSE(written());
  EXPECT_EQ(clear_site_decisions(loaded), 2u);
  EXPECT_EQ(read_text(file()), "{\n  \"sites\": {}\n}");
  EXPECT_EQ(clear_site_decisions(loaded), 0u);
}

TEST_F(PermissionStore, PrivateStoreNeverWrites) {
  PrivateSitePermissions priv;
  set_site_decision(priv, origin("https://a.example"), K::Camera, S::Allow);
  EXPECT_EQ(*recorded_decision(priv, origin("https://a.example"), K::Camera), S::Allow);
  EXPECT_EQ(clear_site_decisions(priv), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(PermissionStore, AStoreWhoseFileCannotBeWrittenKeepsWorking) {
  std::filesystem::create_directories(file());  // a folder where the file goes
  ::testing::internal::CaptureStderr();
  set_site_decision(store, origin("https://a.example"), K::Camera, S::Allow);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(*recorded_decision(store, origin("https://a.example"), K::Camera), S::Allow);
}

// A store whose first write waits until the test lets it go.
class HeldStore : public SiteDecisions {
 public:
  explicit HeldStore(std::filesystem::path folder) : SiteDecisions(std::move(folder), {}) {}

  void release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  void wait_until_held() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_held; });
  }

 protected:
  Status write_file(const std::filesystem::path& target, const std::string& bytes) override {
    {
      std::unique_lock lock(m_mutex);
      if (!std::exchange(m_first_seen, true)) {
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
      }
    }
    return SiteDecisions::write_file(target, bytes);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_first_seen = false;
  bool m_held = false;
  bool m_released = false;
};

// Two changes save from two threads; the older copy reaches the disk late. The file must still
// end with the newer map.
TEST_F(PermissionStore, AnOlderSaveNeverOverwritesANewerOne) {
  HeldStore held(dir.path());
  std::thread first(
      [&] { set_site_decision(held, origin("https://a.example"), K::Camera, S::Allow); });
  held.wait_until_held();

  std::mutex mutex;
  std::condition_variable done;
  bool second_done = false;
  std::thread second([&] {
    set_site_decision(held, origin("https://b.example"), K::Camera, S::Block);
    std::lock_guard lock(mutex);
    second_done = true;
    done.notify_all();
  });
  {
    // A second save that ends while the first is held is the fault; one that waits for it is not.
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::milliseconds(200), [&] { return second_done; });
  }
  held.release();
  first.join();
  second.join();
  EXPECT_EQ(read_text(file()), permission_file_text(held.sites()));
  EXPECT_EQ(held.sites().size(), 2u);
}

TEST_F(PermissionStore, WrittenFileReadsBack) {
  set_site_decision(store, origin("https://a.example"), K::Microphone, S::Block);
  set_site_decision(store, origin("https://a.example"), K::Notifications, S::Allow);
  ::testing::internal::CaptureStderr();
  auto loaded = load_permission_file(dir.path());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[PERMISSION] loaded 1 site(s) from the permission store\n");
  EXPECT_FALSE(loaded.unreadable);
  EXPECT_EQ(loaded.sites, store.sites());
}

// A file that cannot be read or parsed is not lost to the first change: it is kept beside the
// new file as permissions.json.corrupt, byte for byte.
TEST_F(PermissionStore, AnUnreadableFileIsKeptAsACopyBeforeTheFirstSave) {
  const std::string cases[] = {
      "garbage",
      "[]",
      R"({"sites":{"https://a.example":{"camera":true}}})",
      R"({"sites":{},"sites":{}})",
      "{\"sites\":{\"https://a.example\":{\"camera\":\"allow\"}}}\xff",
  };
  for (const auto& text : cases) {
    TempDir folder;
    write_text(folder / "permissions.json", text);
    ::testing::internal::CaptureStderr();
    auto loaded = load_permission_file(folder.path());
    auto store = SitePermissionStore::from_file(folder.path(), std::move(loaded));
    set_site_decision(*store, origin("https://b.example"), K::Camera, S::Block);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(folder / "permissions.json.corrupt"), text) << text;
    EXPECT_EQ(read_text(folder / "permissions.json"), permission_file_text(store->sites())) << text;
    EXPECT_EQ(store->sites().size(), 1u) << text;
  }
}

// A readable file is replaced without a copy, and the decisions of a newer version (a kind or a
// state this one does not know) are written back as they were, unused: running this version
// once loses none of them.
TEST_F(PermissionStore, ANewerVersionsDecisionsAreWrittenBackAsTheyWere) {
  write_text(file(), R"({"sites":{"https://a.example":{"camera":"allow","holograms":"allow",)"
                     R"("microphone":"ask_once","scent":{"level":[1,2]}},)"
                     R"("https://c.example":{"geolocation":"until_tuesday"}}})");
  ::testing::internal::CaptureStderr();
  auto loaded = load_permission_file(dir.path());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[PERMISSION] loaded 2 site(s) from the permission store\n");
  auto loaded_store = SitePermissionStore::from_file(dir.path(), std::move(loaded));
  set_site_decision(*loaded_store, origin("https://b.example"), K::Midi, S::Allow);
  EXPECT_FALSE(std::filesystem::exists(dir / "permissions.json.corrupt"));
  EXPECT_EQ(*recorded_decision(*loaded_store, origin("https://a.example"), K::Camera), S::Allow);
  // Unused: the microphone's unknown state reads as its default.
  EXPECT_FALSE(recorded_decision(*loaded_store, origin("https://a.example"), K::Microphone));
  EXPECT_EQ(Json::parse(read_text(file())), Json::parse(R"({"sites":{
    "https://a.example":{"camera":"allow","holograms":"allow","microphone":"ask_once",
                         "scent":{"level":[1,2]}},
    "https://b.example":{"midi":"allow"},
    "https://c.example":{"geolocation":"until_tuesday"}}})"));

  // A decision made here replaces the kept one of its kind; forgetting a site forgets all of it.
  set_site_decision(*loaded_store, origin("https://a.example"), K::Microphone, S::Block);
  forget_site(*loaded_store, origin("https://c.example"));
  EXPECT_EQ(Json::parse(read_text(file())), Json::parse(R"({"sites":{
    "https://a.example":{"camera":"allow","microphone":"block","holograms":"allow",
                         "scent":{"level":[1,2]}},
    "https://b.example":{"midi":"allow"}}})"));
  EXPECT_EQ(clear_site_decisions(*loaded_store), 2u);
  EXPECT_EQ(read_text(file()), "{\n  \"sites\": {}\n}");
}

// Saves are handed to the writer's thread: the changing thread returns before the disk is
// touched, and the write that follows holds the newest map.
TEST_F(PermissionStore, SavesGoToTheWriterThread) {
  auto writer = std::make_shared<DeferredWriter>(std::chrono::hours(1));
  auto held = std::make_shared<SitePermissionStore>(dir.path(), SiteMap{});
  held->use_writer(writer);
  set_site_decision(*held, origin("https://a.example"), K::Camera, S::Allow);
  set_site_decision(*held, origin("https://b.example"), K::Camera, S::Block);
  EXPECT_FALSE(written());
  writer->flush();
  EXPECT_EQ(read_text(file()), permission_file_text(held->sites()));

  EXPECT_EQ(clear_site_decisions(*held), 2u);
  EXPECT_NE(read_text(file()), "{\n  \"sites\": {}\n}");
  writer->flush();
  EXPECT_EQ(read_text(file()), "{\n  \"sites\": {}\n}");
}

}  // namespace
}  // namespace tov::permissions
