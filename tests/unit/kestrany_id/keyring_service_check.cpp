// The Secret Service keyring against a real gnome-keyring on a private session bus (see
// CMakeLists.txt: each run gets its own bus and keyring, so locking it touches nothing else).

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/parking.h"

#include "kestrany_id/secret_service_keyring.h"

namespace tov::keyring {
namespace {

const std::string kService = "app.tovrelin.Tests.keyring";

std::string unique_account(const char* name) {
  return std::string(name) + "-" + std::to_string(g_get_monotonic_time());
}

TEST(SecretServiceKeyring, RoundTripReplaceAndDelete) {
  SecretServiceKeyring keyring;
  auto account = unique_account("round-trip");

  auto missing = keyring.get(kService, account);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().fault, KeyringFault::NoEntry) << missing.error().cause;
  auto missing_delete = keyring.remove(kService, account);
  ASSERT_FALSE(missing_delete);
  EXPECT_EQ(missing_delete.error().fault, KeyringFault::NoEntry);
  EXPECT_TRUE(remove_if_present(keyring, kService, account));

  const std::string first = R"({"verifier":"a","state":"é \u0000","started_at":1})";
  ASSERT_TRUE(keyring.set(kService, account, first));
  auto read = keyring.get(kService, account);
  ASSERT_TRUE(read) << read.error().cause;
  EXPECT_EQ(*read, first);

  ASSERT_TRUE(keyring.set(kService, account, "second"));
  EXPECT_EQ(*keyring.get(kService, account), "second");
  // Another account on the same service is a separate entry.
  EXPECT_FALSE(keyring.get(kService, account + "-other"));

  ASSERT_TRUE(keyring.remove(kService, account));
  EXPECT_EQ(keyring.get(kService, account).error().fault, KeyringFault::NoEntry);
}

TEST(SecretServiceKeyring, EntriesCarryTheirNamingAttributes) {
  SecretServiceKeyring keyring;
  auto account = unique_account("attributes");
  ASSERT_TRUE(keyring.set(kService, account, "secret"));
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(
      &(const SecretSchema&)SecretSchema{"org.freedesktop.Secret.Generic",
                                         SECRET_SCHEMA_DONT_MATCH_NAME,
                                         {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}},
      nullptr, &error, "service", kService.c_str(), "username", account.c_str(), "target",
      "default", nullptr);
  ASSERT_EQ(error, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "secret");
  secret_password_free(found);
  EXPECT_TRUE(keyring.remove(kService, account));
}

TEST(SecretServiceKeyring, SeveralMatchingEntriesAreAmbiguous) {
  SecretServiceKeyring keyring;
  auto account = unique_account("twice");
  // Two items with the same names, written past the keyring layer's replace.
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_LOAD_ITEMS, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  for (int i = 0; i < 2; ++i) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, (gpointer) "service", (gpointer)kService.c_str());
    g_hash_table_insert(attributes, (gpointer) "username", (gpointer)account.c_str());
    g_hash_table_insert(attributes, (gpointer) "target", (gpointer) "default");
    g_hash_table_insert(attributes, (gpointer) "copy", (gpointer)(i ? "1" : "0"));
    SecretValue* value = secret_value_new("x", 1, "text/plain");
    SecretItem* item = secret_item_create_sync(collection, nullptr, attributes, "copy", value,
                                               SECRET_ITEM_CREATE_NONE, nullptr, &error);
    ASSERT_NE(item, nullptr) << (error ? error->message : "");
    g_object_unref(item);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
  }
  g_object_unref(collection);
  g_object_unref(service);

  EXPECT_EQ(keyring.get(kService, account).error().fault, KeyringFault::Ambiguous);
  EXPECT_EQ(keyring.remove(kService, account).error().fault, KeyringFault::Ambiguous);
  EXPECT_EQ(keyring.set(kService, account, "y").error().fault, KeyringFault::Ambiguous);
}

// Declines the keyring's unlock prompt, as a user pressing Escape in the desktop's prompt would
// (on the session's X display, see CMakeLists.txt), for as long as it lives; tells whether a
// prompt was shown. Nobody can type the password here, so only the declined road is driven.
class PromptDecliner {
 public:
  PromptDecliner() : m_thread([this] { run(); }) {}
  ~PromptDecliner() {
    m_stop = true;
    m_thread.join();
  }
  bool prompted() const { return m_prompted; }

 private:
  void run() {
    while (!m_stop) {
      if (std::system("xdotool search --onlyvisible --name 'Keyring' >/dev/null 2>&1") == 0) {
        m_prompted = true;  // before the answer, so the operation cannot end unseen
        (void)std::system(
            "xdotool search --onlyvisible --name 'Keyring' windowfocus "
            "key --clearmodifiers Escape >/dev/null 2>&1");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_prompted{false};
  std::thread m_thread;
};

// Locks the default collection, as the desktop does on its own.
void lock_default_collection() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_EQ(locked, 1);
  g_object_unref(collection);
  g_object_unref(service);
}

// The desktop's unlock prompts on the screen.
int prompts_on_screen() {
  int count = 0;
  FILE* found = popen("xdotool search --onlyvisible --name 'Keyring' 2>/dev/null", "r");
  if (!found) return 0;
  char line[64];
  while (std::fgets(line, sizeof line, found)) ++count;
  pclose(found);
  return count;
}

// These run in their own process (see CMakeLists.txt): one entry is written, then the
// collection is locked for good.
class SecretServiceKeyringLocked : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_account = unique_account("locked");
    SecretServiceKeyring keyring;
    ASSERT_TRUE(keyring.set(kService, s_account, "kept"));
    lock_default_collection();
  }
  void SetUp() override {
    // Each test starts as if the user had just acted.
    keyring.forget_declined_unlock();
  }

