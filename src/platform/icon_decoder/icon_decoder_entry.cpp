/*
 * Runs the icon-decoder mode of the program: image bytes are read from standard input to the end,
 * small_icon_png converts them, and the PNG goes to standard output. The returned status is
 * kDecodedStatus or one made from the refusal; a failed read or write counts as NotAnIcon.
 */
#include "platform/icon_decoder_entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <variant>

#include "platform/icon_decode_child.h"
#include "platform/icon_image.h"

namespace tov::platform {

bool started_as_icon_decoder(int argc, char** argv) {
  return argc == 2 && argv && argv[1] && std::strcmp(argv[1], kIconDecoderArgument) == 0;
}

int run_icon_decoder() {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refusal_status(IconRefusal::NotAnIcon);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Checked after each read, so at most one buffer beyond the limit is ever held.
    if (bytes.size() > kMaxIconBytes) return refusal_status(IconRefusal::TooManyBytes);
  }
  const auto made = small_icon_png(bytes);
  if (const auto* refusal = std::get_if<IconRefusal>(&made)) return refusal_status(*refusal);
  const auto& png = std::get<std::string>(made);
  std::size_t done = 0;
  while (done < png.size()) {
    // A write may take only part of the data, so the loop goes on from the bytes already sent.
    const ssize_t n = write(STDOUT_FILENO, png.data() + done, png.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return refusal_status(IconRefusal::NotAnIcon);
    done += static_cast<std::size_t>(n);
  }
  return kDecodedStatus;
}

}  // namespace tov::platform
