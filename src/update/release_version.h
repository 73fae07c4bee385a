#pragma once

// How the updater orders release versions and which channel a version belongs to.

#include <compare>

#include "base/version.h"
#include "store/settings.h"

namespace tov::update {

// Semantic-versioning precedence without build parts; numeric pre-release identifiers of any
// length compare as numbers (leading zeros ignored, an empty identifier is zero).
std::strong_ordering compare_release_versions(const Version& a, const Version& b);

// No pre-release: stable; a pre-release starting "exp": experimental; any other: preview.
store::UpdateChannel version_channel(const Version& version);

// The same release to the letter: the three numbers and the pre-release text byte for byte.
inline bool same_release(const Version& a, const Version& b) { return a == b; }

}  // namespace tov::update
