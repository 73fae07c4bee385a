/*
 * Hands out WebKit web contexts, making each at its first request and returning the same one
 * afterwards. Profile contexts keep their data in the profile's folder, while private sessions and
 * the unregistered case get ephemeral contexts that leave nothing on disk. One reference to each
 * context is held here until the destructor or keep_private_sessions drops it, so callers that
 * outlive that need a reference of their own.
 */
#include "platform/content_contexts.h"

#include <algorithm>
#include <system_error>

#include "base/private_files.h"
#include "platform/interface_view.h"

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

WebKitWebContext* ContentContexts::for_profile(const std::filesystem::path& folder) {
  if (auto it = m_profiles.find(folder); it != m_profiles.end()) return it->second;
  // The profile's web data is the user's: readable by the user alone.
  std::error_code ignored;
  (void)make_private_folders(folder);
  // Also narrows a folder that already existed with a wider mode. A failure here does not stop the
  // context from being made.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ignored);
  const std::string data = folder.string();
  const std::string cache = (folder / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  const std::string cookies = (folder / "cookies.sqlite").string();
  // WebKit keeps cookies in memory unless given a file, so the data directory alone would lose
  // them at exit. The cookie manager belongs to the data manager, which is therefore released only
  // after this call.
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(manager);
  prepare_web_context(context);
  m_profiles.emplace(folder, context);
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
      // Must come before the erase, which destroys the entry holding the pointer. An empty `live`
      // drops every private session, and a dropped key asked for again gets a new, empty context.
      g_object_unref(it->second);
      it = m_private.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tov::platform
