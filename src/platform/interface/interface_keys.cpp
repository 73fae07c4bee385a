#include "platform/interface/interface_keys.h"

#include "platform/keys/engine_keys.h"
#include "platform/keys/keys_world.h"

namespace tov::platform {

namespace {

constexpr const char* kSeenHandler = "tovrelinKeySeen";
constexpr const char* kSeenScript =
    "(() => { const seen = () => window.webkit.messageHandlers.tovrelinKeySeen.postMessage(0);"
    " addEventListener('keydown', seen, true); addEventListener('keyup', seen, true); })();";
constexpr std::int64_t kForgottenAfterUs = 60 * G_USEC_PER_SEC;

}  // namespace

void InterfaceKeys::attach(WebKitWebView* view, WebKitUserContentManager* content) {
  m_view = view;
  m_content = content;
  g_signal_connect(content, "script-message-received::tovrelinKeySeen", G_CALLBACK(on_seen), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kSeenHandler,
                                                                       kKeysWorld);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kSeenScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kKeysWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Ahead of the note of the keys the view passes to its engine (watch_engine_keys): a key noted
  // there already is one the engine handed back, which the view lets pass unseen.
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), this);
}

void InterfaceKeys::detach() {
  if (!m_view) return;
  g_signal_handlers_disconnect_by_data(m_view, this);
  g_signal_handlers_disconnect_by_data(m_content, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(m_content, kSeenHandler,
                                                                         kKeysWorld);
  m_view = nullptr;
  m_content = nullptr;
}

bool InterfaceKeys::pending() const {
  const std::int64_t now = g_get_monotonic_time();
  for (std::int64_t handed : m_handed) {
    if (now - handed < kForgottenAfterUs) return true;
  }
  return false;
}

gboolean InterfaceKeys::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  // A key the engine handed back, and given to the view again, is not sent to the page twice.
  if (!returning_engine_key() && !sent_to_engine(event)) {
    static_cast<InterfaceKeys*>(self)->m_handed.push_back(g_get_monotonic_time());
  }
  return FALSE;
}

void InterfaceKeys::on_seen(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  auto& handed = static_cast<InterfaceKeys*>(self)->m_handed;
  if (!handed.empty()) handed.pop_front();
}

}  // namespace tov::platform
