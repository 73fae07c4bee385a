#include "update/update_install.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "base/atomic_file.h"
#include "base/build_config.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "core/instance_claim.h"
#include "store/store.h"
#include "update/manifest.h"
#include "update/pending_update.h"
#include "update/restart_pages.h"
#include "update/release_selection.h"
#include "update/signature.h"
#include "update/staged_releases.h"
#include "update/update_check.h"

extern char** environ;

namespace tov::update {

namespace {

std::string capitalised(std::string_view name) {
  std::string text(name);
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

Error from_errno(int error_number) { return make_error(system_error_text(error_number)); }
Error from_error_code(const std::error_code& ec) { return make_error(system_error_text(ec.value())); }

Status write_executable(const std::filesystem::path& path, std::string_view bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return from_errno(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int write_error = errno;
  if (std::fclose(file) != 0 || !written) return from_errno(written ? errno : write_error);
  if (::chmod(path.c_str(), 0755) != 0) return from_errno(errno);
  return ok_status();
}

// Puts the new file in place of the running one, keeping the previous one beside it.
Status swap_in_files(const std::filesystem::path& exe, const std::filesystem::path& old_path,
                     const std::filesystem::path& staged) {
  std::error_code ec;
  std::filesystem::rename(exe, old_path, ec);
  if (ec) return from_error_code(ec);
  std::filesystem::rename(staged, exe, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::rename(old_path, exe, ignored);
    return from_error_code(ec);
  }
  return ok_status();
}

Status relaunch_executable(const std::filesystem::path& exe) {
  const std::string program = exe.string();
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) return from_errno(error);
  return ok_status();
}

void discard_staged_files(const std::filesystem::path& exe, const std::filesystem::path& old_path) {
  std::error_code ignored;
  std::filesystem::remove(exe, ignored);
  std::filesystem::rename(old_path, exe, ignored);
}

}  // namespace

std::string system_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

bool version_names_a_file(std::string_view text) {
  return text.find('/') == std::string_view::npos && text.find("..") == std::string_view::npos &&
         text.find('\0') == std::string_view::npos;
}

Status stage_pending_update(const std::filesystem::path& record_path, const PendingUpdate& record) {
  Json json = Json::object();
  json["version"] = version_text(record.version);
  json["sha256"] = record.sha256;
  json["old_path"] = utf8_lossy(record.old_path);
  json["pending_path"] = utf8_lossy(record.pending_path);
  return write_file_atomic(record_path, json.dump(), "tmp");
}

namespace {

// Clears the runtime's install flag when an install ends without starting the new program.
class InstallTurn {
 public:
  explicit InstallTurn(UpdateRuntime& runtime) : m_runtime(runtime) {}
  InstallTurn(const InstallTurn&) = delete;
  InstallTurn& operator=(const InstallTurn&) = delete;
  ~InstallTurn() {
    if (!m_kept) m_runtime.end_install();
  }
  void keep() { m_kept = true; }

