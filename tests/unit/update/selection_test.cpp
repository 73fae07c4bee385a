/*
 * Checks which release a client is offered, given a manifest, its current version, its policy, its
 * platform and its rollout bucket. Small builders make manifests with a single branch,
 * select_release turns them into an UpdateStatus, and the tests read that status through its JSON
 * form. The branch lookup and the bucket calculation that the choice depends on are also tested on
 * their own.
 */
#include "update/release_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace tov::update {
namespace {

// The result is dereferenced unchecked, so pass only texts that parse.
Version v(const std::string& text) { return *parse_version(text); }

// The default rollout of 100 admits every bucket, as buckets run from 0 to 99.
Release release(const std::string& version, std::uint8_t rollout = 100) {
  Release r;
  r.version = v(version);
  r.rollout = rollout;
  return r;
}

ReleaseManifest with_branch(const std::string& platform, const std::string& branch, std::vector<Release> releases) {
  ReleaseManifest manifest;
  // Indexing creates the platform and the branch when they are absent.
  manifest.platforms[platform].branches[branch].releases = std::move(releases);
  return manifest;
}

std::string kind(const UpdateStatus& status) { return update_status_json(status)["kind"]; }
// A status without a version, such as upToDate, gives an empty string here.
std::string version_of(const UpdateStatus& status) { return update_status_json(status).value("version", ""); }

TEST(SelectRelease, Table) {
  // This pre-release ranks below 1.0.0 but above 0.9.0, so the first counts as an update and the
  // second does not.
  const Version current = v("1.0.0-preview.12");
  store::UpdatePolicy stable;  // channel stable
  struct Case {
    std::string name;
    ReleaseManifest manifest;
    store::UpdatePolicy policy;
    unsigned bucket;
    std::string kind, version;
  };
  Release with_min = release("1.0.0");
  // One step above the current preview.12, so the release is found and named but cannot be
  // installed from here.
  with_min.min_from = v("1.0.0-preview.13");
  Release revoked = release("1.2.0");
  revoked.revoked = true;
  store::UpdatePolicy skipped = stable;
  skipped.skipped_version = v("1.0.0");
  // A skip holds for that one version: skipping 1.0.0-rc.1 must not hide 1.0.0.
  store::UpdatePolicy skipped_rc = stable;
  skipped_rc.skipped_version = v("1.0.0-rc.1");
  // A bucket is inside a rollout when it is strictly below it: at 25, bucket 24 is offered the
  // release and bucket 25 is not, and at 0 even bucket 0 is left out. Platform names match by
  // exact case, so Linux-x86_64 counts as another platform. A release for another platform is
  // reported even when it is older than the current version.
  const Case cases[] = {
      {"newer stable", with_branch("linux-x86_64", "stable", {release("1.0.0")}), stable, 50, "available", "1.0.0"},
      {"needs a newer start", with_branch("linux-x86_64", "stable", {with_min}), stable, 50, "cannotInstall", "1.0.0"},
      {"rollout 0", with_branch("linux-x86_64", "stable", {release("1.0.0", 0)}), stable, 0, "upToDate", ""},
      {"outside rollout", with_branch("linux-x86_64", "stable", {release("1.0.0", 25)}), stable, 25, "upToDate", ""},
      {"inside rollout", with_branch("linux-x86_64", "stable", {release("1.0.0", 25)}), stable, 24, "available", "1.0.0"},
      {"skipped", with_branch("linux-x86_64", "stable", {release("1.0.0")}), skipped, 0, "skipped", "1.0.0"},
      {"other skipped", with_branch("linux-x86_64", "stable", {release("1.0.0")}), skipped_rc, 0, "available", "1.0.0"},
      {"revoked newest", with_branch("linux-x86_64", "stable", {revoked, release("1.1.0")}), stable, 0, "available", "1.1.0"},
      {"older only", with_branch("linux-x86_64", "stable", {release("0.9.0")}), stable, 0, "upToDate", ""},
      {"other platform", with_branch("windows-x86_64", "stable", {release("0.9.0")}), stable, 0, "notForThisPlatform", "0.9.0"},
      {"capital L", with_branch("Linux-x86_64", "stable", {release("2.0.0")}), stable, 0, "notForThisPlatform", "2.0.0"},
      {"empty", ReleaseManifest{}, stable, 0, "upToDate", ""},
      {"falls back to preview", with_branch("linux-x86_64", "preview", {release("1.0.0-preview.13")}), stable, 0,
       "available", "1.0.0-preview.13"},
  };
  for (const auto& c : cases) {
    const UpdateStatus status = select_release(c.manifest, current, c.policy, kPlatformKey, c.bucket);
    EXPECT_EQ(kind(status), c.kind) << c.name;
    EXPECT_EQ(version_of(status), c.version) << c.name;
  }
}

TEST(SelectRelease, AvailableCarriesTheReleaseAndWhetherItIsSigned) {
  Release r = release("1.0.0");
  r.notes = "Faster";
  r.reboot = true;
  ReleaseManifest unsigned_manifest = with_branch("linux-x86_64", "stable", {r});
  Json json = update_status_json(select_release(unsigned_manifest, v("0.9.0"), {}, kPlatformKey, 0));
  // The whole text is compared, so the order of the members matters, and a missing release date
  // must appear as null.
  EXPECT_EQ(json.dump(),
            R"({"kind":"available","version":"1.0.0","notes":"Faster","released":null,"signed":false,"installable":true,"reboot":true})");
  // Neither file makes the release signed: the delta has a signature but is not the full file, and
  // the full file's signature is only spaces.
  r.files.push_back(ReleaseFile{"delta", "delta", "", "sig", {}, {}, {}});
  r.files.push_back(ReleaseFile{"p", "full", "", "  ", {}, {}, {}});
  json = update_status_json(select_release(with_branch("linux-x86_64", "stable", {r}), v("0.9.0"), {}, kPlatformKey, 0));
  EXPECT_FALSE(json["signed"].get<bool>());
  // Any non-blank text is enough here, since select_release is given no key: the flag reports that
  // a signature is present, not that it verifies.
  r.files.back().sig = "c2ln";
  json = update_status_json(select_release(with_branch("linux-x86_64", "stable", {r}), v("0.9.0"), {}, kPlatformKey, 0));
  EXPECT_TRUE(json["signed"].get<bool>());
}

TEST(SelectRelease, ExperimentalFallsBackToStable) {
  store::UpdatePolicy policy;
  policy.channel = store::UpdateChannel::Experimental;
  auto found = find_channel_branch(with_branch("linux-x86_64", "stable", {release("1.1.0")}), kPlatformKey,
                                   policy.channel, v("1.0.0"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "stable");
  // The Preview channel has no such fallback: a manifest with only a stable branch yields nothing,
  // even though 1.1.0 is newer.
  EXPECT_FALSE(find_channel_branch(with_branch("linux-x86_64", "stable", {release("1.1.0")}), kPlatformKey,
                                   store::UpdateChannel::Preview, v("1.0.0-preview.1")));
}

TEST(SelectRelease, RolloutBucketIsTheDigestsFirstTwoBytesModuloAHundred) {
  // SHA-256("") begins e3 b0: 0xe3b0 = 58288, modulo 100 is 88.
  EXPECT_EQ(rollout_bucket(""), 88u);
  // Staying below 100 is what lets a rollout of 100 reach everyone.
  EXPECT_LT(rollout_bucket("0123456789abcdef0123456789abcdef"), 100u);
}

}  // namespace
}  // namespace tov::update
