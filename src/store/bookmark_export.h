#pragma once

// The export document: every bookmark with its folder path, written as indented JSON that
// the import reads back.

#include <string>
#include <vector>

#include "base/result.h"
#include "store/bookmark_import.h"

namespace tov::store {

// {"entries": [{"url", "title", "folder", "added_at"}, ...]} indented by two spaces, without
// a final newline.
std::string serialize_import_document(const std::vector<ImportEntry>& entries);

// Writes the bytes straight to the path (created or truncated). Errors: the system's message
// with " (os error N)".
Status write_export_file(const std::string& path, const std::string& bytes);

}  // namespace tov::store
