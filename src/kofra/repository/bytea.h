#pragma once

// The backend's `bytea` text form: "\x" and two lower-case hexadecimal digits per byte.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kofra/repository/vault_error.h"

namespace tov::kofra {

// Accepts the form with its "\x" prefix and bare hexadecimal (either case of digits).
VaultResult<std::vector<std::uint8_t>> decode_bytea(std::string_view text);

std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace tov::kofra
