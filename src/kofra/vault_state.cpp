#include "kofra/vault_state.h"

namespace tov::kofra {

std::string_view vault_status_name(VaultStatus status) {
  switch (status) {
    case VaultStatus::SignedOut:
      return "signedOut";
    case VaultStatus::NoVault:
      return "noVault";
    case VaultStatus::NotEnrolled:
      return "notEnrolled";
    case VaultStatus::Locked:
      return "locked";
    case VaultStatus::Unlocked:
      return "unlocked";
    case VaultStatus::Unavailable:
      break;
  }
  return "unavailable";
}

}  // namespace tov::kofra
