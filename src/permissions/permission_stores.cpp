/*
 * Keeps the decisions of sites in memory, changes them under a lock and saves them to the
 * permission file. A change runs as a callback on the recorded and the kept decisions, reports
 * whether anything needs saving, and calls save() only after the lock is released. save() either
 * writes at once or hands the write to the writer, and both ways end in write_now(). One mutex
 * guards the maps and their change count, another guards the file and the count last written.
 */
#include "permissions/permission_stores.h"

#include <tuple>

#include "base/atomic_file.h"
#include "base/deferred_writer.h"

namespace tov::permissions {

namespace {

// Works on the map and not on the store, so callbacks that already hold the store's lock can call
// it; that lock is not recursive.
PermissionState effective_state(const SiteMap& sites, const std::string& key, PermissionKind kind) {
  if (auto site = sites.find(key); site != sites.end()) {
    if (auto decision = site->second.find(kind); decision != site->second.end()) {
      return decision->second;
    }
  }
  return default_state(kind);
}

}  // namespace

SiteDecisions::SiteDecisions(std::optional<std::filesystem::path> folder, SiteMap sites,
                             KeptDecisions kept)
    : m_folder(std::move(folder)), m_sites(std::move(sites)), m_kept(std::move(kept)) {
  // The file object exists exactly when there is a folder, so the members that use it test it
  // first.
  if (m_folder) m_file.emplace(*m_folder / kPermissionFileName);
}

void SiteDecisions::keep_copy_before_next_write() {
  std::lock_guard lock(m_save_mutex);
  if (m_file) m_file->keep_copy_before_next_write();
}

void SiteDecisions::save() {
  if (!m_folder) return;
  std::weak_ptr<SiteDecisions> weak = weak_from_this();
  // Without an owning shared pointer the weak pointer is expired from the start and a scheduled
  // write would do nothing, so such a store writes on the calling thread.
  if (!m_writer || weak.expired()) {
    write_now();
    return;
  }
  // The write takes its copy of the map when it runs, so a burst of changes is one write.
  m_writer->schedule((*m_folder / kPermissionFileName).string(), [weak] {
    // The pending write does not keep the store alive; if the store is gone by then, nothing is
    // written.
    if (auto store = weak.lock()) store->write_now();
  });
}

void SiteDecisions::write_now() {
  // The maps and their change count are copied under one lock, so the count describes exactly this
  // copy. The lock is released before the save lock is taken, and readers do not wait for the
  // disk.
  auto [snapshot, kept, version] = [this] {
    std::lock_guard lock(m_mutex);
    return std::tuple(m_sites, m_kept, m_version);
  }();
  std::lock_guard lock(m_save_mutex);
  // If one thread copied version 5 and another has already written version 6, the older copy stops
  // here.
  if (m_written_version && *m_written_version >= version) return;
  if (write_file(*m_folder / kPermissionFileName, permission_file_text(snapshot, kept))) {
    // Noted only after a successful write, so after a failure the next save tries again even at
    // the same version.
    m_written_version = version;
  }
}

// Called under the save lock.
Status SiteDecisions::write_file(const std::filesystem::path& target, const std::string& bytes) {
  if (m_file && m_file->path() == target) return m_file->write(bytes);
  return write_json_atomic(target, bytes);
}

Json permission_record_json(const PermissionRecord& record) {
  Json json = Json::object();
  json["kind"] = kind_name(record.kind);
  json["label"] = kind_label(record.kind);
  json["state"] = state_name(record.state);
  json["defaultState"] = state_name(default_state(record.kind));
  return json;
}

Json permission_records_json(const std::vector<PermissionRecord>& records) {
  Json list = Json::array();
  for (const auto& record : records) list.push_back(permission_record_json(record));
  return list;
}

void set_site_decision(SiteDecisions& store, const SiteOrigin& origin, PermissionKind kind,
                       PermissionState state) {
  if (kind == PermissionKind::Unknown) return;
  const std::string key = origin_text(origin);
  const bool changed = store.change_with_kept([&](SiteMap& sites, KeptDecisions& kept) {
    const PermissionState before = effective_state(sites, key, kind);
    // This version's decision replaces what another one left under the kind's name.
    bool dropped_kept = false;
    // Without this, a kept value would come back into the file once the decision is removed, since
    // the file text adds kept values wherever no recorded one has that name.
    if (auto site = kept.find(key); site != kept.end()) {
      dropped_kept = site->second.erase(std::string(kind_name(kind))) > 0;
      if (site->second.empty()) kept.erase(site);
    }
    if (state == PermissionState::Ask) {
      if (auto site = sites.find(key); site != sites.end()) {
        site->second.erase(kind);
        if (site->second.empty()) sites.erase(site);
      }
    } else {
      sites[key][kind] = state;
    }
    // Setting ask where only a kept `midi` value existed leaves the effective state at ask, yet
    // the file must lose that value, hence the second condition.
    return effective_state(sites, key, kind) != before || dropped_kept;
  });
  // Saving inside the callback could deadlock, as write_now() takes the same lock.
  if (changed) store.save();
}

bool forget_site(SiteDecisions& store, const SiteOrigin& origin) {
  const std::string key = origin_text(origin);
  const bool removed = store.change_with_kept([&](SiteMap& sites, KeptDecisions& kept) {
    // Erased in its own statement so that the short-circuiting `||` below cannot skip it.
    const bool had_kept = kept.erase(key) > 0;
    return sites.erase(key) > 0 || had_kept;
  });
  if (removed) store.save();
  return removed;
}

std::vector<std::string> list_permission_sites(const SiteDecisions& store) {
  return store.read([](const SiteMap& sites) {
    std::vector<std::string> keys;
    keys.reserve(sites.size());
    for (const auto& [key, decisions] : sites) keys.push_back(key);
    return keys;
  });
}

std::vector<PermissionRecord> site_permission_records(const SiteDecisions& store,
                                                      const SiteOrigin& origin) {
  const std::string key = origin_text(origin);
  return store.read([&](const SiteMap& sites) {
    std::vector<PermissionKind> kinds(kStandingKinds.begin(), kStandingKinds.end());
    const auto site = sites.find(key);
    if (site != sites.end()) {
      // The map iterates in kind order: with camera and local_fonts recorded, only local_fonts is
      // added, after the eight standing kinds.
      for (const auto& [kind, state] : site->second) {
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
      }
    }
    std::vector<PermissionRecord> records;
    for (PermissionKind kind : kinds) {
      if (kind == PermissionKind::Unknown) continue;
      records.push_back({kind, effective_state(sites, key, kind)});
    }
    return records;
  });
}

std::optional<PermissionState> recorded_decision(const SiteDecisions& store,
                                                 const SiteOrigin& origin, PermissionKind kind) {
  const std::string key = origin_text(origin);
  return store.read([&](const SiteMap& sites) -> std::optional<PermissionState> {
    auto site = sites.find(key);
    if (site == sites.end()) return std::nullopt;
    auto decision = site->second.find(kind);
    if (decision == site->second.end()) return std::nullopt;
    return decision->second;
  });
}

std::size_t clear_site_decisions(SiteDecisions& store) {
  const std::size_t count = store.change_with_kept([](SiteMap& sites, KeptDecisions& kept) {
    // Clearing every decision clears those kept from another version too.
    std::size_t count = sites.size();
    // A site can be in `kept` alone after its last recorded decision was removed. With a and b
    // recorded and b and c kept, the count is 2 + 1 = 3.
    for (const auto& [origin, decisions] : kept) count += sites.count(origin) == 0 ? 1 : 0;
    sites.clear();
    kept.clear();
    return count;
  });
  if (count > 0) store.save();
  return count;
}

}  // namespace tov::permissions
