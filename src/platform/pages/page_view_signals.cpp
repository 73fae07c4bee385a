#include <gio/gio.h>

#include <optional>
#include <string>
#include <utility>

#include "browser/keys/shortcut_keys.h"
#include "browser/model/browser_state.h"
#include "browser/navigation/navigation_policy.h"
#include "browser/navigation/page_handlers.h"
#include "browser/navigation/popups.h"
#include "browser/navigation/script_close.h"
#include "browser/tabs/tab_audio.h"
#include "platform/ground/trace.h"
#include "platform/keys/engine_keys.h"
#include "platform/keys/pressed_key.h"
#include "platform/pages/page_actions.h"
#include "platform/pages/page_drawing.h"
#include "platform/pages/page_host.h"
#include "platform/pages/page_leave.h"
#include "platform/pages/page_openings.h"
#include "platform/pages/page_signals.h"
#include "platform/pages/print_dialog.h"
#include "platform/shell/chrome_keys.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/page_fullscreen.h"
#include "platform/shell/shell_app.h"
#include "platform/site_icons/site_icon_fetcher.h"

namespace tov::platform {

namespace {

constexpr const char* kPageDataKey = "tov-page-view";
constexpr const char* kProbeKey = "tov-new-window-probe";
// How long a new-window request waits for the page to say what size it wants.
constexpr guint kProbeWaitMs = 2000;

std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// ---- Navigation -----------------------------------------------------------------------------

// The page being left starts a navigation of its own (from a timer, its beforeunload) while the
// one the user asked for is on its way. The engine stops the user's load the moment the page
// asks for its own, before the browser is asked about it: a page doing so each time would keep
// the user's address from ever loading (and get what they typed for it). The page's navigation
// goes nowhere, and when it has stopped the user's load the page ends with its process, which
// nothing else shares, so that it cannot stop it again, and the user's address loads in its place.
void keep_users_load(WebKitWebView* view, PageViewData& data) {
  if (webkit_web_view_is_loading(view)) return;
  const std::string address = data.user_load;
  trace("view " + data.view_label + ": its page stopped the user's load; the page ends");
  webkit_web_view_terminate_web_process(view);
  webkit_web_view_load_uri(view, address.c_str());
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user) {
  auto* data = static_cast<PageViewData*>(user);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The window itself is decided when the engine asks for it ("create").
    claim_on_new_window_policy(view, data->view_label,
                               webkit_navigation_policy_decision_get_navigation_action(
                                   WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string address = uri ? uri : "";
  // While a load the browser asked for waits on this answer, the engine already shows its
  // address; the page's own navigations (shortcuts, frames, timers) never do. A history step or
  // a reload the browser asked for is the next of its kind.
  const auto kind = webkit_navigation_action_get_navigation_type(action);
  const bool asked =
      (data->own_next == OwnNavigation::HistoryStep && kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) ||
      (data->own_next == OwnNavigation::Reload && kind == WEBKIT_NAVIGATION_TYPE_RELOAD);
  if (asked) data->own_next = OwnNavigation::None;
  const bool own = asked || (webkit_web_view_is_loading(view) && uri_of(view) == address);
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  const bool redirect = webkit_navigation_action_is_redirect(action);
  if (!own && !gesture && !redirect && !data->user_load.empty()) {
    keep_users_load(view, *data);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The engine marks a navigation the user started (a click, a key, or script running within
  // one). It does not say which frame navigates: the name it reports is empty for the top
  // frame and for unnamed frames alike, so the gesture is what keeps a page's frames and
  // timers from launching programs, and the user's action what lets one click launch one.
  if (browser::on_navigation(*data->app, current_window(*data), data->view_label, address,
                             launch_gesture(data->view_label, address, action))) {
    data->allowed_address = address;
    if (own || (gesture && kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD)) {
      data->user_load = address;
    } else if (!redirect) {
      // The user moved on in the page itself (a link they clicked).
      data->user_load.clear();
    }
    return FALSE;  // the engine's own handling loads it
  }
  if (own) data->own_load_refused = true;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// ---- Page loads and titles ------------------------------------------------------------------

browser::CommittedDocument committed_document(WebKitWebView* view) {
  browser::CommittedDocument document;
  document.address = uri_of(view);
  const char* title = webkit_web_view_get_title(view);
  document.title = title ? title : "";
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  if (response) {
    const char* mime = webkit_uri_response_get_mime_type(response);
    const char* name = webkit_uri_response_get_suggested_filename(response);
    document.mime_type = mime ? mime : "";
    document.suggested_name = name ? name : "";
  }
  return document;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user) {
  auto* data = static_cast<PageViewData*>(user);
  if (event == WEBKIT_LOAD_STARTED) {
    data->own_next = OwnNavigation::None;
    data->own_load_refused = false;
    data->load_cancelled = false;
    data->load_committed = false;
    std::string address = std::exchange(data->allowed_address, {});
    if (address.empty()) address = uri_of(view);
    data->crashes.load_started();
    browser::on_page_load(*data->app, current_window(*data), data->view_label, address,
                          browser::LoadEvent::Started);
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    data->load_committed = true;
    data->user_load.clear();
    data->shown_address = uri_of(view);
    browser::on_page_load(*data->app, current_window(*data), data->view_label, data->shown_address,
                          browser::LoadEvent::Committed);
    // An icon still coming for the page before is not this page's.
    forget_page_icon(data->view_label);
    browser::on_page_committed(*data->app, data->view_label);
    browser::on_document_committed(*data->app, data->view_label, committed_document(view));
    // What the user made after the address field's Return waits for this document to be drawn.
    watch_first_drawing(*data->app, view, data->view_label);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    // A load that never committed (cancelled by the next one, even a refused one, or failed
    // before its response) left the old page in place.
    const auto ended = std::exchange(data->load_committed, false)
                           ? browser::LoadEvent::Finished
                           : browser::LoadEvent::EndedUnshown;
    // The page may have moved within itself while it loaded (a fragment or a pushed state set
    // by its own load handler): the finished page is at the engine's address now, not at the
    // one it committed with.
    if (ended == browser::LoadEvent::Finished) data->shown_address = uri_of(view);
    browser::on_page_load(*data->app, current_window(*data), data->view_label, data->shown_address,
                          ended);
    if (ended == browser::LoadEvent::Finished) {
      const char* title = webkit_web_view_get_title(view);
      browser::on_finished_page_title(*data->app, data->view_label, data->shown_address,
                                      title ? title : "");
    }
    const bool failed = std::exchange(data->failure_shown, false);
    const bool cancelled = std::exchange(data->load_cancelled, false);
    // Ended without a document of its own and not cancelled (an answer with no content, a
    // download, a failure): the user's load is over.
    if (ended != browser::LoadEvent::Finished && !cancelled) data->user_load.clear();
    if (GtkShell* shell = data->app->gtk_shell()) {
      shell->keys().page_load_ended(data->view_label,
                                    ended == browser::LoadEvent::Finished ? PageLoadEnd::Finished
                                    : failed                             ? PageLoadEnd::Failed
                                    : cancelled                          ? PageLoadEnd::Cancelled
                                                                         : PageLoadEnd::Unshown);
    }
  }
}

// Why a page's load failed, in the browser's words; none when nothing failed that the user
// should see: the load was cancelled (by the next one, by stop), or the browser itself turned it
// away or into a download.
std::optional<browser::LoadFailure> load_failure_of(const GError* error, bool tls_refused) {
  using browser::LoadFailure;
  if (tls_refused || !error)
    return tls_refused ? std::optional(LoadFailure::Insecure) : std::nullopt;
  const GQuark domain = error->domain;
  const int code = error->code;
  if (domain == WEBKIT_NETWORK_ERROR) {
    if (code == WEBKIT_NETWORK_ERROR_CANCELLED) return std::nullopt;
    if (code == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST) return LoadFailure::NotFound;
    if (code == WEBKIT_NETWORK_ERROR_TRANSPORT) return LoadFailure::Offline;
    return LoadFailure::Unknown;
  }
  if (domain == WEBKIT_POLICY_ERROR) {
    if (code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) return std::nullopt;
    return LoadFailure::Unknown;
  }
  if (domain == WEBKIT_PLUGIN_ERROR && code == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) {
    return std::nullopt;
  }
  if (domain == G_RESOLVER_ERROR) return LoadFailure::NotFound;
  if (domain == G_TLS_ERROR) return LoadFailure::Insecure;
  if (domain == G_IO_ERROR) {
    switch (code) {
      case G_IO_ERROR_CANCELLED:
        return std::nullopt;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_PROXY_FAILED:
        return LoadFailure::Offline;
      case G_IO_ERROR_NOT_FOUND:
        return LoadFailure::NotFound;
      default:
        return LoadFailure::Unknown;
    }
  }
  // The HTTP layer's own errors: an answer that could not be used (unparsable, redirect loops).
  if (g_str_has_prefix(g_quark_to_string(domain), "soup-")) return LoadFailure::ServerError;
  return LoadFailure::Unknown;
}

bool is_cancellation(const GError* error) {
  return error && ((error->domain == WEBKIT_NETWORK_ERROR &&
                    error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
                   (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED));
}

void show_failed_load(PageViewData& data, std::string address, browser::LoadFailure reason) {
  struct Failed {
    ShellApp* app;
    std::string view_label;
    std::string address;
    browser::LoadFailure reason;
  };
  auto* failed = new Failed{data.app, data.view_label, std::move(address), reason};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* f = static_cast<Failed*>(p);
        browser::on_page_load_failed(*f->app, f->view_label, f->address, f->reason);
        return G_SOURCE_REMOVE;
      },
      failed, [](gpointer p) { delete static_cast<Failed*>(p); });
}

// A page whose process ended unasked for is loaded once more, whatever the moment: before its
// first page showed as well. When that does not bring it back, its tab shows the crashed-tab page.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer user) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* data = static_cast<PageViewData*>(user);
  if (data->crashes.process_ended() == browser::CrashAnswer::ShowCrashedPage) {
    // The tab's address, which its Try again loads: before any page showed, the view has none.
    show_failed_load(*data, browser::tab_address(*data->app, data->view_label),
                     browser::LoadFailure::Crashed);
    return;
  }
  // Out of the engine's signal, and only while the view is still its tab's.
  struct Again {
    ShellApp* app;
    std::string view_label;
    WebKitWebView* view;
  };
  auto* again = new Again{data->app, data->view_label, WEBKIT_WEB_VIEW(g_object_ref(view))};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* a = static_cast<Again*>(p);
        GtkShell* shell = a->app->gtk_shell();
        if (shell && shell->has_view(a->view_label) && shell->web_view(a->view_label) == a->view) {
          reload_page(*a->app, a->view, a->view_label);
        }
        return G_SOURCE_REMOVE;
      },
      again,
      [](gpointer p) {
        auto* a = static_cast<Again*>(p);
        g_object_unref(a->view);
        delete a;
      });
}

// A certificate the engine refused: the load-failed that follows is a failure to trust it.
gboolean on_load_failed_with_tls_errors(WebKitWebView*, char*, GTlsCertificate*,
                                        GTlsCertificateFlags, gpointer user) {
  static_cast<PageViewData*>(user)->tls_refused = true;
  return FALSE;
}

// The interface draws the failure page in place of the engine's own. The tab's target changes
// (and its web view goes) once the engine is out of this signal.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* failing_uri, GError* error,
                        gpointer user) {
  auto* data = static_cast<PageViewData*>(user);
  const auto failure = load_failure_of(error, std::exchange(data->tls_refused, false));
  data->load_cancelled = is_cancellation(error);
  if (!failure) return FALSE;
  data->failure_shown = true;
  show_failed_load(*data, failing_uri ? failing_uri : "", *failure);
  return TRUE;
}

// A refused load never starts, so no load event ends it: the tab stops loading once the
// engine has nothing else to load.
void on_loading_changed(WebKitWebView* view, GParamSpec*, gpointer user) {
  auto* data = static_cast<PageViewData*>(user);
  if (webkit_web_view_is_loading(view) || !std::exchange(data->own_load_refused, false)) return;
  browser::set_tab_loading(*data->app, data->view_label, false);
}

// The browser's shortcuts are taken here, before the page: they work whatever the page shows,
// a PDF or an image included, where no page script of the browser's runs. A bare Escape leaves
// a page's full screen, or else stops a page that is loading (its load, not the page, takes the
// key then); otherwise the key is the page's, so its own dialogs and menus close with it.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer user) {
  if (returning_engine_key()) return FALSE;
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_Escape) {
    if (mods != 0) return FALSE;
    auto* view = WEBKIT_WEB_VIEW(widget);
    if (leave_page_fullscreen_by_key(view, event)) return TRUE;
    if (!webkit_web_view_is_loading(view)) return FALSE;
    static_cast<PageViewData*>(user)->user_load.clear();
    webkit_web_view_stop_loading(view);
    return TRUE;
  }
  const PressedKey key = pressed_key(event);
  const auto intent = browser::shortcut_for_key(key.chord());
  if (!intent) return FALSE;
  auto* data = static_cast<PageViewData*>(user);
  browser::emit_page_shortcut(*data->app, current_window(*data), *intent);
  return TRUE;
}

