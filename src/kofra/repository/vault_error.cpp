/*
 * Builds the sentence for an error from its kind, adding the detail where the kind carries one and
 * the status only for a refusal.
 */
#include "kofra/repository/vault_error.h"

namespace tov::kofra {

std::string VaultError::text() const {
  switch (kind) {
    case VaultErrorKind::Malformed:
      return "the vault returned a malformed value: " + detail;
    case VaultErrorKind::Decrypt:
      return "the vault could not be decrypted";
    case VaultErrorKind::UnsupportedKeyType:
      return "this device cannot use that key type: " + detail;
    case VaultErrorKind::RandomUnavailable:
      return "the system random source is unavailable";
    case VaultErrorKind::Refused:
      return "the vault refused that request (" + std::to_string(status) + "): " + detail;
    case VaultErrorKind::Failed:
      // The detail is already a whole sentence here, so it is returned without a prefix.
      break;
  }
  return detail;
}

}  // namespace tov::kofra
