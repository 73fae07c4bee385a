/*
 * Keeps this device's key record in the keyring, one entry per user, and derives the pairing code
 * from a public key. Saving encodes the scalar as base64 inside a JSON text; loading reverses
 * this, restores the scalar to full width and computes the public point again. Keyring faults
 * become fixed sentences, with an unavailable store told apart from other failures. Texts that
 * carry the scalar are wiped along the way, mostly before a result is checked, so that failing
 * paths clear them too.
 */
#include "kofra/commands/device_key_record.h"

#include <openssl/crypto.h>
#include <sodium.h>

#include <array>
#include <cstdio>

#include "base/build_config.h"
#include "base/sha256.h"
#include "base/strict_json.h"
#include "kofra/commands/sealed_value.h"

namespace tov::kofra {
namespace {

constexpr std::size_t kShortestScalar = 24;

VaultError failed(const char* sentence) {
  return VaultError::failed(sentence);
}

void wipe(std::string& text) {
  OPENSSL_cleanse(text.data(), text.size());
}

// Wipes every text inside a parsed record before the document is freed.
void wipe_texts(Json& value) {
  // Works down through arrays and objects. In an object the loop visits the values, so member
  // names stay as they are.
  if (value.is_string()) {
    wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& element : value) wipe_texts(element);
  }
}

// The destructor wipes the private key on every way out. Declaring it also means the struct has no
// implicit move, so returning one through the optional copies it, and the local copy is wiped when
// it goes.
struct RecordTexts {
  std::string device_id;
  std::string private_key;
  std::string label;
  ~RecordTexts() { wipe(private_key); }
};

std::optional<RecordTexts> record_texts(const Json& record) {
  RecordTexts texts;
  if (record.is_array()) {
    // The array form must have exactly three texts, since only their position tells them apart.
    // The object form goes by name and ignores further members.
    if (record.size() != 3 || !record[0].is_string() || !record[1].is_string() ||
        !record[2].is_string()) {
      return std::nullopt;
    }
    texts.device_id = record[0].get<std::string>();
    texts.private_key = record[1].get<std::string>();
    texts.label = record[2].get<std::string>();
    return texts;
  }
  if (!record.is_object()) return std::nullopt;
  auto text = [&record](const char* key, std::string& out) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!text("device_id", texts.device_id) || !text("private_key", texts.private_key) ||
      !text("label", texts.label)) {
    return std::nullopt;
  }
  return texts;
}

}  // namespace

std::string device_key_service() {
  return config::app_id() + ".kofra";
}

