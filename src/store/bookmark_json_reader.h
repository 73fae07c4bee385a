#pragma once

// A JSON reader for bookmark files: nesting is bounded (hostile files cannot exhaust the
// stack or memory through depth), errors name their place as " at line L column C", and the
// caller chooses what a repeated key in one object means.

#include <cstddef>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace tov::store {

enum class RepeatedKeys { LastWins, Refuse };

inline constexpr std::size_t kBookmarkJsonMaxDepth = 128;

// Parses the whole text as one JSON value with nothing but white space after it. The error
// text describes the fault and ends with " at line L column C".
Result<Json> read_bookmark_json(std::string_view text, RepeatedKeys repeated,
                                std::size_t max_depth = kBookmarkJsonMaxDepth);

}  // namespace tov::store
