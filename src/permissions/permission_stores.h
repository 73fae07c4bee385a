#pragma once

// The managed objects of site permissions: the persisted decisions of ordinary windows, the
// in-memory decisions of private windows, and the broker of pending permission requests.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "permissions/permission_file.h"

namespace tov::permissions {

// One decision map behind its lock, with the folder its file is written to (none: never
// written).
class SiteDecisions {
 public:
  SiteDecisions(std::optional<std::filesystem::path> folder, SiteMap sites)
      : m_folder(std::move(folder)), m_sites(std::move(sites)) {}

  const std::optional<std::filesystem::path>& folder() const { return m_folder; }
  SiteMap sites() const {
    std::lock_guard lock(m_mutex);
    return m_sites;
  }

 private:
  std::optional<std::filesystem::path> m_folder;
  mutable std::mutex m_mutex;
  SiteMap m_sites;
};

// Ordinary windows: loaded from permissions.json in the data directory.
class SitePermissionStore : public SiteDecisions {
 public:
  SitePermissionStore(std::filesystem::path data_dir, SiteMap sites)
      : SiteDecisions(std::move(data_dir), std::move(sites)) {}
};

// Private windows: no folder, starts empty, forgotten with the process.
class PrivateSitePermissions : public SiteDecisions {
 public:
  PrivateSitePermissions() : SiteDecisions(std::nullopt, {}) {}
};

struct PendingPermissionRequest {
  std::uint64_t id = 0;
};

// The pending requests, grouped into prompts once the web engine's requests are connected.
class PermissionBroker {
 public:
  std::size_t pending_count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<PendingPermissionRequest> m_requests;
  std::uint64_t m_last_id = 0;
};

}  // namespace tov::permissions
