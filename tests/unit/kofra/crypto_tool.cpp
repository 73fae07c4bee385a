// Answers sealing requests for the cross-check against the independent Python implementation:
// one JSON request per line on standard input, one JSON answer per line on standard output.
//   {"op":"seal","key":hex,"plaintext":hex,"label":text}            -> {"sealed":hex}
//   {"op":"open","key":hex,"sealed":hex,"label":text}               -> {"plaintext":hex} |
//   {"error":text}
//   {"op":"unwrap","scalar":hex,"wrapped":hex,"label":text}         -> {"key":hex} | {"error":text}
//   {"op":"public_point","scalar":hex}                              -> {"point":hex}
//   {"op":"ecdh","scalar":hex,"point":hex}                          -> {"shared":hex}

#include <iostream>
#include <string>

#include "base/json.h"
#include "kofra/commands/device_access_key.h"
#include "kofra/commands/p256.h"
#include "kofra/commands/sealed_value.h"

using namespace tov;
using namespace tov::kofra;

namespace {

// Takes two characters at a time, so a trailing odd digit is dropped: "abc" gives the single byte
// 0xab. std::stoi throws when a pair does not start with a number, and main turns that into an
// error answer.
std::vector<std::uint8_t> unhex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The length is checked first because the fixed-size span below takes 32 bytes on trust.
SymmetricKey key_of(const std::string& text) {
  auto bytes = unhex(text);
  if (bytes.size() != 32) throw std::runtime_error("key must be 32 bytes");
  return SymmetricKey(std::span<const std::uint8_t, 32>(bytes.data(), 32));
}

// Throws on a refused scalar, so the three operations that need one share the "bad request:
// invalid scalar" answer and need no check of their own.
P256Scalar scalar_of(const std::string& text) {
  auto scalar = P256Scalar::from_bytes(unhex(text));
  if (!scalar) throw std::runtime_error("invalid scalar");
  return *scalar;
}

// Failures leave by two ways. A refusal by the code under test comes back as its own text, while a
// missing member, a bad key length or a bad scalar throws and gets the "bad request: " prefix in
// main.
Json answer(const Json& request) {
  const std::string op = request.at("op");
  if (op == "seal") {
    auto sealed = seal_value(key_of(request.at("key")), unhex(request.at("plaintext")),
                             request.at("label").get<std::string>());
    if (!sealed) return {{"error", sealed.text()}};
    return {{"sealed", hex(*sealed)}};
  }
  if (op == "open") {
    auto opened = open_sealed(key_of(request.at("key")), unhex(request.at("sealed")),
                              request.at("label").get<std::string>());
    if (!opened) return {{"error", opened.text()}};
    return {{"plaintext", hex(*opened)}};
  }
  if (op == "unwrap") {
    P256Scalar scalar = scalar_of(request.at("scalar"));
    // The public key is derived from the scalar, so a request cannot supply a mismatched pair. Id
    // and label stay empty because the request's label goes to the unwrap call as a separate
    // argument.
    DeviceKey device{"", "", p256_public_point(scalar), scalar};
    auto key = unwrap_device_access_key(unhex(request.at("wrapped")), device,
                                        request.at("label").get<std::string>());
    if (!key) return {{"error", key.text()}};
    return {{"key", hex(key->bytes())}};
  }
  if (op == "public_point")
    return {{"point", hex(p256_public_point(scalar_of(request.at("scalar"))))}};
  if (op == "ecdh") {
    auto shared = p256_ecdh(scalar_of(request.at("scalar")), unhex(request.at("point")));
    if (!shared) return {{"error", "invalid point"}};
    return {{"shared", hex(shared->bytes())}};
  }
  return {{"error", "unknown op"}};
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    Json reply;
    // The try block sits inside the loop so that one bad line costs only its own answer, and
    // answers stay in step with requests.
    try {
      reply = answer(Json::parse(line));
    } catch (const std::exception& e) {
      reply = {{"error", std::string("bad request: ") + e.what()}};
    }
    // dump() without an indent keeps the answer on one line, and std::endl flushes it, so a peer
    // that waits for each answer before it sends the next request does not hang.
    std::cout << reply.dump() << std::endl;
  }
  return 0;
}
