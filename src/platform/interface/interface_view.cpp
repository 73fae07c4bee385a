#include "platform/interface/interface_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/build_config.h"
#include "platform/ground/assets.h"
#include "platform/ground/main_thread.h"
#include "platform/ground/trace.h"
#include "platform/keys/engine_keys.h"

namespace tov::platform {

namespace {

// Marks the interface's own views; the asset scheme answers nothing else.
constexpr const char* kInterfaceViewKey = "tovrelin-interface-view";

void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  // The context is shared with the default profile's tabs: a page must not read the
  // interface's files (nor frame them to trick the user).
  WebKitWebView* asker = webkit_uri_scheme_request_get_web_view(request);
  if (!asker || !is_interface_view(asker)) {
    finish_with_error(request, "unknown interface address");
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_interface_address(uri)) {
    finish_with_error(request, "unknown interface address");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = lookup_asset(path ? path : "/");
  if (!asset) {
    finish_with_error(request, "the interface is missing from this build");
    return;
  }
  auto* bytes_owner = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      bytes_owner->data(), bytes_owner->size(),
      [](gpointer data) { delete static_cast<std::string*>(data); }, bytes_owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", asset->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes them
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool trace_console() {
  return config::test_build() && std::getenv("TOVRELIN_TRACE") != nullptr;
}

// Traced runs only: the interface's first contentful paint, as wall-clock milliseconds, for the
// start-up benchmark (the console reaches standard output in traced runs).
constexpr const char* kPaintTraceScript = R"js(
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) {
    if (entry.name !== 'first-contentful-paint') continue;
    console.log('[TRACE] first-contentful-paint ' + (performance.timeOrigin + entry.startTime).toFixed(1) +
                ' ' + (window.__TOVRELIN__ ? window.__TOVRELIN__.label : ''));
  }
}).observe({ type: 'paint', buffered: true });
)js";

// The name of the one message that says the interface can be drawn.
constexpr const char* kDrawnHandlerName = "tovrelinDrawn";

// A page of a hidden window is laid out but never painted, so it cannot see its own first paint:
// it says instead when its next frame would show it whole, that is once it has loaded with its
// styles and fonts (the interface mounts itself while it loads).
constexpr const char* kDrawnScript = R"js(
(function () {
  const port = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.tovrelinDrawn;
  if (!port) return;
  const post = port.postMessage.bind(port);
  const say = () => document.fonts.ready.then(() => post('drawn'), () => post('drawn'));
  if (document.readyState === 'complete') say();
  else window.addEventListener('load', say, { once: true });
})();
)js";

// The engine's reply channel of one message, and the script context its value lives in: both
// are good only while the message is being handled. The engine lets go of that context when it
// has been idle for a while, so neither is kept for a later answer.
struct MessageReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
};

}  // namespace

void prepare_web_context(WebKitWebContext* context) {
  webkit_web_context_set_sandbox_enabled(context, TRUE);
}

bool is_interface_view(WebKitWebView* view) {
  return view && g_object_get_data(G_OBJECT(view), kInterfaceViewKey) != nullptr;
}

InterfaceContext::InterfaceContext(const InterfaceContextOptions& options)
    : m_data_dir(options.data_dir),
      m_automation(options.automation),
      m_product_name(options.product_name),
      m_version(options.version) {
  std::string data = options.data_dir;
  std::string cache = options.data_dir + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  m_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  prepare_web_context(m_context);
  webkit_web_context_register_uri_scheme(m_context, kInterfaceScheme, serve_asset, nullptr,
                                         nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(m_context), kInterfaceScheme);
  if (m_automation) {
    webkit_web_context_set_automation_allowed(m_context, TRUE);
    g_signal_connect(m_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

InterfaceContext::~InterfaceContext() {
  g_signal_handlers_disconnect_by_data(m_context, this);
  g_object_unref(m_context);
}

void InterfaceContext::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                             gpointer self) {
  auto* c = static_cast<InterfaceContext*>(self);
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(c->m_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, c->m_product_name.c_str());
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  c->m_session_views = 0;
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     auto* c = static_cast<InterfaceContext*>(self);
                     if (!c->m_automation_view) return nullptr;
                     auto request = c->m_session_views == 0 ? AutomationRequest::FirstView
                                                            : AutomationRequest::NewView;
                     WebKitWebView* view = c->m_automation_view(request);
                     if (view) ++c->m_session_views;
                     return view;
                   }),
                   c);
}

void InterfaceContext::add(WebKitWebView* view) {
  m_views.push_back(view);
}

