#include "platform/site_icons/icon_decoder/icon_decoder_entry.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "platform/site_icons/icon_decode_child.h"
#include "platform/site_icons/icon_decoder/icon_image.h"

namespace tov::platform {

bool started_as_icon_decoder(int argc, char** argv) {
  return argc == 2 && argv && argv[1] && std::strcmp(argv[1], kIconDecoderArgument) == 0;
}

namespace {

// The program's own mappings (its libraries above all) are made before a byte of the icon is
// read: past them, the decode gets its room and no more. A lower limit is always allowed.
void hold_address_space() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return;  // the bound the browser set stays
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  if (!read) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;
  const rlim_t wanted =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + kIconDecodeRoom;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return;
  limit.rlim_cur = wanted;
  limit.rlim_max = wanted;
  setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

int run_icon_decoder() {
  hold_address_space();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refusal_status(IconRefusal::NotAnIcon);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxIconBytes) return refusal_status(IconRefusal::TooManyBytes);
  }
  const auto made = small_icon_png(bytes);
  if (const auto* refusal = std::get_if<IconRefusal>(&made)) return refusal_status(*refusal);
  const auto& png = std::get<std::string>(made);
  std::size_t done = 0;
  while (done < png.size()) {
    const ssize_t n = write(STDOUT_FILENO, png.data() + done, png.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return refusal_status(IconRefusal::NotAnIcon);
    done += static_cast<std::size_t>(n);
  }
  return kDecodedStatus;
}

}  // namespace tov::platform