// The engine's own word on the view's sound: what plays aloud, whatever the page's scripts do
// or claim (a view that is muted still plays, and keeps its mark so it can be unmuted).
void on_playing_audio(WebKitWebView* view, GParamSpec*, gpointer user) {
  auto* data = static_cast<PageViewData*>(user);
  const bool playing = webkit_web_view_is_playing_audio(view);
  if (tracing()) trace("view " + data->view_label + (playing ? " plays audio" : " plays no audio"));
  browser::report_audio_state(*data->app, data->engine_reports, data->view_label, playing);
}

void on_muted(WebKitWebView* view, GParamSpec*, gpointer user) {
  if (!tracing()) return;
  const auto* data = static_cast<PageViewData*>(user);
  trace("view " + data->view_label + (webkit_web_view_get_is_muted(view) ? " muted" : " unmuted"));
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer user) {
  auto* data = static_cast<PageViewData*>(user);
  const char* title = webkit_web_view_get_title(view);
  browser::on_title_changed(*data->app, data->view_label, title ? title : "");
}

// ---- New windows ----------------------------------------------------------------------------
//
// The engine tells the size a page asked for only to the view it opens the request in. So a
// request gets a throwaway view that loads nothing: once the engine has given it the page's
// window features (or the wait is over), the request goes to the browser's handler and the
// view is destroyed. The engine never shows a window of its own.