void InterfaceContext::remove(WebKitWebView* view) {
  std::erase(m_views, view);
  std::erase_if(m_held_starts, [view](const auto& held) { return held.first == view; });
  if (m_views.empty()) {
    m_first_page_committed = false;
    return;
  }
  // The view whose page the others waited for is gone before it committed: they go ahead.
  if (!m_first_page_committed && m_held_starts.size() == m_views.size()) release_held_starts();
}

void InterfaceContext::hold_start(WebKitWebView* view, std::function<void()> start) {
  m_held_starts.emplace_back(view, std::move(start));
}

bool InterfaceContext::holds_start(WebKitWebView* view) const {
  return std::any_of(m_held_starts.begin(), m_held_starts.end(),
                     [view](const auto& held) { return held.first == view; });
}

void InterfaceContext::page_committed() {
  m_first_page_committed = true;
  release_held_starts();
}

void InterfaceContext::release_held_starts() {
  auto held = std::move(m_held_starts);
  m_held_starts.clear();
  for (auto& entry : held) entry.second();
}

WebKitWebView* InterfaceContext::any_view() const {
  return m_views.empty() ? nullptr : m_views.front();
}

InterfaceView::InterfaceView(InterfaceContext& context, std::string label,
                             InterfaceViewHandlers handlers)
    : m_context(context), m_label(std::move(label)), m_handlers(std::move(handlers)) {
  m_content = webkit_user_content_manager_new();
  std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(m_content, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      m_content, kBridgeHandlerName, nullptr);
  std::string allow = std::string(kInterfaceOriginPrefix) + "*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(m_label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(m_content, script);
  webkit_user_script_unref(script);
  std::string drawn_signal = std::string("script-message-received::") + kDrawnHandlerName;
  g_signal_connect(m_content, drawn_signal.c_str(), G_CALLBACK(on_drawn), this);
  webkit_user_content_manager_register_script_message_handler(m_content, kDrawnHandlerName);
  WebKitUserScript* drawn =
      webkit_user_script_new(kDrawnScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(m_content, drawn);
  webkit_user_script_unref(drawn);
  if (trace_console()) {
    WebKitUserScript* paint =
        webkit_user_script_new(kPaintTraceScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(m_content, paint);
    webkit_user_script_unref(paint);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (trace_console()) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  const gboolean automated = context.automation() ? TRUE : FALSE;
  // Related to a live interface view, a new one joins its web process (and with it its web
  // context) instead of starting one of its own; its content manager stays its own.
  if (WebKitWebView* related = context.any_view()) {
    m_joined = true;
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                          "user-content-manager", m_content, "settings", settings,
                                          "is-controlled-by-automation", automated, nullptr));
  } else {
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                          "user-content-manager", m_content, "settings", settings,
                                          "is-controlled-by-automation", automated, nullptr));
  }
  g_object_ref_sink(m_view);
  g_object_unref(settings);
  g_object_set_data(G_OBJECT(m_view), kInterfaceViewKey, GINT_TO_POINTER(1));
  context.add(m_view);
  g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(m_view, "close", G_CALLBACK(on_close), this);
  g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_crashed), this);
  g_signal_connect(m_view, "notify::uri", G_CALLBACK(on_address_changed), this);
  m_keys.attach(m_view, m_content);
  watch_engine_keys(GTK_WIDGET(m_view));
}

InterfaceView::~InterfaceView() {
  m_keys.detach();
  m_context.remove(m_view);
  g_signal_handlers_disconnect_by_data(m_content, this);
  g_signal_handlers_disconnect_by_data(m_view, this);
  webkit_user_content_manager_unregister_script_message_handler(m_content, kBridgeHandlerName);
  webkit_user_content_manager_unregister_script_message_handler(m_content, kDrawnHandlerName);
  g_object_unref(m_view);
  g_object_unref(m_content);
}

void InterfaceView::load_start_page(std::string_view page) {
  std::string relative(page);
  while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
  m_start_uri = std::string(kInterfaceOriginPrefix) + relative;
  // The network process lets a web process use the interface's site once the engine has told it
  // so, which the first load of the shared process waits for and a joined view's load may not.
  // A joined page that got ahead asks the network process about cookies first, is taken for a
  // rogue, and the engine ends the shared process with every window's interface in it: a joined
  // view asks for its page once the first page has committed.
  if (m_joined && !m_context.first_page_committed()) {
    m_context.hold_start(m_view, [this] { webkit_web_view_load_uri(m_view, m_start_uri.c_str()); });
    return;
  }
  webkit_web_view_load_uri(m_view, m_start_uri.c_str());
}

CallOrigin InterfaceView::origin() const {
  const char* uri = webkit_web_view_get_uri(m_view);
  return uri && is_interface_address(uri) ? CallOrigin::Local : CallOrigin::Remote;
}

