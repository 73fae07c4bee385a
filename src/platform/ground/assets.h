#pragma once

// The embedded interface assets, served to interface views on the private scheme.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ground/generated.h"

namespace tov::platform {

struct Asset {
  std::string path;          // the asset's own path, after the fallbacks
  std::string bytes;         // decompressed
  std::string content_type;  // "text/javascript" for modules: WebKit refuses other types
};

// Looks a request path up: the path, then path + ".html", then path + "/index.html", then
// "/index.html". Nothing only when the table holds no index.html.
std::optional<Asset> lookup_asset(std::string_view request_path,
                                  std::span<const generated::EmbeddedAsset> table);
std::optional<Asset> lookup_asset(std::string_view request_path);  // the built-in table

// The content type from the bytes' signature where one is recognised, else the extension.
std::string content_type_for(std::string_view path, std::string_view bytes);

// Brotli decompression of one asset; nothing when the data is corrupt.
std::optional<std::string> decompress(const generated::EmbeddedAsset& asset);

}  // namespace tov::platform
