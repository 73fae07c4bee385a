#pragma once

// UTF-8 helpers on GLib's decoder.

#include <cstddef>
#include <string>
#include <string_view>

namespace tov {

// Whether the bytes are valid UTF-8. NUL bytes count as the code point U+0000.
bool utf8_is_valid(std::string_view bytes);

// The bytes as UTF-8 text, every invalid byte replaced by U+FFFD. Valid input comes back
// unchanged.
std::string utf8_lossy(std::string_view bytes);

// The first `count` Unicode scalar values of valid UTF-8 text (the whole text when it has no
// more). Input that is not valid UTF-8 is made valid first.
std::string take_chars(std::string_view text, std::size_t count);

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The text without white space at both ends (ASCII and Unicode white space). Bytes that are
// not valid UTF-8 are not white space.
std::string_view trim_white_space(std::string_view text);

// Whether the text holds a white-space character anywhere (the same set as trim_white_space).
bool has_white_space(std::string_view text);

}  // namespace tov
