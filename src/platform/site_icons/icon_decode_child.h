#pragma once

// A site's icon decoded in a short-lived child process of bounded memory and time, never in the
// browser's own: whatever its bytes claim, a decode costs at most the child's bounds, and one that
// runs past them is abandoned (the child is killed). Blocks its thread until the child ends or
// is killed: call it from a worker, never on the main thread.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/site_icons/icon_decoder/icon_image.h"

namespace tov::platform {

// A decode of the largest image taken (1024 × 1024, 4 MiB of pixels) needs a small part of
// these. What a decode costs is bounded by its memory and processor time, which the kernel
// holds it to; the wall clock only ends a child that has stopped. A busy machine stretches the
// wall time of a plain one: on two cores busy with pages, a 1 × 1 PNG's child (the browser's
// program, loaded anew) took up to 7.75 s, so the wall-clock bound leaves it far more.
struct ChildBounds {
  // The child's whole address space: room to load the browser's program and its libraries. The
  // decoder holds itself to `kIconDecodeRoom` more than it has mapped before it reads its input
  // (platform/site_icons/icon_decoder/icon_decoder_entry.h).
  std::size_t address_space = 2048u * 1024 * 1024;
  int cpu_seconds = 2;
  std::chrono::milliseconds wall{30000};  // then it is killed, whatever it does
  std::size_t most_output = 512 * 1024;  // more than this, and it is killed
};

struct ChildRun {
  // Abandoned: killed by its bounds (memory, processor time, output). Late: still running at the
  // wall-clock deadline and killed then; that tells nothing of its input.
  enum class End { Exited, Abandoned, Late, NotStarted };
  End end = End::NotStarted;
  int exit_status = -1;  // for Exited
  std::string output;    // what it wrote to its standard output
};

// Runs `argv` with `input` as its standard input within `bounds`; its standard error is dropped.
ChildRun run_bounded(const std::vector<std::string>& argv, std::string_view input,
                     const ChildBounds& bounds = {});

// The decoder: the running program itself, started anew as the decoder
// (platform/site_icons/icon_decoder/icon_decoder_entry.h). `/proc/self/exe` names the program that
// runs even once an update has put another file in its place, so the decoder is always of the
// running version.
std::vector<std::string> icon_decoder_command();

// `small_icon_png` run by `command` in a bounded child. A decoder that cannot be started is said
// once in the log; its icons are refused.
std::variant<std::string, IconRefusal> small_icon_png_bounded(
    std::string_view bytes, const std::vector<std::string>& command = icon_decoder_command(),
    const ChildBounds& bounds = {});

// The decoder's exit statuses.
inline constexpr int kDecodedStatus = 0;
constexpr int refusal_status(IconRefusal refusal) {
  switch (refusal) {
    case IconRefusal::TooManyBytes:
      return 2;
    case IconRefusal::TooManyPixels:
      return 3;
    case IconRefusal::NotAnIcon:
      return 4;
    case IconRefusal::Abandoned:
      return 5;
    case IconRefusal::Late:  // never the decoder's own: its parent's word
      return 6;
  }
  return 4;
}

}  // namespace tov::platform