  static std::string s_account;
  SecretServiceKeyring keyring;
  const std::string& account = s_account;
};
std::string SecretServiceKeyringLocked::s_account;

// First: the keys that decline a prompt in the other tests could reach this one's.
TEST_F(SecretServiceKeyringLocked, ReadsWaitingForThePromptHoldNoThreadAndShareOnePrompt) {
  constexpr int kReads = 12;
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<KeyringError> errors;
  std::atomic<int> runs{0};
  const auto repost = [](std::function<void()> again) { std::thread(std::move(again)).detach(); };
  // Each read runs as a parkable task on this thread: a read that waited for the prompt would
  // hold this thread until the prompt is answered, which nobody does before the loop ends.
  for (int i = 0; i < kReads; ++i) {
    run_parkable(
        [&] {
          ++runs;
          auto read = keyring.get(kService, account);
          if (current_task_parked()) return;
          std::lock_guard lock(mutex);
          errors.push_back(read ? KeyringError{KeyringFault::Failed, "read"} : read.error());
          answered.notify_all();
        },
        repost);
  }
  EXPECT_EQ(runs, kReads);
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(errors.empty());
  }
  // One prompt on the screen, which stays up as long as the user leaves it.
  for (int i = 0; i < 500 && prompts_on_screen() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(prompts_on_screen(), 1);

  PromptDecliner decliner;
  std::unique_lock lock(mutex);
  ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(30),
                                [&] { return errors.size() == std::size_t{kReads}; }));
  for (const auto& error : errors) EXPECT_EQ(error.fault, KeyringFault::Locked) << error.cause;
  EXPECT_EQ(runs, 2 * kReads);
}

TEST_F(SecretServiceKeyringLocked, ALockedCollectionIsAnErrorNeverNoEntry) {
  // Each operation asks for the unlock; declined, it fails as locked, never as missing. Between
  // them the user acts again (a declined prompt is otherwise not raised again).
  {
    PromptDecliner decliner;
    auto read = keyring.get(kService, account);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().fault, KeyringFault::Locked) << read.error().cause;
    EXPECT_TRUE(decliner.prompted());
  }
  keyring.forget_declined_unlock();
  {
    PromptDecliner decliner;
    auto removed = keyring.remove(kService, account);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().fault, KeyringFault::Locked) << removed.error().cause;
    EXPECT_FALSE(remove_if_present(keyring, kService, account));
    EXPECT_TRUE(decliner.prompted());
  }
  keyring.forget_declined_unlock();
  {
    PromptDecliner decliner;
    auto written = keyring.set(kService, account, "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().fault, KeyringFault::Locked) << written.error().cause;
    EXPECT_TRUE(decliner.prompted());
  }
}

TEST_F(SecretServiceKeyringLocked, ADeclineIsRememberedUntilTheUserActs) {
  {
    PromptDecliner decliner;
    EXPECT_EQ(keyring.get(kService, account).error().fault, KeyringFault::Locked);
    EXPECT_TRUE(decliner.prompted());
  }
  {
    // A read on a timer, a write, a delete: all fail at once, with nothing on the screen.
    PromptDecliner decliner;
    for (int i = 0; i < 3; ++i) {
      auto read = keyring.get(kService, account);
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().fault, KeyringFault::Locked);
      EXPECT_EQ(read.error().cause, "the keyring holding this entry is locked");
    }
    EXPECT_EQ(keyring.set(kService, account, "x").error().fault, KeyringFault::Locked);
    EXPECT_EQ(keyring.remove(kService, account).error().fault, KeyringFault::Locked);
    EXPECT_FALSE(decliner.prompted());
  }
  keyring.forget_declined_unlock();
  {
    PromptDecliner decliner;
    EXPECT_EQ(keyring.get(kService, account).error().fault, KeyringFault::Locked);
    EXPECT_TRUE(decliner.prompted());
  }
}

TEST_F(SecretServiceKeyringLocked, WithoutPromptingALockedEntryFailsAtOnce) {
  PromptDecliner decliner;
  EXPECT_EQ(keyring.get(kService, account, Prompting::Never).error().fault, KeyringFault::Locked);
  EXPECT_EQ(keyring.set(kService, account, "x", Prompting::Never).error().fault,
            KeyringFault::Locked);
  PromptlessKeyring promptless(keyring);
  EXPECT_EQ(promptless.remove(kService, account).error().fault, KeyringFault::Locked);
  EXPECT_FALSE(decliner.prompted());
}

TEST(SecretServiceKeyringNoBus, EveryOperationIsUnavailable) {
  // Only meaningful before anything in this process reached the bus: its own process.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tovrelin-test-bus", 1);
  SecretServiceKeyring keyring;
  EXPECT_EQ(keyring.get(kService, "a").error().fault, KeyringFault::Unavailable);
  EXPECT_EQ(keyring.set(kService, "a", "b").error().fault, KeyringFault::Unavailable);
  auto removed = keyring.remove(kService, "a");
  EXPECT_EQ(removed.error().fault, KeyringFault::Unavailable);
  EXPECT_FALSE(removed.error().cause.empty());
}

}  // namespace
}  // namespace tov::keyring
