/*
 * Runs the updater's check and install from end to end against an in-memory server, a temporary
 * folder and a real signing key. A test publishes a signed manifest and release file into the
 * server's table, then starts a check or an install, whose requests come back to that table
 * through the runtime's fetch function. A check settles what is offered and tidies staged files,
 * while an install goes on to stage the file, ask the pages, swap the program and start it. The
 * outcome is read from the files on disk, the requests kept, the calls on the claim and the exit
 * status. Environment variables point the updater at the test's address, key and program, so the
 * fixture's setup must run before either call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "base/sha256.h"
#include "core/instance_claim.h"
#include "signing.h"
#include "store/store.h"
#include "support/eventually.h"
#include "support/fake_app.h"
#include "temp_dir.h"
#include "update/update_check.h"
#include "update/restart_pages.h"
#include "update/update_install.h"
#include "update/update_runtime.h"

namespace tov::update {
namespace {

using tov::testing::read_text;
using tov::testing::TempDir;
using tov::testing::write_text;

constexpr const char* kBase = "https://updates.test";

// The install's answer: nothing here waits for a page, so it comes within the call.
Result<Json> install_now(App& app) {
  // The callback writes into this local by reference, so it has to run before the function
  // returns. Tests that hold back the pages' answer call install_update themselves with a vector
  // that outlives the call.
  std::optional<Result<Json>> answer;
  install_update(app, [&](Result<Json> result) { answer = std::move(result); });
  if (!answer) return make_error("the install did not answer within the call");
  return std::move(*answer);
}

// The update server as a table of addresses; every request is kept.
struct FakeServer {
  // Keyed by the whole address, base included. An address with no entry gets a 404 response, not a
  // transport error.
  std::map<std::string, http::Outcome> answers;
  std::vector<http::Request> requests;
  // Runs inside fetch, after the request is recorded and before its answer is looked up. A test
  // can thus look at the disk in the middle of a check, or call the updater again while the first
  // call is still under way.
  std::function<void()> on_request;

  // Serving a path again replaces its answer, which is how tests tamper with one part of a release
  // after publishing the whole.
  void serve(const std::string& path, std::string body, long status = 200) {
    answers[std::string(kBase) + path] = http::Response{status, std::move(body)};
  }
  http::Outcome fetch(const http::Request& request) {
    requests.push_back(request);
    if (on_request) on_request();
    auto it = answers.find(request.url);
    if (it == answers.end()) return http::Response{404, "not found"};
    // As the HTTP client does: a body past the request's bound is not read whole.
    if (const auto* response = std::get_if<http::Response>(&it->second);
        response && response->body.size() > request.body_limit) {
      return http::Error{http::Failure::Body, "the answer is longer than " + std::to_string(request.body_limit) + " bytes",
                         response->status};
    }
    return it->second;
  }
};

// Keeps release and reclaim in one list so that tests can compare their order as well as their
// number.
struct FakeClaim : InstanceClaim {
  std::vector<std::string> calls;
  Status release() override {
    calls.push_back("release");
    return ok_status();
  }
  void reclaim() override { calls.push_back("reclaim"); }
};

class UpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The environment belongs to the whole process, so what is set here stays visible to later
    // tests until TearDown removes it.
    setenv("TOVRELIN_UPDATE_BASE_URL", kBase, 1);
    setenv("TOVRELIN_UPDATE_PUBLIC_KEY", m_key.spki_text().c_str(), 1);
    m_store = store::Store::load(m_dir / "profile");
    m_app.manage(m_store);
    m_app.manage(std::make_shared<UpdateRuntime>([this](const http::Request& r) { return m_server.fetch(r); }));
    // The app shares the very object m_claim points to, so a test can read the recorded calls
    // after an install.
    m_app.manage(std::shared_ptr<InstanceClaim>(m_claim));
  }
  void TearDown() override {
    unsetenv("TOVRELIN_UPDATE_BASE_URL");
    unsetenv("TOVRELIN_UPDATE_PUBLIC_KEY");
    // Set only by InstallTest, but removed here so that the derived fixture needs no TearDown of
    // its own.
    unsetenv("APPIMAGE");
  }

  // A release with one full file, signed over the file's digest; the manifest signed too.
  void publish(const std::string& version, const std::string& file, std::optional<std::string> sig = {},
               std::optional<std::uint64_t> size = {}) {
    // The file's signature covers the 32 raw digest bytes, while the manifest carries the same
    // digest as hex text. Signing the hex form would give a signature over different bytes.
    const Sha256Digest digest = sha256_digest(file);
    const std::string raw(reinterpret_cast<const char*>(digest.data()), digest.size());
    // Without a size the member is left out altogether, not written as null or zero, so the
    // default manifest states no length.
    const std::string size_member = size ? R"(,"size":)" + std::to_string(*size) : "";
    const std::string manifest =
        R"({"platforms":{"linux-x86_64":{"branches":{"stable":{"releases":[{"version":")" + version +
        R"(","files":[{"path":"tovrelin-)" + version + R"(","type":"full","sha256":")" + sha256_hex(file) +
        R"(","sig":")" + sig.value_or(m_key.sign(raw)) + "\"" + size_member + "}]}]}}}}}";
    m_server.serve("/manifest.json", manifest);
    // The manifest's signature covers its exact bytes, so a test that changes the manifest must
    // sign it again. The line break at the end is not part of the signature, and the check has to
    // accept it.
    m_server.serve("/manifest.json.sig", m_key.sign(manifest) + "\n");
    m_server.serve("/linux-x86_64/stable/tovrelin-" + version, file);
  }

  Json state() { return compute_update_state(m_app); }

  // Members are destroyed in reverse order: the app goes before the server that its fetch function
  // refers to, and the temporary folder goes last.
  TempDir m_dir;
  testing::TestKey m_key;
  FakeServer m_server;
  std::shared_ptr<FakeClaim> m_claim = std::make_shared<FakeClaim>();
  tov::testing::FakeApp m_app;
  std::shared_ptr<store::Store> m_store;
};

TEST_F(UpdaterTest, AFreshProfileStateReadsUnknown) {
  EXPECT_EQ(state().dump(),
            R"({"currentVersion":"1.0.0-preview.12","channel":"preview","autoCheck":true,"checking":false,"lastChecked":null,"status":{"kind":"unknown"}})");
  // The channel follows the installed version kept in the settings, not the running one: 1.1.0 has
  // no pre-release part and gives stable, while currentVersion stays at the preview that is
  // running.
  m_store->change_settings([](store::SettingsFile& s) { s.update.installed_version = *parse_version("1.1.0"); });
  EXPECT_EQ(state()["channel"], "stable");
  EXPECT_EQ(state()["currentVersion"], "1.0.0-preview.12");
}

TEST_F(UpdaterTest, ACheckOffersASignedReleaseAndSavesTheDeviceFirst) {
  // 1.0.0 ranks above the running 1.0.0-preview.12, since a pre-release comes before its release.
  // It is listed under the stable branch, yet a fresh profile on the preview channel is offered it
  // too.
  publish("1.0.0", "new program");
  bool device_saved_first = false;
  m_server.on_request = [&] {
    // Only the first request counts: the device id must already be in the settings file on disk
    // when anything is first sent, not merely in memory.
    if (m_server.requests.size() == 1) {
      device_saved_first = read_text(m_dir / "profile" / "settings.json").find("\"device_id\": \"") != std::string::npos;
    }
  };
  auto checked = check_for_update(m_app);
  ASSERT_TRUE(checked);
  EXPECT_TRUE(device_saved_first);
  EXPECT_EQ((*checked)["status"]["kind"], "available");
  EXPECT_EQ((*checked)["status"]["version"], "1.0.0");
  EXPECT_TRUE((*checked)["status"]["signed"].get<bool>());
  EXPECT_FALSE((*checked)["lastChecked"].is_null());
  // The manifest and its signature. A check does not download the release file itself.
  ASSERT_EQ(m_server.requests.size(), 2u);
  EXPECT_EQ(m_server.requests[0].user_agent, "Tovrelin/1.0.0-preview.12");
  auto id = m_store->update_policy().device_id;
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 32u);
  EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
  auto events = m_app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "update-changed");
  EXPECT_TRUE(events[0].payload.is_null());
}

TEST_F(UpdaterTest, FailedChecksSayWhatWentWrong) {
  // Shared by most rows: trouble with the signature, even a missing one, is reported under the
  // manifest's address, and only the problem word tells the cases apart.
  const std::string detail = std::string("could not read ") + kBase + "/manifest.json";
  struct Case {
    std::string name;
    std::function<void(UpdaterTest&)> arrange;
    std::string problem, detail;
  };
  const Case cases[] = {
      {"no manifest", [](UpdaterTest&) {}, "unreachable", detail},
      {"no signature",
       [](UpdaterTest& t) {
         t.publish("1.0.0", "x");
         t.m_server.answers.erase(std::string(kBase) + "/manifest.json.sig");
       },
       "unreachable", detail},
      {"a signature over other bytes",
       [](UpdaterTest& t) {
         t.publish("1.0.0", "x");
         t.m_server.serve("/manifest.json.sig", t.m_key.sign("something else"));
       },
       "untrusted", detail},
      {"a signature that is not text",
       [](UpdaterTest& t) {
         t.publish("1.0.0", "x");
         t.m_server.serve("/manifest.json.sig", "\xff\xfe");
       },
       "untrusted", detail},
      {"a body cut short",
       [](UpdaterTest& t) {
         // The server did answer with status 200 but the body broke off, which counts as
         // unreadable; the 404 of the rows above counts as unreachable.
         t.m_server.answers[std::string(kBase) + "/manifest.json"] = http::Error{http::Failure::Body, "cut", 200};
       },
       "unreadable", detail},
      {"not UTF-8",
       [](UpdaterTest& t) {
         // The byte c3 opens a two-byte sequence and 28 cannot continue it. Six bytes stand before
         // it, so the error names index 6. The bytes are signed correctly, so the check gets past
         // the signature and fails at decoding.
         const std::string bytes = "{\"a\":\"\xc3\x28\"}";
         t.m_server.serve("/manifest.json", bytes);
         t.m_server.serve("/manifest.json.sig", t.m_key.sign(bytes));
       },
       "unreadable", "invalid utf-8 sequence of 1 bytes from index 6"},
      {"not a manifest",
       [](UpdaterTest& t) {
         // The text is 15 characters long, so column 15 is its closing brace, just after the
         // number.
         t.m_server.serve("/manifest.json", "{\"platforms\":5}");
         t.m_server.serve("/manifest.json.sig", t.m_key.sign("{\"platforms\":5}"));
       },
       "unreadable", "invalid type: integer `5`, expected a map at line 1 column 15"},
  };
  for (const auto& c : cases) {
    m_server.answers.clear();
    c.arrange(*this);
    auto checked = check_for_update(m_app);
    // A failed check still returns a state, with the failure inside it. An empty result means that
    // no check was started.
    ASSERT_TRUE(checked) << c.name;
    EXPECT_EQ((*checked)["status"]["kind"], "failed") << c.name;
    EXPECT_EQ((*checked)["status"]["problem"], c.problem) << c.name;
    EXPECT_EQ((*checked)["status"]["detail"], c.detail) << c.name;
    // The cases share one fixture, so this also shows that no earlier failure left a time behind.
    EXPECT_TRUE((*checked)["lastChecked"].is_null()) << c.name;
    EXPECT_FALSE((*checked)["checking"].get<bool>()) << c.name;
  }
}

TEST_F(UpdaterTest, ASecondCheckWhileOneRunsStartsNothing) {
  publish("1.0.0", "x");
  std::optional<Json> inner;
  m_server.on_request = [&] {
    // The nested call happens while the outer check waits for its first answer. The text "none"
    // stands for the empty result, so it can be told from a state. The refused check sends no
    // event either, which leaves the single one counted below.
    if (!inner) inner = check_for_update(m_app).value_or(Json("none"));
  };
  auto outer = check_for_update(m_app);
  ASSERT_TRUE(outer);
  EXPECT_EQ(*inner, Json("none"));
  EXPECT_EQ(m_app.take_events().size(), 1u);
}

TEST_F(UpdaterTest, UTF8ErrorTexts) {
  EXPECT_FALSE(utf8_error_text("plain é text"));
  // e2 announces three bytes and the text ends after two, so more input could still complete it:
  // incomplete, not invalid.
  EXPECT_EQ(utf8_error_text("ab\xe2\x82"), "incomplete utf-8 byte sequence from index 2");
  // Here the x takes the place of the third byte. The two bytes that fitted so far are the invalid
  // sequence, and the x is not counted.
  EXPECT_EQ(utf8_error_text("ab\xe2\x82x"), "invalid utf-8 sequence of 2 bytes from index 2");
  EXPECT_EQ(utf8_error_text("\x80"), "invalid utf-8 sequence of 1 bytes from index 0");
  // ed a0 80 would encode a surrogate, which UTF-8 forbids. The a0 is already out of range after
  // ed, so only the one byte ed is counted.
  EXPECT_EQ(utf8_error_text("a\xed\xa0\x80"), "invalid utf-8 sequence of 1 bytes from index 1");
}

// ---- Installing -------------------------------------------------------------------------

class InstallTest : public UpdaterTest {
 public:
  void SetUp() override {
    UpdaterTest::SetUp();
    m_exe = m_dir / "bin" / "tovrelin";
    write_text(m_exe, "the running program");
    // An AppImage finds its own path in this variable. Pointing it at the file in the temporary
    // folder makes that file the one an install replaces.
    setenv("APPIMAGE", m_exe.c_str(), 1);
  }
  // A new program that leaves a mark when it starts.
  std::string new_program() const {
    // It has to be a script the system can really execute, because the install starts it. The mark
    // it leaves proves that it ran and was not merely copied.
    return "#!/bin/sh\necho started > '" + (m_dir / "started").string() + "'\n";
  }
  std::filesystem::path m_exe;
};

TEST_F(InstallTest, AnInstallPutsTheNewProgramInPlaceAndStartsIt) {
  publish("1.0.0", new_program());
  auto installed = install_now(m_app);
  ASSERT_TRUE(installed) << installed.message();
  EXPECT_EQ(read_text(m_exe), new_program());
  EXPECT_EQ(read_text(m_dir / "bin" / "tovrelin.old"), "the running program");
  const std::string record = read_text(m_dir / "profile" / "updates" / "pending-update.json");
  // Compared as whole text, so the names and order of the members matter as well as the values.
  // Both paths are absolute ones inside the test's folder.
  EXPECT_EQ(record, R"({"version":"1.0.0","sha256":")" + sha256_hex(new_program()) + R"(","old_path":")" +
                        (m_dir / "bin" / "tovrelin.old").string() + R"(","pending_path":")" +
                        (m_dir / "profile" / "updates" / "tovrelin-1.0.0.new").string() + "\"}");
  EXPECT_EQ(m_app.exit_status, 0);
  // After a successful start the claim stays released; a reclaim here would mean that the install
  // had taken the failure path.
  EXPECT_EQ(m_claim->calls, std::vector<std::string>{"release"});
  // The new program is a process of its own and may write its mark after the install has answered,
  // so the test waits for it.
  tov::testing::eventually([&] { return std::filesystem::exists(m_dir / "started"); });
  EXPECT_TRUE(std::filesystem::exists(m_dir / "started"));
  // The request for the file has no limit on its whole length and no user agent of its own,
  // but a server that stops sending ends it.
  EXPECT_EQ(m_server.requests.back().limit.count(), 0);
  EXPECT_GT(m_server.requests.back().stall_limit.count(), 0);
  EXPECT_FALSE(m_server.requests.back().user_agent);
}

TEST_F(InstallTest, TheReleaseFileIsReadNoFurtherThanTheManifestSays) {
  const std::string program = new_program();
  // The manifest states one byte less than the file has. That size becomes the request's bound, so
  // the fetch fails before there is a file to stage.
  publish("1.0.0", program, std::nullopt, program.size() - 1);
  auto refused = install_now(m_app);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "the answer is longer than " + std::to_string(program.size() - 1) + " bytes");
  EXPECT_EQ(read_text(m_exe), "the running program");
  EXPECT_FALSE(std::filesystem::exists(m_dir / "profile" / "updates" / "tovrelin-1.0.0.new"));

  // A body exactly as long as the bound passes, because the server refuses only what is longer.
  publish("1.0.0", program, std::nullopt, program.size());
  auto installed = install_now(m_app);
  ASSERT_TRUE(installed) << installed.message();
  EXPECT_EQ(read_text(m_exe), program);
}

TEST_F(InstallTest, ASecondInstallWhileOneRunsIsRefused) {
  publish("1.0.0", new_program());
  std::optional<Result<Json>> inner;
  m_server.on_request = [&] {
    // Runs during the outer install's first request. The inner one must be refused without
    // fetching, and the refusal must leave the outer install free to finish.
    if (!inner) inner = install_now(m_app);
  };
  auto outer = install_now(m_app);
  ASSERT_TRUE(outer) << outer.message();
  ASSERT_TRUE(inner);
  ASSERT_FALSE(*inner);
  EXPECT_EQ(inner->message(), kInstallRunningText);
  EXPECT_EQ(m_claim->calls, std::vector<std::string>{"release"});
}

TEST_F(InstallTest, AFailedInstallLetsTheNextOneRun) {
  // Nothing is published yet, so the manifest request gets a 404. The point is what follows: the
  // running mark must be cleared on this path too, or the second install would be refused.
  auto none = install_now(m_app);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.message(), "update feed failed: Unreachable");
  publish("1.0.0", new_program());
  auto installed = install_now(m_app);
  EXPECT_TRUE(installed) << installed.message();
}

TEST_F(InstallTest, RefusalsLeaveTheProgramAlone) {
  struct Case {
    std::string name;
    std::function<void(InstallTest&)> arrange;
    std::string error;
  };
  const std::string program = new_program();
  const Case cases[] = {
      {"no manifest", [](InstallTest&) {}, "update feed failed: Unreachable"},
      {"nothing newer", [&](InstallTest& t) { t.publish("0.9.0", program); },
       "no installable update is currently available"},
      {"tampered file",
       [&](InstallTest& t) {
         t.publish("1.0.0", program);
         // Replaces the file only. The manifest keeps the digest of the real program and its
         // signature still holds, so the mismatch shows up after the download.
         t.m_server.serve("/linux-x86_64/stable/tovrelin-1.0.0", "tampered");
       },
       "artifact digest mismatch: expected " + sha256_hex(program) + ", got " + sha256_hex("tampered")},
      {"unsigned", [&](InstallTest& t) { t.publish("1.0.0", program, " "); },
       "the release artifact is unsigned"},
      {"a version that leaves the folder", [&](InstallTest& t) { t.publish("2.0.0-a/../../x", program); },
       "the release version `2.0.0-a/../../x` cannot name a file"},
  };
  for (const auto& c : cases) {
    // Clears what the last case published, so that each refusal comes from its own arrangement.
    m_server.answers.clear();
    c.arrange(*this);
    auto installed = install_now(m_app);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.message(), c.error) << c.name;
    EXPECT_EQ(read_text(m_exe), "the running program") << c.name;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "bin" / "tovrelin.old")) << c.name;
    // The exit status reads -1 as long as no exit was asked for; a completed install sets it to 0.
    EXPECT_EQ(m_app.exit_status, -1) << c.name;
  }
}

TEST_F(InstallTest, AProgramThatCannotStartIsTakenBackOut) {
  // Digest and signature are right for these bytes, so every check passes and the install fails
  // only when it tries to start the file, after the swap. All of that then has to be undone.
  publish("1.0.0", "not a program at all");
  auto installed = install_now(m_app);
  ASSERT_FALSE(installed);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix. The
  // system's own error text after it is left open.
  EXPECT_EQ(installed.message().rfind("could not relaunch Tovrelin: ", 0), 0u) << installed.message();
  EXPECT_EQ(read_text(m_exe), "the running program");
  EXPECT_FALSE(std::filesystem::exists(m_dir / "bin" / "tovrelin.old"));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "profile" / "updates" / "pending-update.json"));
  // The claim is given up before the new program starts and taken back once the start has failed,
  // since the old program goes on running.
  EXPECT_EQ(m_claim->calls, (std::vector<std::string>{"release", "reclaim"}));
  EXPECT_EQ(m_app.exit_status, -1);
}


// The restart closes every page: the pages are asked first, once the release is staged. The
// person's Stay leaves the program and the browser as they are, the release staged (it is not
// downloaded again) and offered again; agreeing restarts into it.
TEST_F(InstallTest, ThePagesAreAskedBeforeTheRestartAndStayCallsItOff) {
  publish("1.0.0", new_program());
  auto pages = std::make_shared<RestartPages>();
  // Keeps each callback unanswered, so that the test can look at the state between the question
  // and the answer.
  std::vector<RestartAnswered> asked;
  int called_off = 0;
  pages->ask = [&](RestartAnswered done) { asked.push_back(std::move(done)); };
  pages->call_off = [&] { ++called_off; };
  m_app.manage(pages);
  const auto staged = m_dir / "profile" / "updates" / "tovrelin-1.0.0.new";
  const auto record = m_dir / "profile" / "updates" / "pending-update.json";
  const std::string file_path = std::string(kBase) + "/linux-x86_64/stable/tovrelin-1.0.0";
  // Counts requests for the release file alone, as every install also reads the manifest and its
  // signature.
  const auto file_requests = [&] {
    return std::count_if(m_server.requests.begin(), m_server.requests.end(),
                         [&](const http::Request& r) { return r.url == file_path; });
  };

  std::vector<Result<Json>> answers;
  install_update(m_app, [&](Result<Json> answer) { answers.push_back(std::move(answer)); });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(read_text(staged), new_program());
  EXPECT_EQ(read_text(m_exe), "the running program");
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_TRUE(m_claim->calls.empty());
  // While the pages are asked, the install is still running.
  auto second = install_now(m_app);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.message(), kInstallRunningText);

  asked[0](RestartAnswer::Stay);
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0]) << answers[0].message();
  // Stay is not an error: the install answers with the ordinary update state, and the running
  // version is unchanged.
  EXPECT_EQ((*answers[0])["currentVersion"], "1.0.0-preview.12");
  EXPECT_EQ(read_text(m_exe), "the running program");
  EXPECT_FALSE(std::filesystem::exists(m_dir / "bin" / "tovrelin.old"));
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_EQ(read_text(staged), new_program());
  EXPECT_EQ(m_app.exit_status, -1);
  EXPECT_TRUE(m_claim->calls.empty());
  EXPECT_EQ(file_requests(), 1);

  install_update(m_app, [&](Result<Json> answer) { answers.push_back(std::move(answer)); });
  ASSERT_EQ(asked.size(), 2u);
  // The count is still 1: the staged file matches the release, so the second install goes straight
  // to asking the pages.
  EXPECT_EQ(file_requests(), 1);
  asked[1](RestartAnswer::Restart);
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[1]) << answers[1].message();
  EXPECT_EQ(read_text(m_exe), new_program());
  EXPECT_EQ(read_text(m_dir / "bin" / "tovrelin.old"), "the running program");
  EXPECT_TRUE(std::filesystem::exists(record));
  EXPECT_EQ(m_app.exit_status, 0);
  // Neither a Stay nor a restart that works calls the pages off. That is kept for a restart that
  // fails after they agreed.
  EXPECT_EQ(called_off, 0);
  tov::testing::eventually([&] { return std::filesystem::exists(m_dir / "started"); });
  EXPECT_TRUE(std::filesystem::exists(m_dir / "started"));
}

// A staged file that is no longer the release's is downloaded again; a restart that fails once
// the pages have agreed gives them back their pages.
TEST_F(InstallTest, AStaleStagedFileIsFetchedAgainAndAFailedRestartCallsThePagesBack) {
  publish("1.0.0", "not a program at all");
  const auto staged = m_dir / "profile" / "updates" / "tovrelin-1.0.0.new";
  // Lies under the exact name the install stages to, but its digest is not the release's, so the
  // name alone must not be enough to reuse it.
  write_text(staged, "an older download");
  auto pages = std::make_shared<RestartPages>();
  int called_off = 0;
  // Agrees within the call, which is what lets install_now be used here.
  pages->ask = [](RestartAnswered done) { done(RestartAnswer::Restart); };
  pages->call_off = [&] { ++called_off; };
  m_app.manage(pages);
  auto installed = install_now(m_app);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.message().rfind("could not relaunch Tovrelin: ", 0), 0u) << installed.message();
  EXPECT_EQ(called_off, 1);
  EXPECT_EQ(read_text(m_exe), "the running program");
  EXPECT_EQ(m_app.exit_status, -1);
  // The install is over: the next one runs.
  publish("1.0.0", new_program());
  pages->ask = [](RestartAnswered done) { done(RestartAnswer::Restart); };
  auto again = install_now(m_app);
  EXPECT_TRUE(again) << again.message();
  EXPECT_EQ(read_text(m_exe), new_program());
}


// A release left staged by a Stay is kept only while it is the one offered: a newer release
// staged, or a check that offers another release or none, removes it. A check that failed knows
// nothing of the release and leaves it; nothing else in the folder is touched.
TEST_F(InstallTest, AStagedReleaseGoesOnceItIsNoLongerTheOneOffered) {
  const auto updates = m_dir / "profile" / "updates";
  const auto staged = [&](const std::string& version) { return updates / ("tovrelin-" + version + ".new"); };
  auto pages = std::make_shared<RestartPages>();
  pages->ask = [](RestartAnswered done) { done(RestartAnswer::Stay); };
  m_app.manage(pages);
  const auto stage_and_stay = [&](const std::string& version) {
    // The added line gives each version different bytes and so a digest of its own. The cases
    // below must repeat it exactly to publish the same 1.0.1 again.
    publish(version, new_program() + "# " + version + "\n");
    auto answer = install_now(m_app);
    ASSERT_TRUE(answer) << answer.message();
    ASSERT_TRUE(std::filesystem::exists(staged(version))) << version;
  };

  // Installing a newer release supersedes the one staged before it.
  stage_and_stay("1.0.0");
  write_text(updates / "notes.txt", "not a release");
  stage_and_stay("1.0.1");
  EXPECT_FALSE(std::filesystem::exists(staged("1.0.0")));
  EXPECT_EQ(read_text(updates / "notes.txt"), "not a release");

  struct Case {
    std::string name;
    std::function<void(InstallTest&)> arrange;
    bool kept;
  };
  const Case cases[] = {
      {"the check fails", [](InstallTest& t) { t.m_server.answers.clear(); }, true},
      {"the same release is offered", [](InstallTest& t) { t.publish("1.0.1", t.new_program() + "# 1.0.1\n"); },
       true},
      {"a newer release is offered", [](InstallTest& t) { t.publish("1.0.2", t.new_program()); }, false},
      {"nothing newer is offered", [](InstallTest& t) { t.publish("0.9.0", t.new_program()); }, false},
      {"the release is skipped",
       [](InstallTest& t) {
         // The release is the one staged, byte for byte. Only the skip makes it no longer offered,
         // and that is enough to remove it.
         t.publish("1.0.1", t.new_program() + "# 1.0.1\n");
         t.m_store->set_skipped_version(*parse_version("1.0.1"));
       },
       false},
  };
  for (const auto& c : cases) {
    m_server.answers.clear();
    // Undoes a skip, so that the order of the cases does not matter.
    m_store->set_skipped_version(std::nullopt);
    // An earlier case may have removed the file. With the cases as listed, only the last two start
    // from this placeholder, and both expect it to go.
    if (!std::filesystem::exists(staged("1.0.1"))) write_text(staged("1.0.1"), "staged");
    c.arrange(*this);
    ASSERT_TRUE(check_for_update(m_app)) << c.name;
    EXPECT_EQ(std::filesystem::exists(staged("1.0.1")), c.kept) << c.name;
    EXPECT_EQ(read_text(updates / "notes.txt"), "not a release") << c.name;
  }
  EXPECT_EQ(read_text(m_exe), "the running program");
}

// A check while an install runs leaves the install's file alone, whatever it finds.
TEST_F(InstallTest, ACheckDuringAnInstallLeavesItsStagedRelease) {
  publish("1.0.0", new_program());
  auto pages = std::make_shared<RestartPages>();
  std::vector<RestartAnswered> asked;
  pages->ask = [&](RestartAnswered done) { asked.push_back(std::move(done)); };
  m_app.manage(pages);
  std::vector<Result<Json>> answers;
  install_update(m_app, [&](Result<Json> answer) { answers.push_back(std::move(answer)); });
  ASSERT_EQ(asked.size(), 1u);
  // The server now offers nothing newer, which would remove a staged 1.0.0 if no install were
  // waiting for its pages.
  publish("0.9.0", "older");
  ASSERT_TRUE(check_for_update(m_app));
  const auto staged = m_dir / "profile" / "updates" / "tovrelin-1.0.0.new";
  EXPECT_EQ(read_text(staged), new_program());
  // The waiting install still finishes with 1.0.0, the release it staged, although the server no
  // longer lists it.
  asked[0](RestartAnswer::Restart);
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0]) << answers[0].message();
  EXPECT_EQ(read_text(m_exe), new_program());
}

}  // namespace
}  // namespace tov::update
