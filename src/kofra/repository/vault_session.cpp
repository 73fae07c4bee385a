/*
 * Reads the stored session through the given reader and hands it on only if the clock can be read
 * and is still short of the expiry.
 */
#include "kofra/repository/vault_session.h"

#include <chrono>

namespace tov::kofra {

std::optional<std::uint64_t> system_wall_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // Tests the untruncated count, because half a second before the epoch would be cut to 0 seconds
  // and pass for a valid time.
  if (since.count() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds);
}

Result<std::optional<VaultSession>> vault_session(const SessionReader& read,
                                                  const WallClockSeconds& now) {
  auto stored = read();
  if (!stored) return stored.error();
  if (!*stored) return std::optional<VaultSession>();
  const auto seconds = now();
  if (!seconds) return make_error("System clock is not available.");
  if ((*stored)->expires_at <= *seconds) return std::optional<VaultSession>();
  return std::move(*stored);
}

}  // namespace tov::kofra
