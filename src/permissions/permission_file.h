#pragma once

// `permissions.json`: the persisted per-site decisions, read once at start.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "permissions/permission_kind.h"

namespace tov::permissions {

using KindDecisions = std::map<PermissionKind, PermissionState>;
// Origin text -> decisions, in byte order of the origin texts.
using SiteMap = std::map<std::string, KindDecisions>;
// Origin text -> the decisions of a site that this version cannot read (a newer version's kind
// or state), as an object of their names and values exactly as read. They are never used, only
// written back, so running this version does not lose them.
using KeptDecisions = std::map<std::string, Json>;

struct PermissionFileContent {
  SiteMap sites;
  KeptDecisions kept;
};

// Reads the file's text: one object whose optional member `sites` maps origin texts to objects
// of kind name -> state name; other members are skipped. A decision whose kind or state name is
// not one of ours (a newer version's) is kept aside as it was, with whatever value it has.
// `sites` given twice, a value of the wrong kind or text after the value is an error whose
// message ends with " at line L column C". A site or kind given twice keeps its last value.
Result<PermissionFileContent> parse_permission_file(std::string_view text);

// The file's text: one member `sites`, sites in byte order and kinds in kind order (followed by
// the site's kept decisions), indented by two spaces, without a final line break.
std::string permission_file_text(const SiteMap& sites, const KeptDecisions& kept = {});

struct LoadedPermissionFile {
  SiteMap sites;
  KeptDecisions kept;
  // The file exists but could not be read or parsed: a copy of it is kept before the first
  // save replaces it.
  bool unreadable = false;
};

// The start-up read of `<data dir>/permissions.json`: a missing file gives no decisions in
// silence, and so does one that cannot be read; one that does not parse prints its warning line
// and gives none. Prints the "loaded" line either way.
LoadedPermissionFile load_permission_file(const std::filesystem::path& data_dir);

inline constexpr std::string_view kPermissionFileName = "permissions.json";

}  // namespace tov::permissions