struct NewWindowProbe {
  ShellApp* app = nullptr;
  std::string opener_window;
  std::string opener_view;
  std::string address;
  browser::Gesture gesture = browser::Gesture::None;
  // The engine gives a request without a size the size of the opener's window.
  int opener_width = 0;
  int opener_height = 0;
  // The request goes on once the page has said its size and its claim on the user's action is
  // settled.
  std::optional<browser::PopupSize> size;
  bool sized = false;
  bool settled = false;
  bool done = false;
};

gboolean refuse_every_load(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType,
                           gpointer) {
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void finish_probe(WebKitWebView* probe_view) {
  auto* probe = static_cast<NewWindowProbe*>(g_object_get_data(G_OBJECT(probe_view), kProbeKey));
  if (!probe || probe->done || !probe->sized || !probe->settled) return;
  probe->done = true;
  browser::on_new_window(*probe->app, probe->opener_window, probe->opener_view, probe->address,
                         probe->size, probe->gesture);
  // Destroyed outside the engine's own call.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer view) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(view));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(probe_view), g_object_unref);
  g_object_unref(probe_view);  // the reference taken when it was made
}

void probe_sized(WebKitWebView* probe_view, std::optional<browser::PopupSize> size) {
  auto* probe = static_cast<NewWindowProbe*>(g_object_get_data(G_OBJECT(probe_view), kProbeKey));
  if (!probe || probe->sized) return;
  probe->sized = true;
  probe->size = size;
  finish_probe(probe_view);
}

void on_probe_ready(WebKitWebView* probe_view, gpointer) {
  auto* probe = static_cast<NewWindowProbe*>(g_object_get_data(G_OBJECT(probe_view), kProbeKey));
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(probe_view),
                                        &geometry);
  const bool opener_size =
      probe && geometry.width == probe->opener_width && geometry.height == probe->opener_height;
  std::optional<browser::PopupSize> size;
  if ((geometry.width > 0 || geometry.height > 0) && !opener_size) {
    size = browser::PopupSize{static_cast<double>(geometry.width),
                              static_cast<double>(geometry.height)};
  }
  probe_sized(probe_view, size);
}

