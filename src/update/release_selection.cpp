/*
 * Decides which update status a device gets from a manifest. select_release picks a branch with
 * find_channel_branch, takes its newest release that is not revoked and tests it against the
 * current version, min_from, the rollout and the skipped version, in that order. Only that one
 * release is considered: when it is held back, no older one is offered. The branch and release
 * pointers lead into the manifest, which must outlive them.
 */
#include "update/release_selection.h"

#include "base/build_config.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "update/release_version.h"

namespace tov::update {

namespace {
bool has_live_release(const Branch& branch) {
  for (const auto& release : branch.releases)
    if (!release.revoked) return true;
  return false;
}
}  // namespace

const Branch* manifest_lookup(const ReleaseManifest& manifest, std::string_view platform,
                              std::string_view branch) {
  auto p = manifest.platforms.find(std::string(platform));
  if (p == manifest.platforms.end()) return nullptr;
  auto b = p->second.branches.find(std::string(branch));
  return b == p->second.branches.end() ? nullptr : &b->second;
}

// Falls back to the branch of the current version's own channel when the wanted one is missing or
// wholly revoked. The fallback is returned even if all its releases are revoked; select_release
// then finds no newest release in it and goes on to its last part.
std::optional<FoundBranch> find_channel_branch(const ReleaseManifest& manifest, std::string_view platform,
                                               store::UpdateChannel channel, const Version& current) {
  const std::string wanted(store::update_channel_name(channel));
  if (const Branch* branch = manifest_lookup(manifest, platform, wanted); branch && has_live_release(*branch)) {
    return FoundBranch{wanted, branch};
  }
  const store::UpdateChannel own = version_channel(current);
  if (own == channel) return std::nullopt;
  const std::string fallback(store::update_channel_name(own));
  if (const Branch* branch = manifest_lookup(manifest, platform, fallback)) return FoundBranch{fallback, branch};
  return std::nullopt;
}

const Release* newest_release(const Branch& branch) {
  const Release* newest = nullptr;
  for (const auto& release : branch.releases) {
    if (release.revoked) continue;
    // With >= the later of two equal versions in the list wins.
    if (!newest || compare_release_versions(release.version, newest->version) >= 0) newest = &release;
  }
  return newest;
}

const ReleaseFile* find_full_artifact(const Release& release) {
  for (const auto& file : release.files)
    if (file.type == "full") return &file;
  return nullptr;
}

// The same id gives the same bucket from 0 to 99, so raising a rollout only adds devices. Digest
// bytes 0x12 and 0x34 make 4660, which is bucket 60.
unsigned rollout_bucket(std::string_view device_id) {
  const auto digest = sha256_digest(device_id);
  return ((static_cast<unsigned>(digest[0]) << 8) | digest[1]) % 100;
}

UpdateStatus select_release(const ReleaseManifest& manifest, const Version& current,
                            const store::UpdatePolicy& policy, std::string_view platform, unsigned bucket) {
  auto found = find_channel_branch(manifest, platform, policy.channel, current);
  if (found) {
    if (const Release* newest = newest_release(*found->branch)) {
      if (compare_release_versions(newest->version, current) <= 0) return StatusUpToDate{};
      // Comes before the rollout test, so a device too old for the release is told so even when
      // the rollout has not reached its bucket.
      if (newest->min_from && compare_release_versions(current, *newest->min_from) < 0) {
        return StatusCannotInstall{newest->version};
      }
      // A rollout of 25 lets buckets 0 to 24 through, 0 lets none, and 100 or more lets every
      // result of rollout_bucket.
      if (bucket >= newest->rollout) return StatusUpToDate{};
      if (policy.skipped_version && same_release(*policy.skipped_version, newest->version)) {
        return StatusSkipped{newest->version};
      }
      // A release without a full file, or whose full file has a blank signature, is still reported
      // as available, with the fourth value false.
      const ReleaseFile* full = find_full_artifact(*newest);
      return StatusAvailable{newest->version, newest->notes, newest->released,
                             full && !trim_white_space(full->sig).empty(), true, newest->reboot};
    }
  }
  // Nothing usable on this platform's branch: say whether other platforms have releases.
  std::optional<Version> elsewhere;
  for (const auto& [key, other] : manifest.platforms) {
    for (const auto& [name, branch] : other.branches) {
      const Release* newest = newest_release(branch);
      if (newest && (!elsewhere || compare_release_versions(newest->version, *elsewhere) >= 0)) {
        elsewhere = newest->version;
      }
    }
  }
  if (!elsewhere) return StatusUpToDate{};
  return StatusNotForThisPlatform{*elsewhere};
}

Version current_version(const store::UpdatePolicy& policy) {
  if (policy.installed_version) return *policy.installed_version;
  // A product version that does not parse gives the default Version instead of an error.
  auto own = parse_version(config::product_version());
  return own ? *own : Version{};
}

}  // namespace tov::update
