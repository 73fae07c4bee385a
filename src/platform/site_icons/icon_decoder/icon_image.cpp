#include "platform/site_icons/icon_decoder/icon_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "platform/site_icons/icon_decoder/icon_svg.h"

namespace tov::platform {

namespace {

// Bytes are handed to the decoder in pieces, so that a refusal at the header ends the read.
constexpr std::size_t kPiece = 4096;

struct Probe {
  int size = kIconPixels;
  bool refused = false;
  IconRefusal why = IconRefusal::NotAnIcon;
};

// The header is read: the decoder asks at what size to decode. Refusing is a size of nothing,
// which ends the decode before any pixel is stored.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer user) {
  auto* probe = static_cast<Probe*>(user);
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  const bool scalable = format && gdk_pixbuf_format_is_scalable(format);
  const bool taken = width > 0 && height > 0;
  if (!taken || (!scalable && (width > kMaxIconSide || height > kMaxIconSide))) {
    probe->refused = true;
    probe->why = taken ? IconRefusal::TooManyPixels : IconRefusal::NotAnIcon;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  const double scale = std::min(1.0, static_cast<double>(probe->size) / std::max(width, height));
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                             std::max(1, static_cast<int>(std::lround(height * scale))));
}

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

using Made = std::variant<std::string, IconRefusal>;

// The bytes through the one decoder named, made small.
Made decode_as(const char* type, std::string_view bytes, int size) {
  std::unique_ptr<GdkPixbufLoader, Unref> loader(gdk_pixbuf_loader_new_with_type(type, nullptr));
  if (!loader) return IconRefusal::NotAnIcon;
  Probe probe;
  probe.size = size;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &probe);
  bool written = true;
  for (std::size_t at = 0; at < bytes.size() && written && !probe.refused; at += kPiece) {
    const std::size_t n = std::min(kPiece, bytes.size() - at);
    written = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(bytes.data() + at), n, nullptr);
  }
  // Closing a refused or broken read reports an error, which says nothing more than the probe.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (probe.refused) return probe.why;
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || !decoded) return IconRefusal::NotAnIcon;
  // A decoder that took no size still yields the small image.
  std::unique_ptr<GdkPixbuf, Unref> small;
  const int width = gdk_pixbuf_get_width(decoded);
  const int height = gdk_pixbuf_get_height(decoded);
  if (width > size || height > size) {
    const double scale = static_cast<double>(size) / std::max(width, height);
    small.reset(gdk_pixbuf_scale_simple(
        decoded, std::max(1, static_cast<int>(std::lround(width * scale))),
        std::max(1, static_cast<int>(std::lround(height * scale))), GDK_INTERP_BILINEAR));
    if (!small) return IconRefusal::NotAnIcon;
  }
  gchar* png = nullptr;
  gsize length = 0;
  if (!gdk_pixbuf_save_to_buffer(small ? small.get() : decoded, &png, &length, "png", nullptr,
                                 nullptr)) {
    return IconRefusal::NotAnIcon;
  }
  std::string out(png, length);
  g_free(png);
  return out;
}

std::uint32_t be32(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) |
         (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::uint32_t le16(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8);
}

std::uint32_t le32(std::string_view b, std::size_t at) {
  return le16(b, at) | (le16(b, at + 2) << 16);
}

