/*
 * Checks how the bytes a site serves as its icon become a small PNG or a refusal. Inputs are built
 * in memory: gdk-pixbuf encodes the ordinary images, while the byte builders assemble PNG, GIF and
 * ICO files whose headers name sizes that their data does not hold. The tests of size and colour
 * hand these bytes to small_icon_png through one of two helpers: outcome gives the size of the PNG
 * made or the refusal, and centre gives the colour of its middle pixel. Both decode the PNG again,
 * so what is compared is what a reader of it would see.
 */
#include "platform/site_icons/icon_decoder/icon_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tov::platform {
namespace {

// The string is built with the length given, since encoded images hold zero bytes that would end a
// C string early. The buffer is GLib's and is freed here once copied.
std::string encode(GdkPixbuf* pixbuf, const char* type) {
  gchar* data = nullptr;
  gsize length = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &data, &length, type, nullptr, nullptr));
  std::string out(data, length);
  g_free(data);
  return out;
}

// The colour is packed as gdk_pixbuf_fill takes it, red in the highest byte and alpha in the
// lowest: 0x2f9e44ff is red 0x2f, green 0x9e, blue 0x44, opaque.
std::string image(int width, int height, const char* type, std::uint32_t rgba = 0x2f9e44ff) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  std::string out = encode(pixbuf, type);
  g_object_unref(pixbuf);
  return out;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table: it starts from all
// ones, takes each byte lowest bit first, and is inverted at the end.
std::uint32_t crc32_of(const unsigned char* data, std::size_t length) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < length; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xffffffffu;
}

// Reverses the four bytes, so that on a little-endian machine the value lies in memory highest
// byte first, as PNG stores numbers. 20000 is 0x00004e20; reversed it is 0x204e0000, which such a
// machine stores as 00 00 4e 20.
std::uint32_t be32(std::uint32_t v) {
  return ((v & 0xff) << 24) | ((v & 0xff00) << 8) | ((v >> 8) & 0xff00) | (v >> 24);
}

// The head of a PNG that names `width` × `height` pixels, then a little deflated data: what a
// page serves to make a decoder take gigabytes.
std::string huge_png_head(std::uint32_t width, std::uint32_t height) {
  // Starting from a real PNG of one pixel keeps every other chunk valid; only the size named in
  // the header becomes untrue.
  std::string small = image(1, 1, "png");
  // IHDR's width and height follow the 8-byte signature, the chunk length and its name.
  std::uint32_t w = be32(width), h = be32(height);
  small.replace(16, 4, reinterpret_cast<const char*>(&w), 4);
  small.replace(20, 4, reinterpret_cast<const char*>(&h), 4);
  // The chunk's checksum no longer matches: set it right so the header is read as sound.
  const auto crc = be32(crc32_of(reinterpret_cast<const unsigned char*>(small.data()) + 12, 17));
  // The checksum covers the chunk's name and its 13 bytes of data, 17 bytes from offset 12, so it
  // is stored at 12 + 17 = 29.
  small.replace(29, 4, reinterpret_cast<const char*>(&crc), 4);
  return small;
}

// Only the named width and height change with the size; the viewBox stays 64 by 64, so the drawing
// itself is the same at any size.
std::string svg(const std::string& size) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + size + "' height='" + size +
         "' viewBox='0 0 64 64'><circle cx='32' cy='32' r='30' fill='#4263eb'/></svg>";
}

// A GIF of one red pixel, a frame of that pixel, and its end.
const std::string kGifHead(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
    "\x21\xf9\x04\x01\x00\x00\x00\x00",
    27);
// The frame names any size, low byte first (2000 is 0x07d0, written d0 07), but its image data
// stays that of one pixel. The lengths given to the strings keep their zero bytes.
std::string gif_frame(std::uint16_t width, std::uint16_t height) {
  std::string frame("\x2c\x00\x00\x00\x00", 5);
  frame += static_cast<char>(width & 0xff);
  frame += static_cast<char>(width >> 8);
  frame += static_cast<char>(height & 0xff);
  frame += static_cast<char>(height >> 8);
  frame += std::string("\x00\x02\x02\x44\x01\x00", 6);
  return frame;
}

// A GIF whose logical screen is `screen` pixels a side, and whose frames are of the sizes given.
std::string gif(std::uint16_t screen, std::initializer_list<std::uint16_t> frames) {
  // The screen's width and height are bytes 6 to 9, right after the six-byte signature, each low
  // byte first. The semicolon added at the end is the GIF trailer.
  std::string bytes = kGifHead;
  bytes[6] = static_cast<char>(screen & 0xff);
  bytes[7] = static_cast<char>(screen >> 8);
  bytes[8] = bytes[6];
  bytes[9] = bytes[7];
  for (auto side : frames) bytes += gif_frame(side, side);
  return bytes + ";";
}

