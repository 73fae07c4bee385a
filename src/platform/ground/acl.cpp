/*
 * Decides whether a named call from a window may run. The name must be a listed command or shell
 * operation, the origin must suit the capability, and one window pattern must match the label;
 * each failure gives the same refusal text.
 */
#include "platform/ground/acl.h"

namespace tov::platform {

bool label_glob_match(std::string_view pattern, std::string_view label) {
  // Iterative wildcard match with backtracking to the last star: linear in practice.
  size_t p = 0, s = 0, star = std::string_view::npos, mark = 0;
  while (s < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = s;
    } else if (p < pattern.size() && pattern[p] == label[s]) {
      ++p;
      ++s;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // Lets the last star swallow one more character and retries. For "a*c" on "abcc", the star
      // takes "b", then "bc", and the final "c" matches.
      s = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string refusal_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

std::optional<std::string> check_admission(const Capability& capability, std::string_view name,
                                           std::string_view window_label, CallOrigin origin) {
  bool known = capability.commands.count(name) > 0 || capability.shell_operations.count(name) > 0;
  if (!known) return refusal_text(name);
  if (capability.local_only && origin != CallOrigin::Local) return refusal_text(name);
  // One matching pattern is enough; an empty list admits no window.
  for (const auto& pattern : capability.window_patterns)
    if (label_glob_match(pattern, window_label)) return std::nullopt;
  return refusal_text(name);
}

}  // namespace tov::platform