VaultResult<DeviceKey> read_stored_device(std::string_view secret) {
  auto parsed = parse_strict_json(secret);
  if (!parsed) return failed("the stored device key is unreadable");
  auto texts = record_texts(*parsed);
  // texts holds its own copies by now, so the parsed document can be wiped, and this happens
  // before the check so that a refused record is wiped as well.
  wipe_texts(*parsed);
  if (!texts) return failed("the stored device key is unreadable");

  ensure_sodium();
  // Base64 text is longer than the bytes it stands for, so its own length is always room enough;
  // the buffer is cut to the decoded size afterwards.
  SecretBytes decoded(texts->private_key.size());
  std::size_t size = 0;
  // With no characters to ignore and no end pointer, the decoder fails on anything left over after
  // the base64 text, such as a trailing line break.
  if (sodium_base642bin(decoded.data(), decoded.size(), texts->private_key.data(),
                        texts->private_key.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return failed("base64 did not decode");
  }
  decoded.resize(size);
  // Records written by older builds may hold the scalar without its leading zero bytes.
  if (decoded.size() < kShortestScalar || decoded.size() > kP256ScalarSize) {
    return failed("the stored device key is not a valid P-256 scalar");
  }
  // Zeros go in front because the scalar is a big-endian number: 30 decoded bytes get two zero
  // bytes and keep their value, and a full 32 get none.
  SecretBytes padded(kP256ScalarSize - decoded.size(), 0);
  padded.insert(padded.end(), decoded.begin(), decoded.end());
  auto scalar = P256Scalar::from_bytes(padded);
  if (!scalar) return failed("the stored device key is not a valid P-256 scalar");
  return DeviceKey{std::move(texts->device_id), std::move(texts->label), p256_public_point(*scalar),
                   *scalar};
}

VaultResult<std::optional<DeviceKey>> load_device_key(keyring::Keyring& keyring,
                                                      const std::string& user_id) {
  auto secret = keyring.get(device_key_service(), user_id);
  if (!secret) {
    // A missing entry is a success holding no device, so callers can tell a device that was never
    // enrolled from a keyring that failed.
    switch (secret.error().fault) {
      case keyring::KeyringFault::NoEntry:
        return std::optional<DeviceKey>();
      case keyring::KeyringFault::Unavailable:
        return failed("the system credential store is unavailable");
      default:
        return failed("the device key could not be read from the system credential store");
    }
  }
  auto device = read_stored_device(*secret);
  wipe(*secret);
  if (!device) return device.error();
  return std::optional<DeviceKey>(std::move(*device));
}

VaultStatusResult delete_device_key(keyring::Keyring& keyring, const std::string& user_id) {
  auto removed = keyring.remove(device_key_service(), user_id);
  if (removed || removed.error().no_entry()) return VaultDone{};
  if (removed.error().fault == keyring::KeyringFault::Unavailable) {
    return failed("the system credential store is unavailable");
  }
  return failed("the device key could not be removed from the system credential store");
}

// The returned text still contains the private key; the caller has to wipe it after use, as
// save_device_key does.
std::string stored_device_json(std::string_view device_id, const P256Scalar& scalar,
                               std::string_view label) {
  ensure_sodium();
  // The length macro counts the terminating zero, 45 bytes for a 32-byte scalar, and the
  // conversion to std::string below relies on that zero.
  std::array<char, sodium_base64_ENCODED_LEN(kP256ScalarSize, sodium_base64_VARIANT_ORIGINAL)>
      encoded{};
  sodium_bin2base64(encoded.data(), encoded.size(), scalar.bytes().data(), scalar.bytes().size(),
                    sodium_base64_VARIANT_ORIGINAL);
  Json record = {{"device_id", std::string(device_id)},
                 {"private_key", std::string(encoded.data())},
                 {"label", std::string(label)}};
  sodium_memzero(encoded.data(), encoded.size());
  // A label with bytes that are not UTF-8 is stored with replacement characters; the default
  // handler would throw here.
  std::string text = record.dump(-1, ' ', false, Json::error_handler_t::replace);
  wipe_texts(record);
  return text;
}

VaultStatusResult save_device_key(keyring::Keyring& keyring, const std::string& user_id,
                                  std::string_view device_id, const P256Scalar& scalar,
                                  std::string_view label) {
  std::string secret = stored_device_json(device_id, scalar, label);
  auto written = keyring.set(device_key_service(), user_id, secret);
  wipe(secret);
  if (written) return VaultDone{};
  if (written.error().fault == keyring::KeyringFault::Unavailable) {
    return failed("the system credential store is unavailable");
  }
  return failed("the device key could not be saved");
}

std::string pairing_code(std::span<const std::uint8_t> public_key) {
  const auto digest = sha256_digest(
      std::string_view(reinterpret_cast<const char*>(public_key.data()), public_key.size()));
  // The first four digest bytes are read as one big-endian number. Bytes 00 0F 42 47 make
  // 1,000,007, which gives the code 000007. Both devices must use the same byte order to show the
  // same digits.
  const std::uint32_t number = static_cast<std::uint32_t>(digest[0]) << 24 |
                               static_cast<std::uint32_t>(digest[1]) << 16 |
                               static_cast<std::uint32_t>(digest[2]) << 8 | digest[3];
  return pairing_code_of(number);
}

std::string pairing_code_of(std::uint32_t number) {
  // Six digits and the terminating zero; the modulo keeps the number from needing a seventh digit.
  char code[7];
  std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(number % 1000000));
  return code;
}

}  // namespace tov::kofra
