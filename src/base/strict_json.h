#pragma once

// Strict reading of the browser's own JSON files (profile files, session, run record, site
// permissions, update records).
//
// Two layers:
//  - `parse_strict_json` turns the whole text into one JSON value. It refuses what the files
//    must never contain: bytes that are not UTF-8, a byte-order mark, a key given twice in one
//    object (at any depth), nesting beyond a bound, and anything but white space after the value.
//  - `JsonObjectReader` reads typed members out of one object: exact key names, unknown keys
//    skipped, required and optional members, integers that must be whole, non-negative and
//    within 64 bits, null only where the caller allows it. The first fault is kept ("sticky")
//    so a record reader can read every member in a row and check once at the end.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "base/result.h"

namespace tov {

inline constexpr std::size_t kStrictJsonMaxDepth = 256;

// Parses the whole text as one JSON value followed by nothing but white space. Syntax faults
// and repeated keys are described with " at line L column C".
Result<Json> parse_strict_json(std::string_view text, std::size_t max_depth = kStrictJsonMaxDepth);

// How error texts name a value: "integer `5`", "string \"x\"", "null", "map", ...
std::string describe_json(const Json& value);

class JsonObjectReader {
 public:
  // `value` must be a JSON object; anything else puts the reader in error at once. `path`
  // names the object in error texts ("entries[3]"); empty for the top level.
  explicit JsonObjectReader(const Json& value, std::string path = {});

  // Texts.
  std::string text(std::string_view key);  // required
  std::string text_or(std::string_view key, std::string fallback);
  std::optional<std::string> optional_text(std::string_view key);  // absent or null: none

  // Unsigned 64-bit integers: a whole JSON number from 0 to 2^64-1; no fraction or exponent.
  std::uint64_t u64(std::string_view key);  // required
  std::uint64_t u64_or(std::string_view key, std::uint64_t fallback);
  std::optional<std::uint64_t> optional_u64(std::string_view key);  // absent or null: none

  // true or false.
  bool flag(std::string_view key);  // required
  bool flag_or(std::string_view key, bool fallback);

  // Any JSON number, as a double.
  double number_or(std::string_view key, double fallback);

  // One of a fixed set of case-sensitive texts, mapped to a value.
  template <typename E>
  E choice_or(std::string_view key, std::initializer_list<std::pair<std::string_view, E>> table,
              E fallback);
  template <typename E>
  E choice(std::string_view key, std::initializer_list<std::pair<std::string_view, E>> table);

  // The raw member (nullptr when absent). `required_member` records a missing-key fault.
  const Json* member(std::string_view key) const;
  const Json* required_member(std::string_view key);

  // An array member; nullptr when absent (and, for the required form, a recorded fault) or
  // of another type (always a recorded fault).
  const Json* array(std::string_view key);
  const Json* required_array(std::string_view key);

  // The path of a member or of an array element, for nested readers and error texts.
  std::string path_of(std::string_view key) const;
  static std::string element_path(const std::string& array_path, std::size_t index);

  // Records a fault found by the caller (a value outside its range, a nested reader's fault).
  // Only the first fault is kept.
  void fail(std::string message);
  void absorb(const JsonObjectReader& nested);

  bool ok() const { return !m_error.has_value(); }
  const std::optional<std::string>& error_text() const { return m_error; }
  // Success, or the first fault.
  Status finish() const;

 private:
  const Json* lookup(std::string_view key, bool required);
  void type_fault(std::string_view key, const Json& found, std::string_view expected);
  void value_fault(std::string_view key, const Json& found, std::string_view expected);
  std::optional<std::string> read_choice_text(std::string_view key, bool required,
                                              std::string_view expected);
  void unknown_variant(std::string_view key, const std::string& text, std::string_view expected);

  const Json* m_object = nullptr;
  std::string m_path;
  std::optional<std::string> m_error;
};

// Reads one unsigned 64-bit integer with the file rules; the error text on refusal.
Result<std::uint64_t> json_to_u64(const Json& value);

template <typename E>
E JsonObjectReader::choice_or(std::string_view key,
                              std::initializer_list<std::pair<std::string_view, E>> table,
                              E fallback) {
  std::string expected;
  for (const auto& [name, value] : table) {
    if (!expected.empty()) expected += ", ";
    expected += "`" + std::string(name) + "`";
  }
  auto text = read_choice_text(key, false, expected);
  if (!text) return fallback;
  for (const auto& [name, value] : table)
    if (*text == name) return value;
  unknown_variant(key, *text, expected);
  return fallback;
}

template <typename E>
E JsonObjectReader::choice(std::string_view key,
                           std::initializer_list<std::pair<std::string_view, E>> table) {
  if (ok() && !member(key)) {
    lookup(key, true);
    return table.begin()->second;
  }
  return choice_or(key, table, table.begin()->second);
}

}  // namespace tov
