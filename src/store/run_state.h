#pragma once

// The run record: `run.json` tells the next start how this run ended. Every start writes
// "unclean"; the exit events rewrite it "clean"; anything else (a crash, a kill) leaves
// "unclean" for the next start to report through `previous_run`.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace tov {

class App;
class DeferredWriter;

enum class RunOutcome { Unknown, Clean, Unclean };

// "unknown", "clean", "unclean": the file's and the interface's word.
std::string_view run_outcome_word(RunOutcome outcome);
// "Unknown", "Clean", "Unclean": the start-up line's name.
std::string_view run_outcome_display_name(RunOutcome outcome);

// The content of `run.json`.
struct RunFile {
  RunOutcome outcome = RunOutcome::Unknown;
  std::optional<std::string> version;          // the run before the writer, as it recorded it
  std::optional<std::string> started_version;  // the writer's own version
  bool operator==(const RunFile&) const = default;
};

// Compact JSON, keys outcome, version, started_version; both versions always written.
std::string run_file_json(const RunFile& file);
// Strict reading: one object, `outcome` required and one of the three words, the versions text
// or null, unknown keys skipped, a repeated key or trailing text refused.
Result<RunFile> parse_run_file(std::string_view text);

// The previous run as this start understood it.
struct PreviousRun {
  RunOutcome outcome = RunOutcome::Unknown;
  std::optional<std::string> version;
  bool operator==(const PreviousRun&) const = default;
};

// Reads `run.json`: a file that cannot be read (absent, no permission, not UTF-8) gives an
// unknown run in silence; one that does not parse prints the warning line and gives an unknown
// run. The version is the file's `started_version`, else its `version`.
PreviousRun read_previous_run(const std::filesystem::path& run_file);

// Writes the record through the durable atomic write. Failures are dropped: the start and the
// exit go on whatever happens to the file.
void write_run_state(const std::filesystem::path& run_file, const RunFile& file);

// The previous run's record, registered once per process and filled right after.
class RunStateHandle {
 public:
  void set(PreviousRun previous);
  // An empty handle gives an unknown run without a version.
  PreviousRun previous() const;

 private:
  mutable std::mutex m_mutex;
  std::optional<PreviousRun> m_previous;
};

// This run's record, taken out at the first exit event and written "clean".
struct RunState {
  std::filesystem::path path;
  std::string version;
  std::optional<std::string> previous_version;
};

// The managed slot around this run's record.
class RunStateSlot {
 public:
  explicit RunStateSlot(std::optional<RunState> state = std::nullopt) : m_state(std::move(state)) {}

  // Takes the record out (leaving the slot empty) and writes "clean" while holding the lock;
  // a second call finds the slot empty and writes nothing.
  void record_clean_exit();

 private:
  std::mutex m_mutex;
  std::optional<RunState> m_state;
};

// The version of the running program.
std::string running_version();

// The start's part of the record, right after the profile is loaded: reads the previous record
// and has the writer's thread write this run's "unclean" one at once (a clean exit flushes the
// writer before it writes "clean", so the two keep their order). The staged-update check comes
// between this and `register_run_state`.
PreviousRun begin_run_record(const std::filesystem::path& data_dir, DeferredWriter& writer);
// Registers the handle (filled with the previous run), prints the "[RUN]" line and registers
// this run's slot.
void register_run_state(App& app, const std::filesystem::path& data_dir,
                        const PreviousRun& previous);

// The exit events' part: this run's record written "clean", once.
void record_clean_exit(App& app);

// The answer of `previous_run`: {"outcome": ..., "version": ...}.
OrderedJson previous_run_json(const PreviousRun& previous);

inline constexpr std::string_view kRunFileName = "run.json";

}  // namespace tov
