/*
 * Checks how a session is read from an injected reader and clock: it counts only while its expiry
 * lies after the present second, and a failing reader, or a missing clock when one is needed,
 * gives an error.
 */
#include "kofra/repository/vault_session.h"

#include <gtest/gtest.h>

namespace tov::kofra {
namespace {

// Session reading: the reader is the sign-in's, the expiry rule is the vault's.
TEST(VaultSession, ExpiryAndFailures) {
  auto stored = [](std::uint64_t expires_at) {
    return [expires_at]() -> Result<std::optional<VaultSession>> {
      return std::optional<VaultSession>(VaultSession{"token", "user", std::nullopt, expires_at});
    };
  };
  auto at = [](std::optional<std::uint64_t> now) { return [now] { return now; }; };
  EXPECT_FALSE(*vault_session(stored(1000), at(1000)));  // expiring this second: none
  EXPECT_TRUE(*vault_session(stored(1001), at(1000)));
  // Zero has no special meaning here, such as a session without end.
  EXPECT_FALSE(*vault_session(stored(0), at(0)));
  EXPECT_EQ(vault_session(stored(1001), at(std::nullopt)).message(),
            "System clock is not available.");
  auto none = [] { return Result<std::optional<VaultSession>>(std::optional<VaultSession>()); };
  // With nothing stored there is no expiry to compare, so the missing clock is no error.
  EXPECT_FALSE(*vault_session(none, at(std::nullopt)));
  auto failing = [] { return Result<std::optional<VaultSession>>(make_error("keyring: gone")); };
  EXPECT_EQ(vault_session(failing).message(), "keyring: gone");
}

}  // namespace
}  // namespace tov::kofra