 private:
  UpdateRuntime& m_runtime;
  bool m_kept = false;
};

// A release file checked and written into the updates folder, ready to take the program's place.
struct StagedRelease {
  Version version;
  std::string digest_hex;
  std::filesystem::path file;
};

// The file an earlier install staged and then called off, while it is still the release's file:
// it is not downloaded again.
std::optional<std::string> staged_file_of(const std::filesystem::path& staged,
                                          std::string_view sha256) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(staged, ec)) return std::nullopt;
  auto bytes = read_file_bytes(staged);
  if (!bytes || !bytes->has_value()) return std::nullopt;
  if (!equal_ignoring_ascii_case(trim_white_space(sha256), sha256_hex(**bytes))) {
    return std::nullopt;
  }
  return std::move(**bytes);
}

// Chooses the release again on a fresh manifest, takes its file (downloaded, or the one staged
// before), checks its digest and signature and writes it into the updates folder.
Result<StagedRelease> stage_release(App& app, UpdateRuntime& runtime) {
  auto& store = app.state<store::Store>();
  const store::UpdatePolicy policy = store.update_policy();

  auto fetched = fetch_release_manifest(runtime);
  if (auto* problem = std::get_if<UpdateProblem>(&fetched)) {
    return make_error("update feed failed: " + capitalised(problem_name(*problem)));
  }
  const std::string& bytes = std::get<std::string>(fetched);
  if (auto bad = utf8_error_text(bytes)) return make_error(*bad);
  auto manifest = read_release_manifest(bytes);
  if (!manifest) return manifest.error();

  if (!parse_version(config::product_version())) return make_error("invalid running version");
  const Version current = current_version(policy);
  const unsigned bucket = rollout_bucket(policy.device_id.value_or(""));
  const UpdateStatus decision = select_release(*manifest, current, policy, kPlatformKey, bucket);
  if (!std::holds_alternative<StatusAvailable>(decision)) {
    return make_error("no installable update is currently available");
  }

  auto found = find_channel_branch(*manifest, kPlatformKey, policy.channel, current);
  const Release* release = found ? newest_release(*found->branch) : nullptr;
  if (!release) return make_error("the update disappeared from the manifest");
  const ReleaseFile* full = find_full_artifact(*release);
  if (!full) return make_error("the release has no full artifact");
  if (trim_white_space(full->sig).empty()) return make_error("the release artifact is unsigned");
  // The version names the staged file: a text that could leave the updates folder is refused
  // before anything is downloaded or written.
  const std::string version = version_text(release->version);
  if (!version_names_a_file(version)) {
    return make_error("the release version `" + version + "` cannot name a file");
  }
  const std::filesystem::path updates = updates_folder(store.data_dir());
  const std::filesystem::path staged = staged_release_path(updates, version);

  std::optional<std::string> kept = staged_file_of(staged, full->sha256);
  if (!kept) {
    http::Request request;
    request.url = config::update_base_url() + "/" + std::string(kPlatformKey) + "/" +
                  found->name + "/" + full->path;
    // A release file may take as long as it takes while bytes keep coming; a server that stops
    // sending ends the download instead of holding the install for ever.
    request.limit = std::chrono::milliseconds(0);
    request.stall_limit = http::default_limit();
    // The signed manifest says how long the file is; nothing longer is read.
    request.body_limit = full->size.value_or(kUnsizedReleaseLimit);
    auto outcome = runtime.fetch(request);
    if (auto* error = std::get_if<http::Error>(&outcome)) return make_error(error->cause);
    kept = std::move(std::get<http::Response>(outcome).body);
  }
  const std::string& file = *kept;

  const Sha256Digest digest = sha256_digest(file);
  const std::string digest_hex = lower_hex(digest);
  if (!equal_ignoring_ascii_case(trim_white_space(full->sha256), digest_hex)) {
    return make_error("artifact digest mismatch: expected " + full->sha256 + ", got " + digest_hex);
  }
  const std::string_view raw_digest(reinterpret_cast<const char*>(digest.data()), digest.size());
  if (auto verified = verify_update_signature(raw_digest, full->sig); !verified) {
    return make_error("artifact signature refused: " + verified.message());
  }

  auto exe = current_exe_path();
  if (!exe) return exe.error();
  {
    auto held = runtime.hold_staged_files();
    std::error_code ec;
    std::filesystem::create_directories(updates, ec);
    if (ec) return from_error_code(ec);
    if (auto written = write_executable(staged, file); !written) return written.error();
    // A release staged before and left there is superseded by this one.
    drop_staged_releases(updates, staged);
  }
  if (!exe->has_filename()) return make_error("the running executable has no file name");
  return StagedRelease{release->version, digest_hex, staged};
}

// Puts the staged file in place of the running program, starts it and asks this process to
// exit. A step that fails undoes what was done before it, and the install is over.
Result<Json> restart_into(App& app, UpdateRuntime& runtime, const StagedRelease& staged) {
  InstallTurn turn(runtime);
  auto& store = app.state<store::Store>();
  auto exe = current_exe_path();
  if (!exe) return exe.error();
  if (!exe->has_filename()) return make_error("the running executable has no file name");
  std::filesystem::path old_path = *exe;
  old_path.replace_filename(exe->filename().string() + ".old");

  const auto record_path = pending_update_path(store.data_dir());
  if (auto staged_record = stage_pending_update(
          record_path, PendingUpdate{staged.version, staged.digest_hex, old_path.string(),
                                     staged.file.string()});
      !staged_record) {
    return staged_record.error();
  }
  if (auto swapped = swap_in_files(*exe, old_path, staged.file); !swapped) {
    return swapped.error();
  }

  // The new process must find the single-instance name free, or it would hand its start to
  // this one and quit.
  auto claim = app.try_state<InstanceClaim>();
  if (claim) (void)claim->release();
  if (auto started = relaunch_executable(*exe); !started) {
    if (claim) claim->reclaim();
    discard_staged_files(*exe, old_path);
    std::error_code ec;
    std::filesystem::remove(record_path, ec);
    return make_error("could not relaunch Tovrelin: " + started.message());
  }
  turn.keep();
  app.request_exit(0);
  return compute_update_state(app);
}

}  // namespace

void install_update(App& app, InstallDone done) {
  auto& runtime = UpdateRuntime::get(app);
  // Two installs would write the same staged file and swap the program twice.
  if (!runtime.begin_install()) return done(make_error(kInstallRunningText));
  auto staged = [&]() -> Result<StagedRelease> {
    InstallTurn turn(runtime);
    auto release = stage_release(app, runtime);
    if (release) turn.keep();
    return release;
  }();
  if (!staged) return done(staged.error());
  auto pages = app.try_state<RestartPages>();
  if (!pages || !pages->ask) return done(restart_into(app, runtime, *staged));
  // The restart closes every page: each is asked first, as when the last window closes. The
  // person's "Stay" keeps the browser as it is, with the release staged for the next install.
  pages->ask([&app, pages, release = *staged, done](RestartAnswer answer) {
    if (answer == RestartAnswer::Stay) {
      UpdateRuntime::get(app).end_install();
      return done(compute_update_state(app));
    }
    // Renames and starting a program are disk work, kept off the main thread.
    app.spawn_blocking([&app, pages, release, done] {
      auto restarted = restart_into(app, UpdateRuntime::get(app), release);
      if (!restarted && pages->call_off) pages->call_off();
      done(std::move(restarted));
    });
  });
}

}  // namespace tov::update
