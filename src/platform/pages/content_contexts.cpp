#include "platform/pages/content_contexts.h"

#include <algorithm>
#include <system_error>

#include "base/private_files.h"
#include "platform/interface/interface_view.h"

namespace tov::platform {

namespace {

WebKitWebContext* ephemeral_context() {
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  prepare_web_context(context);
  return context;
}

}  // namespace

ContentContexts::~ContentContexts() {
  for (auto& [folder, context] : m_profiles) g_object_unref(context);
  for (auto& [key, context] : m_private) g_object_unref(context);
  if (m_unregistered) g_object_unref(m_unregistered);
}

namespace {

// One folder, one context, however the path to it is spelled.
std::filesystem::path profile_key(const std::filesystem::path& folder) {
  return folder.lexically_normal();
}

// The profile's web data is the user's: readable by the user alone.
void make_profile_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  (void)make_private_folders(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ignored);
}

// Earlier versions let the engine keep the tabs' icons in an icon database of the profile, every
// icon at the full size its page served. Nothing reads it any more: it goes, off the main thread.
void drop_old_icon_database(const std::filesystem::path& folder) {
  for (const char* name : {"WebpageIcons.db", "WebpageIcons.db-journal", "WebpageIcons.db-wal",
                           "WebpageIcons.db-shm"}) {
    const std::string path = (folder / "icons" / name).string();
    GFile* file = g_file_new_for_path(path.c_str());
    g_file_delete_async(file, G_PRIORITY_LOW, nullptr, nullptr, nullptr);
    g_object_unref(file);
  }
}

void keep_cookies(WebKitWebsiteDataManager* manager, const std::filesystem::path& folder) {
  const std::string cookies = (folder / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace

void ContentContexts::share_profile(const std::filesystem::path& folder,
                                    WebKitWebContext* context) {
  const auto key = profile_key(folder);
  if (m_profiles.count(key)) return;
  make_profile_folder(key);
  keep_cookies(webkit_web_context_get_website_data_manager(context), key);
  drop_old_icon_database(key);
  m_profiles.emplace(key, WEBKIT_WEB_CONTEXT(g_object_ref(context)));
}

WebKitWebContext* ContentContexts::for_profile(const std::filesystem::path& folder) {
  const auto key = profile_key(folder);
  if (auto it = m_profiles.find(key); it != m_profiles.end()) return it->second;
  make_profile_folder(key);
  const std::string data = key.string();
  const std::string cache = (key / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  keep_cookies(manager, key);
  drop_old_icon_database(key);
  g_object_unref(manager);
  prepare_web_context(context);
  m_profiles.emplace(key, context);
  return context;
}

WebKitWebContext* ContentContexts::for_private_session(const std::string& key) {
  if (auto it = m_private.find(key); it != m_private.end()) return it->second;
  WebKitWebContext* context = ephemeral_context();
  m_private.emplace(key, context);
  return context;
}

WebKitWebContext* ContentContexts::unregistered() {
  if (!m_unregistered) m_unregistered = ephemeral_context();
  return m_unregistered;
}

void ContentContexts::keep_private_sessions(const std::vector<std::string>& live) {
  for (auto it = m_private.begin(); it != m_private.end();) {
    if (std::find(live.begin(), live.end(), it->first) == live.end()) {
      // A view the engine still calls into is kept after its window closed (a page that was
      // full screen), and keeps the context with it: the session's cookies, storage and cache
      // end with the session all the same.
      webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(it->second),
                                        WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
      g_object_unref(it->second);
      it = m_private.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tov::platform