bool within_side(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxIconSide && height <= kMaxIconSide;
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

enum class Kind { Png, Jpeg, Gif, Ico, Bmp, Svg, Other };

// The kind is the bytes' own, whatever the server called them: a decoder reads only bytes of
// its kind, and no other installed decoder reads them at all.
Kind kind_of(std::string_view b) {
  if (b.rfind(kPngSignature, 0) == 0) return Kind::Png;
  if (b.rfind("\xFF\xD8\xFF", 0) == 0) return Kind::Jpeg;
  if (b.rfind("GIF87a", 0) == 0 || b.rfind("GIF89a", 0) == 0) return Kind::Gif;
  if (b.size() >= 6 && b.rfind(std::string_view("\0\0\1\0", 4), 0) == 0) return Kind::Ico;
  if (b.rfind("BM", 0) == 0) return Kind::Bmp;
  std::size_t at = b.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (at < b.size() && g_ascii_isspace(b[at])) ++at;
  if (at < b.size() && b[at] == '<') return Kind::Svg;
  return Kind::Other;
}

// A PNG's size from its header (the first chunk), or none.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view b) {
  if (b.size() < 24 || b.rfind(kPngSignature, 0) != 0 || b.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  return std::pair{be32(b, 16), be32(b, 20)};
}

Made small_png(std::string_view bytes, int size) {
  const auto dimensions = png_size(bytes);
  if (!dimensions) return IconRefusal::NotAnIcon;
  if (!within_side(dimensions->first, dimensions->second)) return IconRefusal::TooManyPixels;
  return decode_as("png", bytes, size);
}

// A GIF cut after its first frame: the only one an icon shows. Its screen and that frame are
// checked first, for the decoder sizes its image by both; the frames after it (any number, each
// as large as the screen) are never decoded.
Made small_gif(std::string_view b, int size) {
  if (b.size() < 13) return IconRefusal::NotAnIcon;
  if (!within_side(le16(b, 6), le16(b, 8))) return IconRefusal::TooManyPixels;
  std::size_t at = 13;
  const auto flags = std::uint8_t(b[10]);
  if (flags & 0x80) at += 3u * (2u << (flags & 7));
  // Skips a run of data sub-blocks; false when the bytes end first.
  auto skip_blocks = [&]() {
    while (at < b.size()) {
      const auto length = std::uint8_t(b[at++]);
      if (length == 0) return true;
      at += length;
    }
    return false;
  };
  while (at < b.size()) {
    const auto introducer = std::uint8_t(b[at++]);
    if (introducer == 0x21) {  // an extension: its label, then its sub-blocks
      if (++at > b.size() || !skip_blocks()) return IconRefusal::NotAnIcon;
    } else if (introducer == 0x2C) {  // the first frame
      if (at + 9 > b.size()) return IconRefusal::NotAnIcon;
      const std::int64_t right = std::int64_t(le16(b, at)) + le16(b, at + 4);
      const std::int64_t bottom = std::int64_t(le16(b, at + 2)) + le16(b, at + 6);
      if (!within_side(le16(b, at + 4), le16(b, at + 6)) || !within_side(right, bottom)) {
        return IconRefusal::TooManyPixels;
      }
      const auto frame_flags = std::uint8_t(b[at + 8]);
      at += 9;
      if (frame_flags & 0x80) at += 3u * (2u << (frame_flags & 7));
      ++at;  // the code size
      if (at > b.size() || !skip_blocks()) return IconRefusal::NotAnIcon;
      std::string first(b.substr(0, at));
      first += ';';  // the trailer
      return decode_as("gif", first, size);
    } else {
      return IconRefusal::NotAnIcon;  // the trailer before any frame, or no GIF block at all
    }
  }
  return IconRefusal::NotAnIcon;
}

// An ICO holds frames of several sizes, each a PNG or a bitmap (a BMP without its file head).
// The largest frame within the largest side taken is decoded, and no other: a PNG frame by the
// PNG decoder, a bitmap frame as an ICO of that one frame.
Made small_ico(std::string_view b, int size) {
  const std::uint32_t count = le16(b, 4);
  if (le16(b, 2) != 1 || count == 0 || b.size() < 6 + 16u * count) return IconRefusal::NotAnIcon;
  struct Frame {
    std::int64_t area = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::size_t entry = 0;
    std::string_view bytes;
    bool png = false;
  };
  std::optional<Frame> best;
  bool too_large = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16u * i;
    const std::uint64_t length = le32(b, entry + 8);
    const std::uint64_t offset = le32(b, entry + 12);
    if (length < 24 || offset + length > b.size()) continue;
    const std::string_view frame = b.substr(offset, length);
    std::int64_t width = 0;
    std::int64_t height = 0;
    const bool png = frame.rfind(kPngSignature, 0) == 0;
    if (png) {
      const auto dimensions = png_size(frame);
      if (!dimensions) continue;
      width = dimensions->first;
      height = dimensions->second;
    } else {
      if (le32(frame, 0) < 40) continue;  // no bitmap head this decoder takes
      width = static_cast<std::int32_t>(le32(frame, 4));
      // A bitmap frame's height counts its colours and its mask, one above the other.
      height = static_cast<std::int32_t>(le32(frame, 8)) / 2;
      if (height < 0) height = -height;
    }
    if (!within_side(width, height)) {
      too_large = too_large || (width > kMaxIconSide || height > kMaxIconSide);
      continue;
    }
    if (!best || width * height > best->area) best = Frame{width * height, width, height, entry, frame, png};
  }
  if (!best) return too_large ? IconRefusal::TooManyPixels : IconRefusal::NotAnIcon;
  if (best->png) return decode_as("png", best->bytes, size);
  std::string one(b.substr(0, 6));
  one[4] = 1;
  one[5] = 0;
  // Its entry names its own size (0 for 256), whatever the file's entry claimed.
  std::string entry(b.substr(best->entry, 12));
  entry[0] = static_cast<char>(best->width & 0xff);
  entry[1] = static_cast<char>(best->height & 0xff);
  const std::uint32_t offset = 6 + 16;
  for (int k = 0; k < 4; ++k) entry += static_cast<char>((offset >> (8 * k)) & 0xff);
  one += entry;
  one += best->bytes;
  return decode_as("ico", one, size);
}

}  // namespace

std::variant<std::string, IconRefusal> small_icon_png(std::string_view bytes, int size) {
  if (bytes.size() > kMaxIconBytes) return IconRefusal::TooManyBytes;
  size = std::max(1, size);
  switch (kind_of(bytes)) {
    case Kind::Png:
      return small_png(bytes, size);
    case Kind::Jpeg:
      return decode_as("jpeg", bytes, size);
    case Kind::Gif:
      return small_gif(bytes, size);
    case Kind::Ico:
      return small_ico(bytes, size);
    case Kind::Bmp:
      return decode_as("bmp", bytes, size);
    case Kind::Svg: {
      // Drawn at the small size whatever size it names, with nothing loaded.
      const auto drawing = drawable_svg(bytes);
      if (!drawing) return IconRefusal::NotAnIcon;
      return decode_as("svg", *drawing, size);
    }
    case Kind::Other:
      break;
  }
  return IconRefusal::NotAnIcon;
}

std::string png_data_address(std::string_view png) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  std::string address = std::string("data:image/png;base64,") + encoded;
  g_free(encoded);
  return address;
}

}  // namespace tov::platform
