/*
 * Runs an update check from download to announcement. The manifest and its signature are fetched
 * and verified, the text is parsed, and release selection turns it into a status, which is stored
 * in the runtime after stale staged files are cleared. The runtime's check flag lets one check run
 * at a time, and its staged-file lock keeps the clean-up apart from an install's writes. The
 * manifest download is shared with the installer, which chooses the release afresh.
 */
#include "update/update_check.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "base/build_config.h"
#include "base/clock.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "store/store.h"
#include "update/manifest.h"
#include "update/release_selection.h"
#include "update/release_version.h"
#include "update/signature.h"
#include "update/staged_releases.h"

namespace tov::update {

namespace {

constexpr std::uint64_t kDayMs = 86'400'000;

// One GET: the body, or the problem (no answer or a refusal: unreachable; a body not read
// whole: unreadable).
std::variant<std::string, UpdateProblem> read_response_bytes(const UpdateRuntime& runtime,
                                                             const std::string& address,
                                                             std::uint64_t body_limit) {
  http::Request request;
  request.url = address;
  request.user_agent = update_user_agent();
  request.limit = http::default_limit();
  request.body_limit = body_limit;
  auto outcome = runtime.fetch(request);
  if (auto* error = std::get_if<http::Error>(&outcome)) {
    return error->failure == http::Failure::Body ? UpdateProblem::Unreadable : UpdateProblem::Unreachable;
  }
  auto& response = std::get<http::Response>(outcome);
  if (response.status < 200 || response.status > 299) return UpdateProblem::Unreachable;
  return std::move(response.body);
}

// 16 bytes from the system's random source, or (only when that fails) from a digest of the
// clock and the process id; as 32 lowercase hexadecimal digits.
std::string new_device_id() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::array<std::uint8_t, 20> seed{};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 counts as zero; a negative count would become a huge number when
    // made unsigned.
    const auto nanos = static_cast<unsigned __int128>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    // The seed is 20 bytes, most significant first: 16 of nanoseconds, then 4 of process id. The
    // first 16 bytes of its digest become the id.
    for (int i = 0; i < 16; ++i) seed[i] = static_cast<std::uint8_t>(nanos >> (8 * (15 - i)));
    const auto pid = static_cast<std::uint32_t>(getpid());
    for (int i = 0; i < 4; ++i) seed[16 + i] = static_cast<std::uint8_t>(pid >> (8 * (3 - i)));
    const auto digest =
        sha256_digest(std::string_view(reinterpret_cast<const char*>(seed.data()), seed.size()));
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
  }
  return lower_hex(bytes);
}

UpdateStatus failed(UpdateProblem problem, std::string detail) { return StatusFailed{problem, std::move(detail)}; }

UpdateStatus run_check(App& app, UpdateRuntime& runtime) {
  auto& store = app.state<store::Store>();
  store::UpdatePolicy policy = store.update_policy();
  // The id is made once and stored, because the rollout bucket is computed from it: a new id at
  // each check would move the installation between buckets.
  if (!policy.device_id) {
    const std::string id = new_device_id();
    store.change_settings([&](store::SettingsFile& s) {
      // The policy is a copy, so an id may have been stored since it was read. The stored one wins
      // and is copied back, which also gives the bucket computation below its value.
      if (!s.update.device_id) s.update.device_id = id;
      policy.device_id = s.update.device_id;
    });
  }
  auto fetched = fetch_release_manifest(runtime);
  if (auto* problem = std::get_if<UpdateProblem>(&fetched)) {
    return failed(*problem, "could not read " + manifest_address());
  }
  const std::string& bytes = std::get<std::string>(fetched);
  // Tested before parsing, so that bad bytes are reported with their index.
  if (auto bad = utf8_error_text(bytes)) return failed(UpdateProblem::Unreadable, *bad);
  auto manifest = read_release_manifest(bytes);
  if (!manifest) return failed(UpdateProblem::Unreadable, manifest.message());
  // Reached only with a manifest that was verified and read. A failed check leaves the old time,
  // and so does not put off the next start-up check.
  const std::uint64_t checked_at = now_ms();
  store.change_settings([&](store::SettingsFile& s) { s.update.last_checked = checked_at; });
  return select_release(*manifest, current_version(policy), policy, kPlatformKey,
                        rollout_bucket(*policy.device_id));
}

}  // namespace

std::string manifest_address() { return config::update_base_url() + "/manifest.json"; }
std::string signature_address() { return config::update_base_url() + "/manifest.json.sig"; }
std::string update_user_agent() { return "Tovrelin/" + config::product_version(); }

std::variant<std::string, UpdateProblem> fetch_release_manifest(const UpdateRuntime& runtime) {
  auto manifest = read_response_bytes(runtime, manifest_address(), kManifestBodyLimit);
  if (std::holds_alternative<UpdateProblem>(manifest)) return manifest;
  auto signature = read_response_bytes(runtime, signature_address(), kSignatureBodyLimit);
  if (auto* problem = std::get_if<UpdateProblem>(&signature)) return *problem;
  const std::string& signature_bytes = std::get<std::string>(signature);
  // Bytes that are not text cannot be a base64 signature, so this counts as untrusted rather than
  // unreadable.
  if (!utf8_is_valid(signature_bytes)) return UpdateProblem::Untrusted;
  // The signature is trimmed because its decoder refuses white space, such as a final newline. The
  // manifest is verified exactly as received, since any change to its bytes would break the
  // signature.
  if (!verify_update_signature(std::get<std::string>(manifest), trim_white_space(signature_bytes))) {
    return UpdateProblem::Untrusted;
  }
  return manifest;
}

