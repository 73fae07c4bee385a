#pragma once

// The signed release manifest the update server publishes: platforms, their branches, the
// branches' releases and each release's files. Read strictly; never written.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/version.h"

namespace tov::update {

struct ReleaseFile {
  std::string path;
  std::string type;
  std::string sha256;
  std::string sig;
  std::optional<std::uint64_t> size;
  std::optional<std::string> from;
  std::optional<std::string> from_sha256;
};

struct Release {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> released;
  bool revoked = false;
  bool reboot = false;
  std::uint8_t rollout = 100;
  std::optional<Version> min_from;
  std::vector<ReleaseFile> files;
};

struct Branch {
  std::vector<Release> releases;
};

struct Platform {
  std::map<std::string, Branch> branches;  // byte order of the names
};

struct ReleaseManifest {
  std::map<std::string, Platform> platforms;  // byte order of the keys
};

// Reads a manifest text (already known to be UTF-8). Records may be objects or arrays of
// their members in declared order; members not named are skipped; a record member given twice,
// a missing required member, a value of the wrong type, a rollout outside 0 to 255 or a
// version that does not read is refused. Every error ends with " at line L column C".
Result<ReleaseManifest> read_release_manifest(std::string_view text);

}  // namespace tov::update