// Appends the lowest `bytes` bytes of the value, lowest first, as ICO files store numbers: 1 in
// two bytes is 01 00.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// An ICO of the frames given (each a PNG, or a bitmap without its file head), in that order.
std::string ico_of(const std::vector<std::string>& frames) {
  std::string head;
  // The file head is three 16-bit numbers: a reserved zero, 1 for an icon, and the count of
  // frames.
  put_le(head, 0, 2);
  put_le(head, 1, 2);
  put_le(head, static_cast<std::uint32_t>(frames.size()), 2);
  std::string data;
  // Frame data begins after the 6-byte head and one 16-byte entry per frame: with two frames the
  // first lies at 6 + 32 = 38, the second at 38 plus the first one's length.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(frames.size());
  for (const auto& frame : frames) {
    head += std::string(4, '\0');  // "256 or more", no palette
    put_le(head, 1, 2);
    put_le(head, 32, 2);
    put_le(head, static_cast<std::uint32_t>(frame.size()), 4);
    // The data gathered so far is what lies before this frame, so its offset must be written
    // before the frame is appended.
    put_le(head, offset + static_cast<std::uint32_t>(data.size()), 4);
    data += frame;
  }
  return head + data;
}

// The bitmap frame inside an ICO that gdk-pixbuf writes.
std::string bitmap_frame(int side, std::uint32_t rgba) {
  const std::string file = image(side, side, "ico", rgba);
  // A file of one frame has a 6-byte head and one 16-byte entry, so its frame starts at byte 22.
  return file.substr(22);
}

// A colour with a tolerance of 2 in each channel: a red of 47 equals any from 45 to 49. An
// expectation that two pixels differ is therefore stricter than usual, since a near match fails it
// too.
struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
  // Equal but for the rounding of a scaling.
  bool operator==(const Pixel& o) const {
    return std::abs(r - o.r) <= 2 && std::abs(g - o.g) <= 2 && std::abs(b - o.b) <= 2 &&
           std::abs(a - o.a) <= 2;
  }
};
// GoogleTest finds this through the type's namespace and prints the channels when an expectation
// fails.
void PrintTo(const Pixel& p, std::ostream* out) {
  *out << "rgba(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// Returns a reference the caller must release, or null if no image came of the bytes.
GdkPixbuf* read_png(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  // The loader owns the pixbuf and drops it when released, so a reference is taken first.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

// The centre pixel of the icon made of `bytes`.
std::optional<Pixel> centre(const std::string& bytes) {
  auto made = small_icon_png(bytes);
  // A refusal and a PNG that cannot be read both give no pixel, so a caller cannot tell one from
  // the other.
  if (!std::holds_alternative<std::string>(made)) return std::nullopt;
  GdkPixbuf* pixbuf = read_png(std::get<std::string>(made));
  if (!pixbuf) return std::nullopt;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  // Rows are stepped by the rowstride because they may be padded beyond width times channels. For
  // a 32 by 32 icon this is row 16, column 16.
  const guchar* p = gdk_pixbuf_read_pixels(pixbuf) +
                    gdk_pixbuf_get_height(pixbuf) / 2 * gdk_pixbuf_get_rowstride(pixbuf) +
                    gdk_pixbuf_get_width(pixbuf) / 2 * channels;
  // A PNG without alpha is read with three channels and counts as opaque.
  Pixel pixel{p[0], p[1], p[2], channels == 4 ? p[3] : 255};
  g_object_unref(pixbuf);
  return pixel;
}

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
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
  // Searching backwards from position 0 can match only at the very start, so this checks the PNG
  // signature.
  EXPECT_EQ(png.rfind("\x89PNG", 0), 0u);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  // A PNG that does not decode is given as -1 by -1, which no case expects. The size is read while
  // the loader still holds the pixbuf.
  Size size{pixbuf ? gdk_pixbuf_get_width(pixbuf) : -1,
            pixbuf ? gdk_pixbuf_get_height(pixbuf) : -1};
  g_object_unref(loader);
  return size;
}

// The longer side comes down to 32 and the other follows: 200 by 100 becomes 32 by 16, and 1024 by
// 8 would be a quarter of a pixel high but keeps one. Smaller images are not enlarged. Raster
// images are taken up to 1024 a side, and 1025 is refused.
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
      {"a GIF", gif(1, {1}), Size{1, 1}},
      {"a GIF of a small screen and a frame past the largest side", gif(16, {2000}),
       IconRefusal::TooManyPixels},
      {"a GIF whose screen is past the largest side", gif(2000, {1}), IconRefusal::TooManyPixels},
      {"a GIF shows its first frame; one after it is never decoded", gif(1, {1, 3000}), Size{1, 1}},
      {"a GIF that ends in its first frame", kGifHead + "\x2c", IconRefusal::NotAnIcon},
      {"an ICO of PNG frames", ico_of({image(16, 16, "png"), image(48, 48, "png")}), Size{32, 32}},
      {"an ICO whose only frame is past the largest side", ico_of({huge_png_head(20000, 20000)}),
       IconRefusal::TooManyPixels},
      {"an ICO whose frame lies past its end", ico_of({image(16, 16, "png")}).substr(0, 40),
       IconRefusal::NotAnIcon},
      {"a PNG served as anything is read as a PNG", image(8, 8, "png"), Size{8, 8}},
      {"a TIFF is no site icon", image(16, 16, "tiff"), IconRefusal::NotAnIcon},
      {"an XPM is no site icon", std::string("/* XPM */\nstatic char* x[] = {\"1 1 1 1\"};"),
       IconRefusal::NotAnIcon},
      {"text", std::string("<!doctype html><p>not found"), IconRefusal::NotAnIcon},
      {"nothing", std::string(), IconRefusal::NotAnIcon},
      {"more bytes than taken", std::string(kMaxIconBytes + 1, '\0'), IconRefusal::TooManyBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = outcome(c.bytes);
    // Size and refusal must be the same kind before either is read, since std::get throws on the
    // wrong one. A mismatch ends the whole test, leaving later cases unrun.
    ASSERT_EQ(got.index(), c.expected.index());
    if (auto* size = std::get_if<Size>(&got)) {
      EXPECT_EQ(size->width, std::get<Size>(c.expected).width);
      EXPECT_EQ(size->height, std::get<Size>(c.expected).height);
    } else {
      EXPECT_EQ(std::get<IconRefusal>(got), std::get<IconRefusal>(c.expected));
    }
  }
}

