/*
 * Fills a buffer from getrandom, then spells each byte with its high half first, so 0xA7 becomes
 * `a7`.
 */
#include "base/random_hex.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tov {

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> data(bytes);
  std::size_t filled = 0;
  while (filled < data.size()) {
    // A call may be interrupted or return fewer bytes than asked, so each round continues after
    // `filled`.
    const ssize_t n = getrandom(data.data() + filled, data.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "the system's random source cannot be read\n");
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes * 2);
  for (unsigned char b : data) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

}  // namespace tov
