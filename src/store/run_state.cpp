/*
 * Keeps the record that carries a run's outcome over to the next start. The old record is read
 * first, then overwritten with this run's "unclean" one. Two managed objects hold the rest: one
 * answers questions about the previous run, the other holds what the exit needs to rewrite the
 * record as "clean".
 */
#include "store/run_state.h"

#include <cstdio>

#include "core/app.h"
#include "base/atomic_file.h"
#include "base/deferred_writer.h"
#include "base/strict_json.h"
#include "base/utf8.h"
#include "base/build_config.h"

namespace tov {

std::string_view run_outcome_word(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Clean:
      return "clean";
    case RunOutcome::Unclean:
      return "unclean";
    case RunOutcome::Unknown:
      break;
  }
  // Reached for Unknown and for a value outside the enumeration, so there is a word for every
  // input.
  return "unknown";
}

std::string_view run_outcome_display_name(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Clean:
      return "Clean";
    case RunOutcome::Unclean:
      return "Unclean";
    case RunOutcome::Unknown:
      break;
  }
  return "Unknown";
}

namespace {}  // namespace

std::string run_file_json(const RunFile& file) {
  OrderedJson out = OrderedJson::object();
  out["outcome"] = run_outcome_word(file.outcome);
  out["version"] = json_or_null(file.version);
  out["started_version"] = json_or_null(file.started_version);
  return out.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<RunFile> parse_run_file(std::string_view text) {
  auto value = parse_strict_json(text);
  if (!value) return value.error();
  JsonObjectReader reader(*value);
  RunFile file;
  file.outcome = reader.choice<RunOutcome>("outcome", {{"unknown", RunOutcome::Unknown},
                                                       {"clean", RunOutcome::Clean},
                                                       {"unclean", RunOutcome::Unclean}});
  file.version = reader.optional_text("version");
  file.started_version = reader.optional_text("started_version");
  // Failures met while reading the members surface here; until this passes, the record may hold
  // defaults in place of bad values.
  if (auto status = reader.finish(); !status) return status.error();
  return file;
}

PreviousRun read_previous_run(const std::filesystem::path& run_file) {
  auto bytes = read_file_bytes(run_file);
  // The order matters: the result and then the optional inside it are tested before the double
  // dereference reads the bytes.
  if (!bytes || !bytes->has_value() || !utf8_is_valid(**bytes)) return {};
  auto file = parse_run_file(**bytes);
  if (!file) {
    std::fprintf(stderr,
                 "tovrelin: could not read the previous run's record; treating it as unknown\n");
    return {};
  }
  PreviousRun previous;
  previous.outcome = file->outcome;
  // The version that wrote the record is the one that ran. With version 1.0 and started_version
  // 1.1 this gives 1.1; with started_version null it gives 1.0.
  previous.version = file->started_version ? file->started_version : file->version;
  return previous;
}

void write_run_state(const std::filesystem::path& run_file, const RunFile& file) {
  (void)write_json_atomic(run_file, run_file_json(file));
}

void RunStateHandle::set(PreviousRun previous) {
  std::lock_guard lock(m_mutex);
  m_previous = std::move(previous);
}

PreviousRun RunStateHandle::previous() const {
  std::lock_guard lock(m_mutex);
  return m_previous.value_or(PreviousRun{});
}

void RunStateSlot::record_clean_exit() {
  std::lock_guard lock(m_mutex);
  // The slot is emptied before the write, so a later call does nothing even if this write failed.
  std::optional<RunState> state = std::exchange(m_state, std::nullopt);
  if (!state) return;
  // Same path and same two versions as the "unclean" record of this run; only the outcome differs.
  write_run_state(state->path, RunFile{RunOutcome::Clean, state->previous_version, state->version});
}

std::string running_version() {
  // Computed on the first call and kept; the language makes this initialisation safe across
  // threads.
  static const std::string version = config::product_version();
  return version;
}

PreviousRun begin_run_record(const std::filesystem::path& data_dir, DeferredWriter& writer) {
  const auto path = data_dir / kRunFileName;
  // Must come before the write is scheduled, or this could read back the run's own "unclean"
  // record.
  PreviousRun previous = read_previous_run(path);
  // Path and record are captured by value, because the writer's thread may run the task after this
  // function has returned.
  writer.schedule_now(path.string(), [path, file = RunFile{RunOutcome::Unclean, previous.version,
                                                            running_version()}] {
    write_run_state(path, file);
  });
  return previous;
}

void register_run_state(App& app, const std::filesystem::path& data_dir,
                        const PreviousRun& previous) {
  app.manage(std::make_shared<RunStateHandle>());
  app.state<RunStateHandle>().set(previous);
  // The string_view is copied into a string because %s needs a terminated text; the temporary
  // lives until the call ends.
  std::fprintf(stderr, "[RUN] previous run: %s (version %s)\n",
               std::string(run_outcome_display_name(previous.outcome)).c_str(),
               previous.version ? previous.version->c_str() : "unknown");
  // The previous version is kept as well, so that the exit can write a complete record without
  // reading the file again.
  app.manage(std::make_shared<RunStateSlot>(
      RunState{data_dir / kRunFileName, running_version(), previous.version}));
}

void record_clean_exit(App& app) {
  app.state<RunStateSlot>().record_clean_exit();
}

OrderedJson previous_run_json(const PreviousRun& previous) {
  OrderedJson out = OrderedJson::object();
  out["outcome"] = run_outcome_word(previous.outcome);
  out["version"] = json_or_null(previous.version);
  return out;
}

}  // namespace tov
