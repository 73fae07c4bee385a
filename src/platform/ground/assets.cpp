/*
 * Turns a request path into an embedded asset's decompressed bytes and content type. The table
 * lookup tries fallback paths, decompresses the hit and derives its type from the bytes or,
 * failing that, the extension. The one-argument lookup wraps this for the built-in table with a
 * mutex-guarded cache that lives as long as the process.
 */
#include "platform/ground/assets.h"

#include <brotli/decode.h>

#include <array>
#include <mutex>
#include <unordered_map>

namespace tov::platform {

std::optional<std::string> decompress(const generated::EmbeddedAsset& asset) {
  std::string out(asset.raw_size, '\0');
  size_t out_size = out.size();
  auto rc = BrotliDecoderDecompress(asset.size, asset.data, &out_size,
                                    reinterpret_cast<uint8_t*>(out.data()));
  // Brotli fails if the data needs more than raw_size bytes; the size comparison catches data that
  // decodes to fewer.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.raw_size) return std::nullopt;
  return out;
}

namespace {
// substr clamps to the length of `s`, so input shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
}  // namespace

std::string content_type_for(std::string_view path, std::string_view bytes) {
  // Signatures first: they do not lie about binary formats.
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  // The explicit length is needed because the signature starts with a zero byte, which would
  // otherwise end the literal at nothing.
  if (starts_with(bytes, std::string_view("\0\0\1\0", 4))) return "image/vnd.microsoft.icon";
  if (starts_with(bytes, "wOF2")) return "font/woff2";
  if (starts_with(bytes, "wOFF")) return "font/woff";
  if (starts_with(bytes, "GIF8")) return "image/gif";
  if (starts_with(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kByExtension{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
      {".webp", "image/webp"},
  }};
  for (const auto& [ext, type] : kByExtension)
    if (ends_with(path, ext)) return std::string(type);
  return "application/octet-stream";
}

std::optional<Asset> lookup_asset(std::string_view request_path,
                                  std::span<const generated::EmbeddedAsset> table) {
  std::string path(request_path);
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  auto find = [&](std::string_view p) -> const generated::EmbeddedAsset* {
    for (const auto& a : table)
      if (p == a.path) return &a;
    return nullptr;
  };
  const generated::EmbeddedAsset* hit = find(path);
  if (!hit) hit = find(path + ".html");
  // Avoids a double slash: "/docs/" tries "/docs/index.html", and "/docs" reaches the same file
  // after "/docs.html" has missed.
  if (!hit) hit = find(path + (ends_with(path, "/") ? "index.html" : "/index.html"));
  if (!hit) hit = find("/index.html");
  if (!hit) return std::nullopt;
  auto bytes = decompress(*hit);
  if (!bytes) return std::nullopt;
  Asset asset{hit->path, std::move(*bytes), {}};
  // Uses the path of the asset found, not the one requested, so a request for "/docs" that falls
  // back to an HTML page is still typed by ".html".
  asset.content_type = content_type_for(asset.path, asset.bytes);
  return asset;
}

std::optional<Asset> lookup_asset(std::string_view request_path) {
  // Decompressed assets are kept: every window asks for the same few files.
  static std::mutex mutex;
  static std::unordered_map<std::string, Asset> cache;
  std::string key(request_path);
  {
    // The lock is not held while decompressing. Two threads may therefore both unpack the same
    // asset; emplace keeps the first copy and each caller returns an equal one.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  auto asset = lookup_asset(request_path, generated::assets());
  // Only successful lookups are stored, so a failed one is tried again on the next request.
  if (asset) {
    std::lock_guard lock(mutex);
    cache.emplace(key, *asset);
  }
  return asset;
}

}  // namespace tov::platform
