#include "platform/pages/permission_requests.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "permission_engine/permission_requests.h"
#include "platform/shell/page_fullscreen.h"
#include "platform/shell/shell_app.h"

namespace tov::platform {

namespace {

using permissions::PermissionKind;
using permissions::PermissionState;
using permissions::RequestOutcome;

constexpr const char* kPageKey = "tov-permission-page";

// Which page of the view a request belongs to, and that page's address. Both change when a new
// document commits, not when its load starts: until then the view's address is already the one
// being loaded, while the page that runs (and may ask) is still the old one.
struct PageCount {
  ShellApp* app = nullptr;
  std::string view_label;
  std::uint64_t page = 0;
  std::string address;  // of the committed document; empty before the first commits
};

// An engine request waiting for its outcome. The view is held weakly: a view destroyed first
// simply lets the request go, which the engine takes as denied.
struct HeldRequest {
  WebKitPermissionRequest* request = nullptr;
  GWeakRef view;
  std::uint64_t page = 0;

  HeldRequest(WebKitPermissionRequest* r, WebKitWebView* v, std::uint64_t p)
      : request(WEBKIT_PERMISSION_REQUEST(g_object_ref(r))), page(p) {
    g_weak_ref_init(&view, v);
  }
  ~HeldRequest() {
    g_weak_ref_clear(&view);
    g_object_unref(request);
  }
  HeldRequest(const HeldRequest&) = delete;
  HeldRequest& operator=(const HeldRequest&) = delete;
};

// Main thread: the outcome reaches the engine only for the page that asked; a request of a page
// that has gone meanwhile is denied.
void settle_on_main(const std::shared_ptr<HeldRequest>& held, RequestOutcome outcome) {
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&held->view));
  bool same_page = false;
  if (view) {
    auto* count = static_cast<PageCount*>(g_object_get_data(G_OBJECT(view), kPageKey));
    same_page = count && count->page == held->page;
    g_object_unref(view);
  }
  if (same_page && outcome == RequestOutcome::Granted) {
    webkit_permission_request_allow(held->request);
  } else {
    webkit_permission_request_deny(held->request);
  }
}

enum class Handling { AskSite, Grant, Deny, AnyAllowed };

struct Classified {
  Handling handling = Handling::AskSite;
  std::vector<PermissionKind> kinds;
  std::optional<std::string> requesting_address;
};

Classified classify(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    return {Handling::AskSite, {PermissionKind::Geolocation}, std::nullopt};
  }
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    return {Handling::AskSite, {PermissionKind::Notifications}, std::nullopt};
  }
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) {
      return {Handling::AskSite, {PermissionKind::Unknown}, std::nullopt};
    }
    Classified out;
    if (webkit_user_media_permission_is_for_video_device(media)) {
      out.kinds.push_back(PermissionKind::Camera);
    }
    if (webkit_user_media_permission_is_for_audio_device(media)) {
      out.kinds.push_back(PermissionKind::Microphone);
    }
    if (out.kinds.empty()) out.kinds.push_back(PermissionKind::Unknown);
    return out;
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    return {Handling::AskSite, {PermissionKind::ClipboardRead}, std::nullopt};
  }
  // The names of media devices: shown to a site that may use a camera or a microphone already.
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    return {
        Handling::AnyAllowed, {PermissionKind::Camera, PermissionKind::Microphone}, std::nullopt};
  }
  // Locking the pointer follows a click in the page and ends with Escape; no browser asks.
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
    return {Handling::Grant, {}, std::nullopt};
  // Installing media plugins is not a site's capability.
  if (WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request)) {
    return {Handling::Deny, {}, std::nullopt};
  }
  // An embedded site asking for its own stored data (it runs only in secure contexts).
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    const char* domain = webkit_website_data_access_permission_request_get_requesting_domain(
        WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request));
    std::optional<std::string> address;
    if (domain && *domain) address = std::string("https://") + domain + "/";
    return {Handling::AskSite, {PermissionKind::Unknown}, address};
  }
  return {Handling::AskSite, {PermissionKind::Unknown}, std::nullopt};
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer user) {
  auto* count = static_cast<PageCount*>(user);
  Classified classified = classify(request);
  // The page that asked is the committed one, whatever the view is loading meanwhile.
  const std::string address = count->address;
  switch (classified.handling) {
    case Handling::Grant:
      webkit_permission_request_allow(request);
      return TRUE;
    case Handling::Deny:
      webkit_permission_request_deny(request);
      return TRUE;
    case Handling::AnyAllowed: {
      bool allowed = false;
      for (PermissionKind kind : classified.kinds) {
        allowed =
            allowed || permissions::site_permission_state(*count->app, count->view_label, address,
                                                          kind) == PermissionState::Allow;
      }
      if (allowed) {
        webkit_permission_request_allow(request);
      } else {
        webkit_permission_request_deny(request);
      }
      return TRUE;
    }
    case Handling::AskSite:
      break;
  }
  // The user is to be asked: the prompt is the chrome's, which a page in full screen covers.
  for (PermissionKind kind : classified.kinds) {
    if (permissions::site_permission_state(*count->app, count->view_label, address, kind) ==
        PermissionState::Ask) {
      end_page_fullscreen(view);
      break;
    }
  }
  auto held = std::make_shared<HeldRequest>(request, view, count->page);
  ShellApp* app = count->app;
  permissions::submit_engine_request(
      *app, permissions::EngineRequest{
                count->view_label, address, std::move(classified.requesting_address),
                std::move(classified.kinds), [app, held](RequestOutcome outcome) {
                  app->post_main([held, outcome] { settle_on_main(held, outcome); });
                }});
  return TRUE;
}

