#pragma once

// The interface web views: one web context for all of them (private windows too) serving the
// embedded assets on the private scheme, with persistent local storage; the default profile's
// tabs share that context (one network process), so the scheme answers interface views alone.
// Every interface view after the first is related to a live one, so all of them share one web
// process (a joined view asks for its page once the first page there has committed); per view its own user content manager carries the bridge script and the message
// handler, a navigation policy keeps it on the interface's origin, and it opens no related views.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/interface/bridge.h"
#include "platform/interface/interface_keys.h"

namespace tov::platform {

// What a test driver's session asks a view for: the first view of its session, or a further
// one (its "new window" and "new tab" requests).
enum class AutomationRequest { FirstView, NewView };

struct InterfaceContextOptions {
  std::string data_dir;  // local storage and other site data of the interface
  bool automation = false;
  std::string product_name;
  std::string version;
};

class InterfaceContext {
 public:
  explicit InterfaceContext(const InterfaceContextOptions& options);
  ~InterfaceContext();
  InterfaceContext(const InterfaceContext&) = delete;
  InterfaceContext& operator=(const InterfaceContext&) = delete;

  WebKitWebContext* get() const { return m_context; }
  bool automation() const { return m_automation; }
  // The views a test driver's session is given; each must be an interface view built while
  // automation was on.
  void set_automation_view(std::function<WebKitWebView*(AutomationRequest)> provider) {
    m_automation_view = std::move(provider);
  }

  // The live interface views, so a new one can join their web process.
  void add(WebKitWebView* view);
  void remove(WebKitWebView* view);
  WebKitWebView* any_view() const;

  // Until the first view of the shared web process has committed its page, a view that joined
  // that process holds its own start page (see InterfaceView::load_start_page). `start` runs once
  // that page has committed, or once no view is left that could commit it.
  bool first_page_committed() const { return m_first_page_committed; }
  void hold_start(WebKitWebView* view, std::function<void()> start);
  bool holds_start(WebKitWebView* view) const;
  void page_committed();
  const std::string& data_dir() const { return m_data_dir; }

 private:
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  void release_held_starts();

  WebKitWebContext* m_context = nullptr;
  std::string m_data_dir;
  std::vector<WebKitWebView*> m_views;  // not owned
  bool m_first_page_committed = false;
  std::vector<std::pair<WebKitWebView*, std::function<void()>>> m_held_starts;
  bool m_automation = false;
  std::string m_product_name;
  std::string m_version;
  std::function<WebKitWebView*(AutomationRequest)> m_automation_view;
  unsigned m_session_views = 0;  // views given to the current session
};

// Makes a web context ready before its first view exists: the web-process sandbox on.
void prepare_web_context(WebKitWebContext* context);

// Whether a web view is an interface view (marked so when it is made).
bool is_interface_view(WebKitWebView* view);

struct InterfaceViewHandlers {
  // One posted message; the reply must be answered exactly once on the main thread.
  std::function<void(std::string message, BridgeReply reply)> message;
  std::function<void()> new_document;   // the view committed a new document
  std::function<void()> close_request;  // the page or a test driver asked to close
  // The page has loaded with its styles and fonts: its next frame shows the interface.
  std::function<void()> ready_to_draw;
};

class InterfaceView {
 public:
  InterfaceView(InterfaceContext& context, std::string label, InterfaceViewHandlers handlers);
  ~InterfaceView();  // leaves the widget to its window; stops every handler
  InterfaceView(const InterfaceView&) = delete;
  InterfaceView& operator=(const InterfaceView&) = delete;

  const std::string& label() const { return m_label; }
  WebKitWebView* view() const { return m_view; }
  GtkWidget* widget() const { return GTK_WIDGET(m_view); }

  // `page` is the template's start page, relative to the interface origin.
  void load_start_page(std::string_view page);
  // Local when the view's current address lies on the interface origin.
  CallOrigin origin() const;
  void evaluate(const std::string& script);
  // Whether a key handed to the view's engine has yet to reach its document.
  bool keys_pending() const { return m_keys.pending(); }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_drawn(WebKitUserContentManager*, WebKitJavascriptResult* value, gpointer self);
  static void on_close(WebKitWebView*, gpointer self);
  static void on_crashed(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_address_changed(WebKitWebView*, GParamSpec*, gpointer self);

  InterfaceContext& m_context;
  std::string m_label;
  InterfaceViewHandlers m_handlers;
  // The page the view was asked to load, and whether a document of it has been committed.
  std::string m_start_uri;
  bool m_joined = false;  // made related to a live view, in that view's web process
  bool m_committed = false;
  bool m_start_again_queued = false;  // the start page is to be asked for again
  WebKitUserContentManager* m_content = nullptr;
  WebKitWebView* m_view = nullptr;
  InterfaceKeys m_keys;
  // Lives as long as the view: a late answer reaches the view only while it is there.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace tov::platform
