#pragma once

// Which release, if any, this installation is offered from a manifest.

#include <optional>
#include <string>
#include <string_view>

#include "store/settings.h"
#include "update/manifest.h"
#include "update/update_status.h"

namespace tov::update {

inline constexpr std::string_view kPlatformKey = "linux-x86_64";

// The branch stored under that platform and branch name, both matched exactly.
const Branch* manifest_lookup(const ReleaseManifest& manifest, std::string_view platform,
                              std::string_view branch);

struct FoundBranch {
  std::string name;
  const Branch* branch = nullptr;
};

// The policy's channel when that branch holds a release that is not revoked; otherwise the
// branch of the current version's own channel (when that differs), whatever it holds.
std::optional<FoundBranch> find_channel_branch(const ReleaseManifest& manifest, std::string_view platform,
                                               store::UpdateChannel channel, const Version& current);

// The greatest version among the releases that are not revoked, the later of two equals.
const Release* newest_release(const Branch& branch);

// The first file whose type is exactly "full".
const ReleaseFile* find_full_artifact(const Release& release);

// 0 to 99, fixed for an installation: the first two bytes of SHA-256(device id) as a
// big-endian number, modulo 100.
unsigned rollout_bucket(std::string_view device_id);

UpdateStatus select_release(const ReleaseManifest& manifest, const Version& current,
                            const store::UpdatePolicy& policy, std::string_view platform, unsigned bucket);

// The version a check compares against: the installed update's, else the program's own
// (0.0.0 when that does not read).
Version current_version(const store::UpdatePolicy& policy);

}  // namespace tov::update