// A link or a form aimed at a new window cannot ask for a size (only a script's window.open
// can); the engine gives such a request a small default size of its own, which is no request.
bool can_ask_for_size(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return false;
    default:
      return true;
  }
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer user) {
  auto* data = static_cast<PageViewData*>(user);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // One action of the user's in the page opens one window or tab: the page's other requests
  // are refused before anything is made for them. A request that opens no window (refused, or
  // an external program's) leaves the action to the next; an external program's takes the
  // action's one launch.
  const std::string address = uri ? uri : "";
  if (!browser::new_window_is_web(address)) {
    browser::on_new_window(*data->app, current_window(*data), data->view_label, address,
                           std::nullopt, launch_gesture(data->view_label, address, action));
    return nullptr;
  }
  const auto claim = new_window_claim(view, data->view_label, address, action);
  if (!claim) {
    browser::on_new_window(*data->app, current_window(*data), data->view_label, address,
                           std::nullopt, browser::Gesture::None);
    return nullptr;
  }
  if (!can_ask_for_size(action)) {
    settle_claim(view, data->view_label, *claim, opener_of(action),
                 [app = data->app, window = current_window(*data), label = data->view_label,
                  address](browser::Gesture gesture) {
                   browser::on_new_window(*app, window, label, address, std::nullopt, gesture);
                 });
    return nullptr;
  }

  auto* probe_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
  g_object_ref_sink(probe_view);
  auto* probe = new NewWindowProbe{data->app, current_window(*data), data->view_label, address};
  GtkShell* shell = data->app->gtk_shell();
  if (GtkWindow* window = shell ? shell->gtk_window(probe->opener_window) : nullptr) {
    gtk_window_get_size(window, &probe->opener_width, &probe->opener_height);
  }
  g_object_set_data_full(G_OBJECT(probe_view), kProbeKey, probe,
                         [](gpointer p) { delete static_cast<NewWindowProbe*>(p); });
  g_signal_connect(probe_view, "decide-policy", G_CALLBACK(refuse_every_load), nullptr);
  g_signal_connect(probe_view, "ready-to-show", G_CALLBACK(on_probe_ready), nullptr);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kProbeWaitMs,
      [](gpointer view) -> gboolean {
        probe_sized(WEBKIT_WEB_VIEW(view), std::nullopt);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(probe_view), g_object_unref);
  settle_claim(view, data->view_label, *claim, opener_of(action),
               [probe_view = WEBKIT_WEB_VIEW(g_object_ref(probe_view))](browser::Gesture gesture) {
                 if (auto* probe = static_cast<NewWindowProbe*>(
                         g_object_get_data(G_OBJECT(probe_view), kProbeKey))) {
                   probe->gesture = gesture;
                   probe->settled = true;
                   finish_probe(probe_view);
                 }
                 g_object_unref(probe_view);
               });
  return GTK_WIDGET(probe_view);
}

