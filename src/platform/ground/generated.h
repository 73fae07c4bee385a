#pragma once

// What the build generates from manifest/ and interface/dist (tools/gen_context).

#include <cstddef>
#include <span>

namespace tov::generated {

struct EmbeddedAsset {
  const char* path;            // "/index.html", "/assets/index-….js"
  const unsigned char* data;   // Brotli-compressed bytes
  std::size_t size;            // compressed size
  std::size_t raw_size;        // decompressed size
};

// One of the application's square PNG icons, smallest first.
struct BundleIcon {
  unsigned size;               // width and height in pixels
  const unsigned char* data;   // the PNG file
  std::size_t length;
};

std::span<const EmbeddedAsset> assets();
std::span<const BundleIcon> bundle_icons();
const char* manifest_json();
const char* permissions_json();
const char* capability_json();

}  // namespace tov::generated
