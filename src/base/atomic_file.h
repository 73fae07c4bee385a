#pragma once

// Whole-file reading and the durable atomic write every profile file goes through.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tov {

// Reads the whole file as bytes. None when nothing exists at the path; an error for every other
// failure (no permission, a folder in its place, a read error).
Result<std::optional<std::string>> read_file_bytes(const std::filesystem::path& path);

// The temporary sibling of a target: its extension replaced by `temp_extension` (without the
// leading dot); a name without an extension gets it appended. settings.json + "json.tmp" ->
// settings.json.tmp; pending-update.json + "tmp" -> pending-update.tmp.
std::filesystem::path temp_sibling(const std::filesystem::path& target,
                                   std::string_view temp_extension);

// Puts `bytes` in place of the target so that a crash, a kill or a power cut leaves either the
// old file or the complete new one: missing parent folders are created, the bytes go to the
// temporary sibling, which is flushed to disk, renamed over the
// target, and the folder is flushed so the rename itself is durable. The file is the user's
// alone (0600), and missing folders are created so (0700).
// On failure the temporary file is removed, the target keeps its previous content, one line
// "tovrelin: could not save <target>: <cause>" goes to standard error and the error is returned.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view temp_extension);

// The profile files' form of it: the temporary sibling's extension is "json.tmp".
Status write_json_atomic(const std::filesystem::path& target, std::string_view bytes);

// A traced test build names disk work (`what`) done on the thread that runs the main loop as
// "[TRACE] main-thread disk <what>", so the suites can hold the browser to never waiting on the
// disk there. Nothing otherwise.
void trace_main_thread_disk(std::string_view what);

}  // namespace tov
