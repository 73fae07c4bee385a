#pragma once

// The managed objects of site permissions' decisions: the persisted decisions of ordinary
// windows, the in-memory decisions of private windows, and the operations that read and change
// them. Each store has its own lock, held only while its map is read or changed; a save copies
// the map under it and writes after releasing it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "permissions/permission_broker.h"
#include "permissions/permission_file.h"
#include "permissions/site_origin.h"
#include "store/profile_file.h"

namespace tov {
class DeferredWriter;
}

namespace tov::permissions {

// One decision map behind its lock, with the folder its file is written to (none: never
// written).
class SiteDecisions : public std::enable_shared_from_this<SiteDecisions> {
 public:
  SiteDecisions(std::optional<std::filesystem::path> folder, SiteMap sites,
                KeptDecisions kept = {});
  virtual ~SiteDecisions() = default;
  SiteDecisions(const SiteDecisions&) = delete;
  SiteDecisions& operator=(const SiteDecisions&) = delete;

  const std::optional<std::filesystem::path>& folder() const { return m_folder; }

  // Runs `f` with the map under the store's lock.
  template <typename F>
  decltype(auto) read(F&& f) const {
    std::lock_guard lock(m_mutex);
    return std::forward<F>(f)(static_cast<const SiteMap&>(m_sites));
  }
  // The same for a change: the map counts as changed, so the next save writes it.
  template <typename F>
  decltype(auto) change(F&& f) {
    std::lock_guard lock(m_mutex);
    ++m_version;
    return std::forward<F>(f)(m_sites);
  }

  // The same for a change that also reaches the decisions kept from another version's file.
  template <typename F>
  decltype(auto) change_with_kept(F&& f) {
    std::lock_guard lock(m_mutex);
    ++m_version;
    return std::forward<F>(f)(m_sites, m_kept);
  }

  SiteMap sites() const {
    return read([](const SiteMap& sites) { return sites; });
  }
  KeptDecisions kept() const {
    std::lock_guard lock(m_mutex);
    return m_kept;
  }

  // From now on saves are handed to the writer's thread, as every profile file's are, so the
  // thread that made a change (the main thread for some commands) never waits on the disk.
  // Only for a store owned by a shared pointer; without a writer a save writes at once.
  void use_writer(std::shared_ptr<DeferredWriter> writer) { m_writer = std::move(writer); }

  // The file on disk could not be read or parsed at start: a copy of it is kept as
  // `permissions.json.corrupt` before the first save replaces it.
  void keep_copy_before_next_write();

  // Writes `permissions.json` for a store with a folder, on the writer's thread when there is
  // one. Saves from several threads may overlap: each copies the map with its change count,
  // and under the save lock a copy older than the one already written is dropped, so the file
  // always ends with the newest map and no two writes share the temporary file. A failed write
  // is dropped; memory stays as it is.
  void save();

 protected:
  // The durable atomic write of the file's bytes (after keeping the copy of an unreadable one).
  virtual Status write_file(const std::filesystem::path& target, const std::string& bytes);

 private:
  void write_now();

  std::optional<std::filesystem::path> m_folder;
  std::shared_ptr<DeferredWriter> m_writer;
  mutable std::mutex m_mutex;
  SiteMap m_sites;
  KeptDecisions m_kept;         // under m_mutex: written back, never used
  std::uint64_t m_version = 0;  // under m_mutex: changes made so far
  std::mutex m_save_mutex;
  std::optional<store::ProfileFile> m_file;        // under m_save_mutex
  std::optional<std::uint64_t> m_written_version;  // under m_save_mutex
};

// Ordinary windows: loaded from permissions.json in the data directory.
class SitePermissionStore : public SiteDecisions {
 public:
  SitePermissionStore(std::filesystem::path data_dir, SiteMap sites, KeptDecisions kept = {})
      : SiteDecisions(std::move(data_dir), std::move(sites), std::move(kept)) {}
  // The store of what start-up read from the data directory's file.
  static std::shared_ptr<SitePermissionStore> from_file(std::filesystem::path data_dir,
                                                        LoadedPermissionFile loaded) {
    auto store = std::make_shared<SitePermissionStore>(std::move(data_dir), std::move(loaded.sites),
                                                       std::move(loaded.kept));
    if (loaded.unreadable) store->keep_copy_before_next_write();
    return store;
  }
};

// Private windows: no folder, starts empty; emptied when the last private window closes.
class PrivateSitePermissions : public SiteDecisions {
 public:
  PrivateSitePermissions() : SiteDecisions(std::nullopt, {}) {}
};

// One row of a site's permission list.
struct PermissionRecord {
  PermissionKind kind = PermissionKind::Unknown;
  PermissionState state = PermissionState::Ask;  // effective: recorded, else the default
  bool operator==(const PermissionRecord&) const = default;
};

// {"kind", "label", "state", "defaultState"} in this order.
Json permission_record_json(const PermissionRecord& record);
Json permission_records_json(const std::vector<PermissionRecord>& records);

// Records allow or block, or removes the decision for ask (a site left without decisions goes
// too); the kind `unknown` is never recorded. Saves when the effective state changed.
void set_site_decision(SiteDecisions& store, const SiteOrigin& origin, PermissionKind kind,
                       PermissionState state);
// Removes the site with all its decisions; saves when it was present. Answers whether it was.
bool forget_site(SiteDecisions& store, const SiteOrigin& origin);
// Every origin text of the store, in byte order (sites read from the file as they were).
std::vector<std::string> list_permission_sites(const SiteDecisions& store);
// The eight standing kinds, then every other recorded kind in kind order, `unknown` left out.
std::vector<PermissionRecord> site_permission_records(const SiteDecisions& store,
                                                      const SiteOrigin& origin);
// The recorded decision of a kind, none when nothing is recorded.
std::optional<PermissionState> recorded_decision(const SiteDecisions& store,
                                                 const SiteOrigin& origin, PermissionKind kind);
// Empties the store; saves when it held a site. Answers how many sites it held.
std::size_t clear_site_decisions(SiteDecisions& store);
inline void save_permission_file(SiteDecisions& store) {
  store.save();
}

}  // namespace tov::permissions