void InterfaceView::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean InterfaceView::on_message(WebKitUserContentManager*, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  auto* v = static_cast<InterfaceView*>(self);
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  std::string message = raw ? raw : "";
  g_free(raw);
  // An answer given while the message is handled goes back as its reply; a later one (a task's)
  // is handed to the view by the call's name, and only while the view is there.
  auto direct = std::make_shared<MessageReply>(MessageReply{reply, jsc_value_get_context(value)});
  std::weak_ptr<bool> alive = v->m_alive;
  std::optional<std::string> call = call_name_of(message);
  BridgeReply send = [direct, alive, v, call](Result<std::string> result) {
    if (direct->reply) {
      if (result) {
        JSCValue* text = jsc_value_new_string(direct->context, result->c_str());
        webkit_script_message_reply_return_value(direct->reply, text);
        g_object_unref(text);
      } else {
        webkit_script_message_reply_return_error_message(direct->reply, result.message().c_str());
      }
      return;
    }
    if (alive.expired() || !call) return;
    v->evaluate(answer_script(*call, result));
  };
  BridgeReply answer = answer_once(std::move(send), post_to_main);
  if (v->m_handlers.message) {
    v->m_handlers.message(std::move(message), std::move(answer));
  } else {
    answer(Error{"the bridge is not ready"});
  }
  // Unanswered by now: the engine answers the message with nothing, and the answer comes later.
  direct->reply = nullptr;
  direct->context = nullptr;
  return TRUE;
}

gboolean InterfaceView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Every frame of this view can post to the bridge: nothing but the interface may load here.
  if (!uri || !is_interface_address(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* InterfaceView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // A related view would share this view's content manager, and with it the bridge.
  return nullptr;
}

void InterfaceView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* v = static_cast<InterfaceView*>(self);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  v->m_committed = true;
  v->m_keys.new_document();
  if (v->m_handlers.new_document) v->m_handlers.new_document();
  if (!v->m_context.first_page_committed()) v->m_context.page_committed();
}

void InterfaceView::on_drawn(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  auto* v = static_cast<InterfaceView*>(self);
  // Only the interface's own top frame runs the script that says so.
  if (v->origin() != CallOrigin::Local) return;
  if (v->m_handlers.ready_to_draw) v->m_handlers.ready_to_draw();
}

void InterfaceView::on_close(WebKitWebView*, gpointer self) {
  auto* v = static_cast<InterfaceView*>(self);
  if (v->m_handlers.close_request) v->m_handlers.close_request();
}

void InterfaceView::on_address_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* v = static_cast<InterfaceView*>(self);
  if (v->m_committed || v->m_start_uri.empty() || v->m_start_again_queued) return;
  if (v->m_context.holds_start(v->m_view)) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && *uri) return;
  // The engine let go of the start page before any of it was committed: the web process it was
  // loading in ended. For some ends (those the engine brings about itself) no termination is
  // signalled, and the engine then reloads nothing, so the window would stay without its
  // interface for good. The page is asked for again once the engine has done with that end.
  v->m_start_again_queued = true;
  struct Pending {
    std::weak_ptr<bool> alive;
    InterfaceView* view;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        if (pending->alive.expired()) return G_SOURCE_REMOVE;
        InterfaceView* v = pending->view;
        v->m_start_again_queued = false;
        const char* now = webkit_web_view_get_uri(v->m_view);
        // Given its page meanwhile (a signalled end does so at once), or committed: nothing to do.
        if (v->m_committed || (now && *now)) return G_SOURCE_REMOVE;
        trace("interface of " + v->m_label +
              " lost its start page before it committed: loading it again");
        webkit_web_view_load_uri(v->m_view, v->m_start_uri.c_str());
        return G_SOURCE_REMOVE;
      },
      new Pending{v->m_alive, v}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void InterfaceView::on_crashed(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer self) {
  // Without its interface the window could not even be closed: bring it back. Every window's
  // interface shares the process, and each view hears of its end.
  // Traced runs say so: the reload draws the interface a second time.
  auto* v = static_cast<InterfaceView*>(self);
  trace("interface web process of " + v->m_label + " ended (" +
        std::to_string(static_cast<int>(reason)) + ")");
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // A view still holding its start page asks for it when it is let go.
  if (v->m_context.holds_start(view)) return;
  // A view that had not yet committed its page has nothing to reload (the engine then loads
  // nothing at all): it is given its page again.
  if (v->m_committed || v->m_start_uri.empty()) {
    webkit_web_view_reload(view);
  } else {
    webkit_web_view_load_uri(view, v->m_start_uri.c_str());
  }
}

}  // namespace tov::platform
