/*
 * Versions are ordered by their three numbers first, and by the pre-release text only when those
 * tie. That text is split at its dots and compared one identifier at a time. The channel is read
 * from the same text.
 */
#include "update/release_version.h"

#include <string_view>
#include <vector>

namespace tov::update {

namespace {

// An empty text still gives one empty part, and "a..b" gives three. The parts are views into the
// caller's string, which must outlive them.
std::vector<std::string_view> identifiers(std::string_view pre) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = pre.find('.', start);
    parts.push_back(pre.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// An empty identifier passes, which is how it comes to compare as zero.
bool numeric(std::string_view id) {
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == '0') a.remove_prefix(1);
  while (!b.empty() && b.front() == '0') b.remove_prefix(1);
  // Nothing is converted to an integer, so no length can overflow. With the zeros gone the longer
  // number is the greater: "007" against "10" is decided by sizes 1 and 2.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = numeric(a);
  const bool b_numeric = numeric(b);
  if (a_numeric && b_numeric) return compare_numeric(a, b);
  if (a_numeric) return std::strong_ordering::less;
  if (b_numeric) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;  // byte order; a prefix is less
}

}  // namespace

std::strong_ordering compare_release_versions(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (!a.pre_release && !b.pre_release) return std::strong_ordering::equal;
  // A release ranks above its own pre-releases: 1.2.0-beta.2 < 1.2.0-beta.10 < 1.2.0.
  if (!a.pre_release) return std::strong_ordering::greater;
  if (!b.pre_release) return std::strong_ordering::less;
  const auto left = identifiers(*a.pre_release);
  const auto right = identifiers(*b.pre_release);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    if (auto c = compare_identifier(left[i], right[i]); c != 0) return c;
  }
  // When all shared identifiers tie, the longer list is greater: "beta" < "beta.1".
  return left.size() <=> right.size();
}

store::UpdateChannel version_channel(const Version& version) {
  if (!version.pre_release) return store::UpdateChannel::Stable;
  if (version.pre_release->starts_with("exp")) return store::UpdateChannel::Experimental;
  return store::UpdateChannel::Preview;
}

}  // namespace tov::update
