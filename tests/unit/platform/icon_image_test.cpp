#include "platform/icon_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

namespace tov::platform {
namespace {

std::string encode(GdkPixbuf* pixbuf, const char* type) {
  gchar* data = nullptr;
  gsize length = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &data, &length, type, nullptr, nullptr));
  std::string out(data, length);
  g_free(data);
  return out;
}

std::string image(int width, int height, const char* type) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x2f9e44ff);
  std::string out = encode(pixbuf, type);
  g_object_unref(pixbuf);
  return out;
}

std::uint32_t crc32_of(const unsigned char* data, std::size_t length) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < length; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xffffffffu;
}

std::uint32_t be32(std::uint32_t v) {
  return ((v & 0xff) << 24) | ((v & 0xff00) << 8) | ((v >> 8) & 0xff00) | (v >> 24);
}

// The head of a PNG that names `width` × `height` pixels, then a little deflated data: what a
// page serves to make a decoder take gigabytes.
std::string huge_png_head(std::uint32_t width, std::uint32_t height) {
  std::string small = image(1, 1, "png");
  // IHDR's width and height follow the 8-byte signature, the chunk length and its name.
  std::uint32_t w = be32(width), h = be32(height);
  small.replace(16, 4, reinterpret_cast<const char*>(&w), 4);
  small.replace(20, 4, reinterpret_cast<const char*>(&h), 4);
  // The chunk's checksum no longer matches: set it right so the header is read as sound.
  const auto crc = be32(crc32_of(reinterpret_cast<const unsigned char*>(small.data()) + 12, 17));
  small.replace(29, 4, reinterpret_cast<const char*>(&crc), 4);
  return small;
}

std::string svg(const std::string& size) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + size + "' height='" + size +
         "' viewBox='0 0 64 64'><circle cx='32' cy='32' r='30' fill='#4263eb'/></svg>";
}

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The size of the PNG made, or the refusal.
std::variant<Size, IconRefusal> outcome(const std::string& bytes) {
  auto made = small_icon_png(bytes);
  if (auto* refusal = std::get_if<IconRefusal>(&made)) return *refusal;
  const auto& png = std::get<std::string>(made);
  EXPECT_EQ(png.rfind("\x89PNG", 0), 0u);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  Size size{pixbuf ? gdk_pixbuf_get_width(pixbuf) : -1,
            pixbuf ? gdk_pixbuf_get_height(pixbuf) : -1};
  g_object_unref(loader);
  return size;
}

TEST(IconImageTest, IconsAreMadeSmallAndLargeOnesRefusedFromTheirHeader) {
  struct Case {
    const char* name;
    std::string bytes;
    std::variant<Size, IconRefusal> expected;
  };
  const Case cases[] = {
      {"a 16 px PNG keeps its size", image(16, 16, "png"), Size{16, 16}},
      {"a wide PNG keeps its proportions", image(200, 100, "png"), Size{32, 16}},
      {"a PNG at the largest side taken", image(1024, 8, "png"), Size{32, 1}},
      {"a PNG a pixel past it", image(1025, 8, "png"), IconRefusal::TooManyPixels},
      {"a PNG naming 20000 x 20000", huge_png_head(20000, 20000), IconRefusal::TooManyPixels},
      {"a PNG naming 65535 x 1", huge_png_head(65535, 1), IconRefusal::TooManyPixels},
      {"an ICO", image(48, 48, "ico"), Size{32, 32}},
      {"a BMP", image(64, 64, "bmp"), Size{32, 32}},
      {"a JPEG", image(40, 40, "jpeg"), Size{32, 32}},
      {"an SVG", svg("64"), Size{32, 32}},
      {"an SVG naming 20000 px is drawn small", svg("20000"), Size{32, 32}},
      {"a TIFF is no site icon", image(16, 16, "tiff"), IconRefusal::NotAnIcon},
      {"text", std::string("<!doctype html><p>not found"), IconRefusal::NotAnIcon},
      {"nothing", std::string(), IconRefusal::NotAnIcon},
      {"more bytes than taken", std::string(kMaxIconBytes + 1, '\0'), IconRefusal::TooManyBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = outcome(c.bytes);
    ASSERT_EQ(got.index(), c.expected.index());
    if (auto* size = std::get_if<Size>(&got)) {
      EXPECT_EQ(size->width, std::get<Size>(c.expected).width);
      EXPECT_EQ(size->height, std::get<Size>(c.expected).height);
    } else {
      EXPECT_EQ(std::get<IconRefusal>(got), std::get<IconRefusal>(c.expected));
    }
  }
}

TEST(IconImageTest, APngBecomesADataAddress) {
  EXPECT_EQ(png_data_address("\x89PNG"), "data:image/png;base64,iVBORw==");
}

}  // namespace
}  // namespace tov::platform
