#pragma once

// Unpredictable text from the operating system's random source.

#include <cstddef>
#include <string>

namespace tov {

// `bytes` random bytes as lowercase hexadecimal (two digits a byte). A random source that
// cannot be read is fatal: nothing secret may be made from less.
std::string random_hex(std::size_t bytes);

}  // namespace tov
