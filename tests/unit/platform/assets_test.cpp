#include "platform/ground/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace tov::platform {
namespace {

struct Packed {
  std::string path, raw, data;
};

generated::EmbeddedAsset pack(Packed& p) {
  size_t size = BrotliEncoderMaxCompressedSize(p.raw.size()) + 16;
  p.data.resize(size);
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, p.raw.size(),
                        reinterpret_cast<const uint8_t*>(p.raw.data()), &size,
                        reinterpret_cast<uint8_t*>(p.data.data()));
  p.data.resize(size);
  return {p.path.c_str(), reinterpret_cast<const unsigned char*>(p.data.data()), p.data.size(),
          p.raw.size()};
}

TEST(AssetsTest, LookupFallsBackAndTypesByContent) {
  std::vector<Packed> files{{"/index.html", "<!doctype html>", ""},
                            {"/about.html", "<p>about</p>", ""},
                            {"/docs/index.html", "<p>docs</p>", ""},
                            {"/assets/index-x.js", "export {}", ""},
                            {"/assets/a.css", "a{}", ""},
                            {"/icon.png", std::string("\x89PNG\r\n\x1a\n....", 12), ""}};
  std::vector<generated::EmbeddedAsset> table;
  for (auto& f : files) table.push_back(pack(f));

  struct Case {
    const char* request;
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "/index.html", "text/html"},
      {"about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/assets/index-x.js", "/assets/index-x.js", "text/javascript"},
      {"/assets/a.css", "/assets/a.css", "text/css"},
      {"/icon.png", "/icon.png", "image/png"},
      {"/nothing/here", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    auto asset = lookup_asset(c.request, table);
    ASSERT_TRUE(asset) << c.request;
    EXPECT_EQ(asset->path, c.path) << c.request;
    EXPECT_EQ(asset->content_type, c.type) << c.request;
  }
  EXPECT_EQ(lookup_asset("/docs", table)->bytes, "<p>docs</p>");
}

TEST(AssetsTest, BuiltInTableServesTheStartPage) {
  auto index = lookup_asset("/index.html");
  ASSERT_TRUE(index);
  EXPECT_NE(index->bytes.find("<div id=\"root\">"), std::string::npos);
}

}  // namespace
}  // namespace tov::platform
