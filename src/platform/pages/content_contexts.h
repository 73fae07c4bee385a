#pragma once

// The web contexts of the tab web views: one per profile, keeping its web data and cookies in
// the profile's folder (the default profile's is the interface's own context, so one network
// process serves both); one ephemeral context per private session, shared by that session's
// views and dropped once the session has ended; and one ephemeral context for views of windows
// without a registered profile. Main thread only.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tov::platform {

class ContentContexts {
 public:
  ContentContexts() = default;
  ~ContentContexts();
  ContentContexts(const ContentContexts&) = delete;
  ContentContexts& operator=(const ContentContexts&) = delete;

  // Makes an existing context (the interface's) the one of the profile kept in `folder`: its
  // cookies are kept in the profile's cookie file as any profile's are.
  void share_profile(const std::filesystem::path& folder, WebKitWebContext* context);

  // Borrowed references, valid while this object keeps them.
  WebKitWebContext* for_profile(const std::filesystem::path& folder);
  WebKitWebContext* for_private_session(const std::string& key);
  WebKitWebContext* unregistered();

  // Lets go of the contexts of private sessions that are not in `live`, their web data cleared
  // (their views keep a context alive until they are gone themselves).
  void keep_private_sessions(const std::vector<std::string>& live);

  std::size_t private_session_count() const { return m_private.size(); }

 private:
  std::map<std::filesystem::path, WebKitWebContext*> m_profiles;
  std::map<std::string, WebKitWebContext*> m_private;
  WebKitWebContext* m_unregistered = nullptr;
};

}  // namespace tov::platform
