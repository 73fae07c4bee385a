#pragma once

// Readers of command arguments with the dispatcher's exact error texts:
//   invalid args `<key>` for command `<name>`: <cause>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/command.h"
#include "base/json.h"
#include "base/result.h"

namespace tov {

class Args {
 public:
  explicit Args(const Call& call) : Args(call.name, call.args, call.bytes_payload) {}
  Args(std::string_view command, const Json& args, bool bytes_payload = false)
      : m_command(command), m_args(args), m_bytes(bytes_payload) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> text_or_none(std::string_view key) const;
  Result<bool> flag(std::string_view key) const;
  Result<std::uint64_t> u64(std::string_view key) const;  // also `u64_argument`
  Result<std::optional<std::uint64_t>> u64_or_none(
      std::string_view key) const;  // optional_number_arg
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::string> choice(std::string_view key,
                             std::initializer_list<std::string_view> words) const;
  // A list under the key, its items left to the caller.
  Result<const Json*> list(std::string_view key) const;

  // The full "invalid args" text for a key and a cause.
  std::string invalid(std::string_view key, std::string_view cause) const;

 private:
  // The value under the key, or the missing-key / bytes-payload error.
  Result<const Json*> required(std::string_view key) const;

  std::string m_command;
  const Json& m_args;
  bool m_bytes;
};

}  // namespace tov
