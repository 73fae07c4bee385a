/*
 * Turns the JSON arguments of one command into typed values, or into an error text that names the
 * key and the command. The readers first call `required`, which finds the value or fails, then
 * check its JSON type before converting it, so a mismatch comes back as an Error. The `_or_none`
 * readers turn a missing key or a null into an empty optional, yet still pass on the bytes-payload
 * error. Nothing is parsed from text: the string "5" is not accepted as a number.
 */
#include "core/args.h"

#include "base/strict_json.h"

#include <cmath>
#include <limits>

namespace tov {

namespace {
std::string type_error(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json(found) + ", expected " + std::string(expected);
}
// For a value of the right JSON kind that is out of range, such as -1 for a u64; the wrong kind
// goes to type_error.
std::string value_error(const Json& found, std::string_view expected) {
  return "invalid value: " + describe_json(found) + ", expected " + std::string(expected);
}

// An unsigned 64-bit reading shared by the required and optional readers.
Result<std::uint64_t> read_u64(const Json& v) {
  // Must be tested first: is_number_integer is true for unsigned values as well, and one above the
  // int64_t maximum would not survive the signed read below.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    return Error{value_error(v, "u64")};
  }
  // Floating-point values end here too, so 3.0 is refused rather than truncated.
  return Error{type_error(v, "u64")};
}
}  // namespace

std::string Args::invalid(std::string_view key, std::string_view cause) const {
  return "invalid args `" + std::string(key) + "` for command `" + m_command +
         "`: " + std::string(cause);
}

Result<const Json*> Args::required(std::string_view key) const {
  if (m_bytes) {
    return Error{invalid(key, "command " + m_command + " expected a value for key " +
                                  std::string(key) + " but the IPC call used a bytes payload")};
  }
  if (m_args.is_object()) {
    auto it = m_args.find(key);
    // A key that holds null counts as found; each reader decides whether null is acceptable.
    if (it != m_args.end()) return &*it;
  }
  return Error{invalid(key, "command " + m_command + " missing required key " + std::string(key))};
}

Result<std::string> Args::text(std::string_view key) const {
  auto v = required(key);
  if (!v) return v.error();
  if (!(*v)->is_string()) return Error{invalid(key, type_error(**v, "a string"))};
  return (*v)->get<std::string>();
}

Result<std::optional<std::string>> Args::text_or_none(std::string_view key) const {
  auto v = required(key);
  if (!v) {
    if (m_bytes) return v.error();
    return std::optional<std::string>{};
  }
  if ((*v)->is_null()) return std::optional<std::string>{};
  if (!(*v)->is_string()) return Error{invalid(key, type_error(**v, "a string"))};
  return std::optional<std::string>((*v)->get<std::string>());
}

Result<bool> Args::flag(std::string_view key) const {
  auto v = required(key);
  if (!v) return v.error();
  if (!(*v)->is_boolean()) return Error{invalid(key, type_error(**v, "a boolean"))};
  return (*v)->get<bool>();
}

Result<std::uint64_t> Args::u64(std::string_view key) const {
  auto v = required(key);
  if (!v) return v.error();
  auto n = read_u64(**v);
  if (!n) return Error{invalid(key, n.message())};
  return *n;
}

Result<std::optional<std::uint64_t>> Args::u64_or_none(std::string_view key) const {
  auto v = required(key);
  if (!v) {
    if (m_bytes) return v.error();
    return std::optional<std::uint64_t>{};
  }
  if ((*v)->is_null()) return std::optional<std::uint64_t>{};
  auto n = read_u64(**v);
  if (!n) return Error{invalid(key, n.message())};
  return std::optional<std::uint64_t>(*n);
}

Result<std::uint32_t> Args::u32(std::string_view key) const {
  auto v = required(key);
  if (!v) return v.error();
  const Json& j = **v;
  if (j.is_number_unsigned() || j.is_number_integer()) {
    bool negative = j.is_number_integer() && j.get<std::int64_t>() < 0;
    // The range is checked before the cast: 4294967295 passes, while 4294967296 is refused instead
    // of wrapping to 0.
    if (!negative && j.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      return static_cast<std::uint32_t>(j.get<std::uint64_t>());
    }
    return Error{invalid(key, value_error(j, "u32"))};
  }
  return Error{invalid(key, type_error(j, "u32"))};
}

Result<double> Args::number(std::string_view key) const {
  auto v = required(key);
  if (!v) return v.error();
  if (!(*v)->is_number()) return Error{invalid(key, type_error(**v, "f64"))};
  // Integers are accepted as well; beyond 2^53 the conversion to double may round them.
  return (*v)->get<double>();
}

Result<const Json*> Args::list(std::string_view key) const {
  auto v = required(key);
  if (!v) return v.error();
  if (!(*v)->is_array()) return Error{invalid(key, type_error(**v, "a sequence"))};
  // Points into the JSON the Args was built on, not at a copy, so it must not be used after that
  // JSON is gone or changed.
  return *v;
}

Result<std::string> Args::choice(std::string_view key,
                                 std::initializer_list<std::string_view> words) const {
  auto v = required(key);
  std::string expected;
  // Built up front because both error texts below list the accepted words, each in backticks and
  // separated by commas.
  for (auto w : words) {
    if (!expected.empty()) expected += ", ";
    expected += "`" + std::string(w) + "`";
  }
  if (!v) return v.error();
  if (!(*v)->is_string()) return Error{invalid(key, type_error(**v, "a choice of " + expected))};
  auto s = (*v)->get<std::string>();
  // The match is exact and case-sensitive; with an empty list every string is refused.
  for (auto w : words)
    if (s == w) return s;
  return Error{invalid(key, "unknown variant `" + s + "`, expected one of " + expected)};
}

}  // namespace tov
