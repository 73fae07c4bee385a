/*
 * Makes the values and the address a PKCE login starts with: random_token and code_challenge turn
 * raw bytes into text through base64url, and login_address places a challenge and a state in the
 * login query.
 */
#include "kestrany_id/pkce.h"

#include <openssl/rand.h>
#include <sodium.h>

#include <array>

#include "base/build_config.h"
#include "base/form_encoding.h"
#include "base/sha256.h"
#include "browser/navigation/signin_address.h"

namespace tov::kestrany_id {

std::string base64url(std::string_view bytes) {
  // The length sodium gives includes the NUL that it also writes: 32 bytes give 44 here, and 43
  // characters remain after the resize.
  const std::size_t size =
      sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), size, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(size - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> random_token() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  std::string token =
      base64url(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // Wipes the raw bytes once they are encoded; unlike a plain memset, this call is not optimized
  // away.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return token;
}

std::string code_challenge(std::string_view verifier) {
  const Sha256Digest digest = sha256_digest(verifier);
  // The raw digest bytes are encoded, not their hex text, as S256 requires.
  return base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::optional<std::string> identity_origin() {
  return browser::identity_origin();
}
std::optional<std::string> backend_origin() {
  return browser::service_origin(config::backend_base_url());
}

std::string login_address(std::string_view origin, std::string_view client_id,
                          std::string_view challenge, std::string_view state) {
  return std::string(origin) + "/auth/connect/login?" +
         form_query({
             {"client_id", std::string(client_id)},
             {"redirect_uri", kCallbackAddress},
             {"code_challenge", std::string(challenge)},
             {"code_challenge_method", "S256"},
             {"state", std::string(state)},
             {"response_type", "code"},
         });
}

}  // namespace tov::kestrany_id
