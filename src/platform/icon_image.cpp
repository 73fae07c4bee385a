/*
 * Shrinks an encoded image to a PNG within a small square, or tells why it refused. small_icon_png
 * feeds the bytes to a GdkPixbufLoader, which calls on_size_prepared once the header gives the
 * dimensions; that callback checks the format and sets the decode size. The two share a Probe on
 * the stack, which must live until the loader is closed. png_data_address turns PNG bytes into
 * text a page can use as an image source.
 */
#include "platform/icon_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace tov::platform {

namespace {

constexpr std::array<std::string_view, 6> kIconFormats = {"png", "jpeg", "gif",
                                                          "ico", "bmp",  "svg"};
// Bytes are handed to the decoder in pieces, so that a refusal at the header ends the read.
constexpr std::size_t kPiece = 4096;

// Carries the wanted side length into the callback and the refusal out of it.
struct Probe {
  int size = kIconPixels;
  bool refused = false;
  IconRefusal why = IconRefusal::NotAnIcon;
};

bool taken_format(GdkPixbufFormat* format) {
  if (!format) return false;
  gchar* name = gdk_pixbuf_format_get_name(format);
  const bool taken = name && std::find(kIconFormats.begin(), kIconFormats.end(),
                                       std::string_view(name)) != kIconFormats.end();
  // The name is an allocated copy, so it is freed only after the comparison that views it.
  g_free(name);
  return taken;
}

// The header is read: the decoder asks at what size to decode. Refusing is a size of nothing,
// which ends the decode before any pixel is stored.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer user) {
  auto* probe = static_cast<Probe*>(user);
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  const bool scalable = format && gdk_pixbuf_format_is_scalable(format);
  const bool taken = taken_format(format) && width > 0 && height > 0;
  // Scalable images skip the side limit because they are drawn at the size asked for. An
  // unaccepted format is reported as NotAnIcon even when it is also too large.
  if (!taken || (!scalable && (width > kMaxIconSide || height > kMaxIconSide))) {
    probe->refused = true;
    probe->why = taken ? IconRefusal::TooManyPixels : IconRefusal::NotAnIcon;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  // The cap of 1.0 keeps small images from being enlarged. With size 64, an image of 640 by 2 has
  // scale 0.1 and becomes 64 by 0.2; the 0.2 rounds to 0 and is raised to 1, since a zero side
  // would end the decode.
  const double scale = std::min(1.0, static_cast<double>(probe->size) / std::max(width, height));
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                             std::max(1, static_cast<int>(std::lround(height * scale))));
}

// Lets a unique_ptr own one GObject reference.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

}  // namespace

std::variant<std::string, IconRefusal> small_icon_png(std::string_view bytes, int size) {
  if (bytes.size() > kMaxIconBytes) return IconRefusal::TooManyBytes;
  if (bytes.empty()) return IconRefusal::NotAnIcon;
  std::unique_ptr<GdkPixbufLoader, Unref> loader(gdk_pixbuf_loader_new());
  Probe probe;
  probe.size = std::max(1, size);
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &probe);
  bool written = true;
  // 5000 bytes go in as pieces of 4096 and 904; a failed write or a refusal stops the loop.
  for (std::size_t at = 0; at < bytes.size() && written && !probe.refused; at += kPiece) {
    const std::size_t n = std::min(kPiece, bytes.size() - at);
    written = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(bytes.data() + at), n, nullptr);
  }
  // Closing a refused or broken read reports an error, which says nothing more than the probe.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  // The refusal comes first because it also makes the write or close fail, and TooManyPixels would
  // then be reported as NotAnIcon.
  if (probe.refused) return probe.why;
  // The loader owns this image, so it is not unreferenced here and the loader must stay alive
  // until the PNG is saved.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || !decoded) return IconRefusal::NotAnIcon;
  // A decoder that took no size still yields the small image.
  std::unique_ptr<GdkPixbuf, Unref> small;
  const int width = gdk_pixbuf_get_width(decoded);
  const int height = gdk_pixbuf_get_height(decoded);
  if (width > probe.size || height > probe.size) {
    const double scale = static_cast<double>(probe.size) / std::max(width, height);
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
  // The length is passed because PNG data contains zero bytes.
  std::string out(png, length);
  g_free(png);
  return out;
}

std::string png_data_address(std::string_view png) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  std::string address = std::string("data:image/png;base64,") + encoded;
  g_free(encoded);
  return address;
}

}  // namespace tov::platform
