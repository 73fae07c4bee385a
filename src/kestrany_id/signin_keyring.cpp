/*
 * Keeps two entries under one service name in the keyring: the pending login and the signed-in
 * session. A pending login is saved when sign-in begins, may be checked for without being changed,
 * and is then consumed by the callback or cleared. Checking, consuming and clearing share one
 * mutex, so none of them sees another half done. Keyring failures are turned into text for the
 * user, and a missing entry is told apart from a keyring that could not be read.
 */
#include "kestrany_id/signin_keyring.h"

#include <chrono>
#include <limits>
#include <mutex>

#include "base/build_config.h"

namespace tov::kestrany_id {
namespace {

// Serialises the consuming and the clearing of the pending login; guards no data.
std::mutex& keyring_lock() {
  static std::mutex lock;
  return lock;
}

constexpr const char* kUnavailable = "The system credential store is unavailable: ";
constexpr const char* kExpired = "This sign-in request has expired. Please try again.";
constexpr const char* kInvalidResponse =
    "Kestrany ID returned an invalid sign-in response. Please start again.";

}  // namespace

std::string signin_service() {
  return config::app_id() + ".kestrany-id";
}

std::optional<std::uint64_t> unix_now_secs() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives no time; the cast to unsigned would turn it into a huge one.
  if (since.count() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// An unavailable store replaces the caller's wording, since the step that failed then says little;
// other faults keep it. The cause is appended either way.
std::string keyring_failure_text(const keyring::KeyringError& error, const std::string& wording) {
  if (error.fault == keyring::KeyringFault::Unavailable) return kUnavailable + error.cause;
  return wording + error.cause;
}

bool states_match(const std::string& expected, const std::string& stored) {
  // An empty state matches nothing, not even an empty stored one. Past the length check the loop
  // visits each character, and `|=` keeps a difference once found: for "ab" and "ac" the steps
  // give 0, then 1.
  if (expected.empty() || expected.size() != stored.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ stored[i]);
  }
  // Keeps the compiler from turning the loop into an early exit.
  volatile unsigned char settled = difference;
  return settled == 0;
}

Status save_pending_login(keyring::Keyring& keyring, const std::string& json) {
  auto written = keyring.set(signin_service(), kPendingAccount, json);
  if (!written) {
    return make_error(
        keyring_failure_text(written.error(), "Could not securely prepare sign-in: "));
  }
  return ok_status();
}

Result<PendingLogin> consume_pending_login(keyring::Keyring& keyring,
                                           const std::string& expected_state, bool keep,
                                           std::optional<std::uint64_t> now) {
  // An unknown time counts as the latest possible one, so the login is treated as expired instead
  // of living on unchecked.
  const std::uint64_t current = now.value_or(std::numeric_limits<std::uint64_t>::max());
  // Held from the read to the removal, so two callbacks in this process cannot both take the same
  // login.
  std::lock_guard lock(keyring_lock());
  const std::string service = signin_service();
  auto secret = keyring.get(service, kPendingAccount);
  if (!secret) {
    if (secret.error().no_entry()) return make_error(kExpired);
    return make_error(
        keyring_failure_text(secret.error(), "Could not read secure sign-in state: "));
  }
  auto login = read_pending_login(*secret);
  if (!login) return make_error("The pending sign-in state is unreadable. Please start again.");

  // Stops at 0 when the clock was set back: started at 1000 and read at 990 gives 0, where plain
  // unsigned subtraction would wrap and expire the login.
  const std::uint64_t age = current > login->started_at ? current - login->started_at : 0;
  if (age > kPendingLifetimeSecs) {
    auto removed = keyring::remove_if_present(keyring, service, kPendingAccount);
    if (!removed) {
      return make_error(
          keyring_failure_text(removed.error(), "Could not clear expired sign-in state: "));
    }
    return make_error(kExpired);
  }
  // A wrong state leaves the entry in place, so a stray callback does not end a sign-in whose real
  // answer is still to come.
  if (!states_match(expected_state, login->state)) return make_error(kInvalidResponse);
  if (keep) return login;
  // The login is handed out only after its removal succeeded; otherwise the same verifier could be
  // used again.
  auto removed = keyring::remove_if_present(keyring, service, kPendingAccount);
  if (!removed) {
    return make_error(
        keyring_failure_text(removed.error(), "Could not consume secure sign-in state: "));
  }
  return login;
}

Result<PendingLogin> consume_pending_login(keyring::Keyring& keyring,
                                           const std::string& expected_state, bool keep) {
  return consume_pending_login(keyring, expected_state, keep, unix_now_secs());
}

// Leans towards true: an unreadable entry or a keyring failure counts as waiting, so that the
// caller goes on to consume_pending_login, which words the error. An expired login gives false but
// is not removed here.
bool pending_login_waiting(keyring::Keyring& keyring, std::optional<std::uint64_t> now,
                           keyring::Prompting prompting) {
  const std::uint64_t current = now.value_or(std::numeric_limits<std::uint64_t>::max());
  std::lock_guard lock(keyring_lock());
  auto secret = keyring.get(signin_service(), kPendingAccount, prompting);
  if (!secret) {
    // Without a prompt a locked keyring cannot show whether a login waits, and it is then taken as
    // none.
    if (prompting == keyring::Prompting::Never &&
        secret.error().fault == keyring::KeyringFault::Locked)
      return false;
    return !secret.error().no_entry();
  }
  auto login = read_pending_login(*secret);
  if (!login) return true;
  const std::uint64_t age = current > login->started_at ? current - login->started_at : 0;
  // The same bound as in consume_pending_login: an age of exactly kPendingLifetimeSecs is still
  // alive in both.
  return age <= kPendingLifetimeSecs;
}

Status clear_pending_login(keyring::Keyring& keyring) {
  std::lock_guard lock(keyring_lock());
  auto removed = keyring::remove_if_present(keyring, signin_service(), kPendingAccount);
  if (!removed) {
    return make_error(
        keyring_failure_text(removed.error(), "Could not clear secure sign-in state: "));
  }
  return ok_status();
}

Status save_stored_session(keyring::Keyring& keyring, const StoredSession& session) {
  std::string json;
  try {
    json = stored_session_json(session);
  } catch (const std::exception&) {
    // Text that is not UTF-8 cannot be written as JSON.
    return make_error("Could not prepare the Kestrany ID session for secure storage.");
  }
  auto written = keyring.set(signin_service(), kSessionAccount, json);
  if (!written) {
    return make_error(keyring_failure_text(
        written.error(),
        "Could not save the Kestrany ID session to the system credential store: "));
  }
  return ok_status();
}

// No entry is a success with an empty optional, meaning nobody is signed in. Failed reads and
// unreadable text are errors, and the entry stays as it was.
Result<std::optional<StoredSession>> read_stored_session(keyring::Keyring& keyring) {
  auto secret = keyring.get(signin_service(), kSessionAccount);
  if (!secret) {
    if (secret.error().no_entry()) return std::optional<StoredSession>();
    return make_error(keyring_failure_text(
        secret.error(),
        "Could not read the Kestrany ID session from the system credential store: "));
  }
  auto session = read_stored_session_text(*secret);
  if (!session) {
    return make_error(
        "The Kestrany ID session in the system credential store is unreadable. Sign in again.");
  }
  return std::optional<StoredSession>(std::move(*session));
}

}  // namespace tov::kestrany_id
