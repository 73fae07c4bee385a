#pragma once

// The site icon decoder's entry: the browser's own program, started anew by the browser with one
// argument kept for this (platform/site_icons/icon_decode_child.h), reads an icon's bytes on its
// standard input, writes the small PNG made of them on its standard output, and tells a refusal by
// its exit status. The browser ships and updates as one program, so its decoder is always the
// program that runs. Nothing else starts in this mode: no toolkit, no display, no profile.

#include <cstddef>

namespace tov::platform {

// The address space a decode has on top of what the program has mapped when it starts: a decode
// of the largest image taken (1024 × 1024, 4 MiB of pixels) needs a small part of it.
inline constexpr std::size_t kIconDecodeRoom = 256u * 1024 * 1024;

// The argument that starts the program as the icon decoder, and only as that.
inline constexpr const char* kIconDecoderArgument = "--tovrelin-icon-decoder";

// Whether the program was started as the icon decoder: its one argument is the one above.
bool started_as_icon_decoder(int argc, char** argv);

// Decodes its standard input to its standard output within `kIconDecodeRoom`; the process's
// exit status.
int run_icon_decoder();

}  // namespace tov::platform
