#pragma once

// The browser's own folders and files are the user's alone: what it creates is readable by
// nobody else (folders 0700, files 0600), whatever the process's file-creation mask.

#include <filesystem>

#include "base/result.h"

namespace tov {

inline constexpr std::filesystem::perms kPrivateFolderMode = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms kPrivateFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Creates the folder and every missing folder above it, each 0700. Folders that exist are
// left as they are.
Status make_private_folders(const std::filesystem::path& folder);

// At start, for a folder of the browser's own (its data or configuration folder): creates it
// (as above) and takes every permission but the owner's from it and from the files directly
// inside it, written by older builds or under a wide file-creation mask. Symbolic links and
// what lies deeper are left alone: the folder itself already keeps others out.
Status tighten_private_folder(const std::filesystem::path& folder);

}  // namespace tov