std::optional<PermissionKind> kind_of_query(std::string_view name) {
  if (name == "geolocation") return PermissionKind::Geolocation;
  if (name == "notifications" || name == "push") return PermissionKind::Notifications;
  if (name == "camera") return PermissionKind::Camera;
  if (name == "microphone") return PermissionKind::Microphone;
  if (name == "clipboard-read") return PermissionKind::ClipboardRead;
  if (name == "midi") return PermissionKind::Midi;
  if (name == "persistent-storage") return PermissionKind::DurableStorage;
  if (name == "local-fonts") return PermissionKind::LocalFonts;
  if (name == "window-management") return PermissionKind::WindowManagement;
  if (name == "accelerometer" || name == "gyroscope" || name == "magnetometer") {
    return PermissionKind::OtherSensors;
  }
  return std::nullopt;
}

// `navigator.permissions.query` and `Notification.permission`: the site's standing decision,
// "prompt" while there is none.
gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query,
                                   gpointer user) {
  auto* count = static_cast<PageCount*>(user);
  const char* name = webkit_permission_state_query_get_name(query);
  auto kind = kind_of_query(name ? name : "");
  if (!kind) return FALSE;
  std::string origin;
  if (WebKitSecurityOrigin* security = webkit_permission_state_query_get_security_origin(query)) {
    char* text = webkit_security_origin_to_string(security);
    if (text) origin = text;
    g_free(text);
  }
  auto state = permissions::site_permission_state(*count->app, count->view_label, origin, *kind);
  WebKitPermissionState answer = WEBKIT_PERMISSION_STATE_PROMPT;
  if (state == PermissionState::Allow) answer = WEBKIT_PERMISSION_STATE_GRANTED;
  if (state == PermissionState::Block) answer = WEBKIT_PERMISSION_STATE_DENIED;
  webkit_permission_state_query_finish(query, answer);
  return TRUE;
}

// Autoplay is no request the engine raises: the site's decision goes with each navigation the
// browser lets through (the navigation handler, connected first, has refused the others).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* count = static_cast<PageCount*>(user);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto state = permissions::site_permission_state(*count->app, count->view_label, uri ? uri : "",
                                                  PermissionKind::Autoplay);
  if (state != PermissionState::Block) return FALSE;
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_DENY, nullptr);
  webkit_policy_decision_use_with_policies(decision, policies);
  g_object_unref(policies);
  return TRUE;
}

// A new document replaced the page: what the old one still waits on is denied and let go here,
// at once, so that no request of the old page outlives it and none of the new page's is taken.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* count = static_cast<PageCount*>(user);
  ++count->page;
  const char* uri = webkit_web_view_get_uri(view);
  count->address = uri ? uri : "";
  permissions::drop_pending_requests(*count->app, count->view_label);
}

}  // namespace

void attach_permission_requests(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info) {
  auto* count = new PageCount{&app, info.view_label, 0};
  g_object_set_data_full(G_OBJECT(view), kPageKey, count,
                         [](gpointer data) { delete static_cast<PageCount*>(data); });
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), count);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission_state), count);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), count);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), count);
}

}  // namespace tov::platform