// A page's window.close(): the engine asks only for a view it lets its script close. The browser
// decides off the main thread, which the closing waits for.
void on_close_request(WebKitWebView* view, gpointer user) {
  // The page agreeing to the close the user asked for is no request of its own.
  if (take_asked_close(view)) return;
  auto* data = static_cast<PageViewData*>(user);
  ShellApp* app = data->app;
  app->spawn_task([app, window = current_window(*data), view = data->view_label] {
    const auto done = browser::on_page_close_request(*app, window, view);
    if (tracing()) {
      trace("view " + view +
            " asked to close: " + (done == browser::ScriptClose::Ignored ? "ignored" : "closed"));
    }
  });
}

}  // namespace

// ---- View data --------------------------------------------------------------------------------

PageViewData& page_view_data(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info) {
  if (auto* data = find_page_view_data(view)) return *data;
  auto* data = new PageViewData{&app, info.window_label, info.view_label};
  g_object_set_data_full(G_OBJECT(view), kPageDataKey, data,
                         [](gpointer p) { delete static_cast<PageViewData*>(p); });
  return *data;
}

PageViewData* find_page_view_data(WebKitWebView* view) {
  return static_cast<PageViewData*>(g_object_get_data(G_OBJECT(view), kPageDataKey));
}

void expect_own_navigation(WebKitWebView* view, OwnNavigation kind) {
  if (PageViewData* data = view ? find_page_view_data(view) : nullptr) data->own_next = kind;
}

std::string current_window(const PageViewData& data) {
  GtkShell* shell = data.app->gtk_shell();
  if (shell) {
    if (auto window = shell->window_of_view(data.view_label)) return *window;
  }
  return data.window_label;
}

// ---- Attaching --------------------------------------------------------------------------------

void attach_navigation(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy),
                   &page_view_data(app, view, info));
}

void attach_page_load(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info) {
  PageViewData* data = &page_view_data(app, view, info);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), data);
  g_signal_connect(view, "notify::is-loading", G_CALLBACK(on_loading_changed), data);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), data);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors),
                   data);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), data);
  g_signal_connect(view, "notify::is-playing-audio", G_CALLBACK(on_playing_audio), data);
  g_signal_connect(view, "notify::is-muted", G_CALLBACK(on_muted), data);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), data);
  watch_user_actions(view);
  watch_engine_keys(GTK_WIDGET(view));
  ChromeKeys::watch_view_clicks(GTK_WIDGET(view));
  attach_print_dialog(view);
  attach_page_fullscreen(view, [data] { return data->shown_address; });
}

void attach_title(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info) {
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), &page_view_data(app, view, info));
}

void attach_new_window(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info) {
  g_signal_connect(view, "create", G_CALLBACK(on_create), &page_view_data(app, view, info));
  g_signal_connect(view, "close", G_CALLBACK(on_close_request), &page_view_data(app, view, info));
}

}  // namespace tov::platform
