#include "permissions/permission_stores.h"

#include <algorithm>

#include "base/atomic_file.h"
#include "base/deferred_writer.h"

namespace tov::permissions {

namespace {

PermissionState effective_state(const SiteMap& sites, const std::string& key, PermissionKind kind) {
  if (auto site = sites.find(key); site != sites.end()) {
    if (auto decision = site->second.find(kind); decision != site->second.end()) {
      return decision->second;
    }
  }
  return default_state(kind);
}

}  // namespace

SiteDecisions::SiteDecisions(std::optional<std::filesystem::path> folder, SiteMap sites)
    : m_folder(std::move(folder)), m_sites(std::move(sites)) {
  if (m_folder) m_file.emplace(*m_folder / kPermissionFileName);
}

void SiteDecisions::keep_copy_before_next_write() {
  std::lock_guard lock(m_save_mutex);
  if (m_file) m_file->keep_copy_before_next_write();
}

void SiteDecisions::save() {
  if (!m_folder) return;
  std::weak_ptr<SiteDecisions> weak = weak_from_this();
  if (!m_writer || weak.expired()) {
    write_now();
    return;
  }
  // The write takes its copy of the map when it runs, so a burst of changes is one write.
  m_writer->schedule((*m_folder / kPermissionFileName).string(), [weak] {
    if (auto store = weak.lock()) store->write_now();
  });
}

void SiteDecisions::write_now() {
  auto [snapshot, version] =
      read([this](const SiteMap& sites) { return std::pair(sites, m_version); });
  std::lock_guard lock(m_save_mutex);
  if (m_written_version && *m_written_version >= version) return;
  if (write_file(*m_folder / kPermissionFileName, permission_file_text(snapshot))) {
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
  const bool changed = store.change([&](SiteMap& sites) {
    const PermissionState before = effective_state(sites, key, kind);
    if (state == PermissionState::Ask) {
      if (auto site = sites.find(key); site != sites.end()) {
        site->second.erase(kind);
        if (site->second.empty()) sites.erase(site);
      }
    } else {
      sites[key][kind] = state;
    }
    return effective_state(sites, key, kind) != before;
  });
  if (changed) store.save();
}

bool forget_site(SiteDecisions& store, const SiteOrigin& origin) {
  const std::string key = origin_text(origin);
  const bool removed = store.change([&](SiteMap& sites) { return sites.erase(key) > 0; });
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
  const std::size_t count =
      store.change([](SiteMap& sites) { return std::exchange(sites, {}).size(); });
  if (count > 0) store.save();
  return count;
}

}  // namespace tov::permissions