Json compute_update_state(App& app) {
  const store::UpdatePolicy policy = app.state<store::Store>().update_policy();
  auto& runtime = UpdateRuntime::get(app);
  // The flag is read before the status. A check stores its status before it clears the flag, so a
  // flag seen cleared by a check comes with that check's result; the other order could pair it
  // with the previous one.
  const bool checking = runtime.checking();
  const UpdateStatus status = runtime.status();
  auto own = parse_version(config::product_version());
  // The channel shown follows the installed update when there is one, while `currentVersion` is
  // the running program's own. It is derived from a version, not taken from the channel chosen in
  // the policy.
  const Version channel_of = policy.installed_version ? *policy.installed_version : (own ? *own : Version{});
  Json state = Json::object();
  state["currentVersion"] = own ? version_text(*own) : config::product_version();
  state["channel"] = store::update_channel_name(version_channel(channel_of));
  state["autoCheck"] = policy.auto_check;
  state["checking"] = checking;
  state["lastChecked"] = json_or_null(policy.last_checked);
  state["status"] = update_status_json(status);
  return state;
}

std::optional<Json> check_for_update(App& app) {
  auto& runtime = UpdateRuntime::get(app);
  // Every path after this must reach end_check, or later checks would be turned away as if one
  // were still running.
  if (!runtime.begin_check()) return std::nullopt;
  UpdateStatus status = run_check(app, runtime);
  // A release staged earlier and no longer the one offered goes: an install running now keeps
  // what it staged, and removes the others itself.
  {
    const std::filesystem::path updates = updates_folder(app.state<store::Store>().data_dir());
    // An install marks itself as running before it stages anything, and writes its file under this
    // same lock. So either the flag is seen below and the folder is left alone, or the clean-up is
    // over before the install writes.
    auto held = runtime.hold_staged_files();
    if (!runtime.installing()) keep_offered_release(updates, status);
  }
  runtime.set_status(std::move(status));
  runtime.end_check();
  // Computed after end_check, so this check no longer shows as running in its own answer.
  Json state = compute_update_state(app);
  app.emit("update-changed", nullptr);
  return state;
}

bool update_check_due(const store::UpdatePolicy& policy, std::uint64_t now) {
  if (!policy.auto_check) return false;
  // Testing for a last check in the future first keeps the unsigned subtraction from wrapping
  // round. A check at 1,000 is not due again at 86,400,999 but is at 86,401,000.
  if (policy.last_checked && *policy.last_checked <= now && now - *policy.last_checked < kDayMs) return false;
  return true;
}

void spawn_update_task(App& app) {
  // The answer can be dropped because the check stores its status and emits the event itself. The
  // task holds a reference to the app, which must outlive it.
  app.spawn_task([&app] { (void)check_for_update(app); });
}

void start_update_check_if_due(App& app) {
  // The claim is used up even when no check turns out to be due, so a later call in the same
  // process starts none.
  if (!UpdateRuntime::get(app).claim_startup_check()) return;
  if (!update_check_due(app.state<store::Store>().update_policy(), now_ms())) return;
  spawn_update_task(app);
}

// Walks the bytes one character at a time: the first byte gives the width, the second has a range
// that depends on the first, and the rest need only be continuation bytes. The index reported is
// where the character starts. The bytes 41 E2 82 give "incomplete utf-8 byte sequence from index
// 1", as the third byte of the character is absent.
std::optional<std::string> utf8_error_text(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  auto continuation = [&](std::size_t at) { return at < n && (s[at] & 0xC0) == 0x80; };
  std::size_t i = 0;
  while (i < n) {
    const unsigned char first = s[i];
    std::size_t width = 0;
    // Bytes that cannot start a character keep width 0: continuation bytes, C0 and C1 (needlessly
    // long forms) and F5 upwards (beyond U+10FFFF).
    if (first < 0x80) width = 1;
    else if (first >= 0xC2 && first <= 0xDF) width = 2;
    else if (first >= 0xE0 && first <= 0xEF) width = 3;
    else if (first >= 0xF0 && first <= 0xF4) width = 4;
    auto invalid = [&](std::size_t length) {
      return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(i);
    };
    auto incomplete = [&] { return "incomplete utf-8 byte sequence from index " + std::to_string(i); };
    if (width == 0) return invalid(1);
    if (width == 1) {
      ++i;
      continue;
    }
    if (i + 1 >= n) return incomplete();
    const unsigned char second = s[i + 1];
    bool second_ok = (second & 0xC0) == 0x80;
    if (width == 3) {
      // After E0, a second byte below A0 would be a needlessly long form; after ED, one above 9F
      // would be a surrogate.
      if (first == 0xE0) second_ok = second >= 0xA0 && second <= 0xBF;
      if (first == 0xED) second_ok = second >= 0x80 && second <= 0x9F;
    } else if (width == 4) {
      // After F0, a second byte below 90 would again be too long a form; after F4, one above 8F
      // would pass U+10FFFF.
      if (first == 0xF0) second_ok = second >= 0x90 && second <= 0xBF;
      if (first == 0xF4) second_ok = second >= 0x80 && second <= 0x8F;
    }
    if (!second_ok) return invalid(1);
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= n) return incomplete();
      // The length counts the good bytes before the bad one: E2 82 41 reports 2.
      if (!continuation(i + k)) return invalid(k);
    }
    i += width;
  }
  return std::nullopt;
}

}  // namespace tov::update