// Each frame has its own colour, so the centre pixel tells which one was taken. A frame past the
// largest side is passed over when another fits, whereas a file holding only such a frame is
// refused.
TEST(IconImageTest, TheLargestFrameOfAnIcoWithinTheLargestSideIsTheOneShown) {
  const std::uint32_t blue = 0x1c7ed6ff, green = 0x2f9e44ff, red = 0xe03131ff;
  struct Case {
    const char* name;
    std::string bytes;
    Pixel expected;
  };
  const Case cases[] = {
      {"PNG frames, the larger one last",
       ico_of({image(16, 16, "png", blue), image(48, 48, "png", green)}),
       Pixel{0x2f, 0x9e, 0x44, 255}},
      {"PNG frames, the larger one first, a huge one besides",
       ico_of({image(64, 64, "png", red), huge_png_head(20000, 20000), image(16, 16, "png", blue)}),
       Pixel{0xe0, 0x31, 0x31, 255}},
      {"a bitmap frame larger than a PNG one",
       ico_of({image(16, 16, "png", blue), bitmap_frame(32, green)}), Pixel{0x2f, 0x9e, 0x44, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pixel = centre(c.bytes);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_EQ(*pixel, c.expected);
  }
}

TEST(IconImageTest, AnSvgIconIsDrawnWithoutTheImagesItEmbeds) {
  // The embedded image covers the whole drawing: drawn, it would colour the centre red.
  const std::string red = image(64, 64, "png", 0xe03131ff);
  const auto drawing = [](const std::string& inside) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "width='64' height='64'>" +
           inside + "</svg>";
  };
  const std::string data = "data:image/png;base64," + base64(red);
  // The same red image is named by href, by xlink:href, by a filter, by a paint in an attribute
  // and in a style sheet, and by a use element.
  const std::string cases[] = {
      drawing("<image href='" + data + "' width='64' height='64'/>"),
      drawing("<image xlink:href='" + data + "' width='64' height='64'/>"),
      drawing("<filter id='f'><feImage href='" + data +
              "'/></filter><rect width='64' height='64' filter='url(#f)'/>"),
      drawing("<rect width='64' height='64' fill='url(" + data + "#x)'/>"),
      drawing("<style>rect { fill: url(" + data + "#x) }</style><rect width='64' height='64'/>"),
      drawing("<use href='" + data + "#x'/>"),
  };
  for (const auto& svg_text : cases) {
    SCOPED_TRACE(svg_text.substr(0, 160));
    const auto pixel = centre(svg_text);
    // Drawn without it, or refused: never with it.
    if (pixel) {
      EXPECT_NE(*pixel, (Pixel{0xe0, 0x31, 0x31, 255}));
    }
  }
  // One embedding an image whose header names 20000 x 20000 pixels is drawn, small, at once.
  const std::string huge =
      drawing("<image href='data:image/png;base64," + base64(huge_png_head(20000, 20000)) +
              "' width='64' height='64'/><circle cx='32' cy='32' r='30'/>");
  // The circle names no fill, and SVG's default is black: an opaque black centre shows that the
  // drawing was made and the image left out.
  EXPECT_EQ(centre(huge), (Pixel{0, 0, 0, 255}));
}

// Four bytes make one full group of three and one byte over, hence the two padding signs.
TEST(IconImageTest, APngBecomesADataAddress) {
  EXPECT_EQ(png_data_address("\x89PNG"), "data:image/png;base64,iVBORw==");
}

}  // namespace
}  // namespace tov::platform
