#pragma once

// The keys handed to an interface view's engine that its document has not seen yet. The engine
// hands a view's keys to its page one at a time, each once the page is done with the one before,
// and keeps the rest waiting in the browser's own process: on a busy machine the interface may
// still have a Return or a shortcut to act on seconds after it was typed, though nothing of the
// interface shows it. A script of a world of the browser's own tells of each key the document
// sees (the page's own scripts can neither see nor stop it). Main thread.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>

namespace tov::platform {

class InterfaceKeys {
 public:
  // Follows the keys of `view`, whose content manager is `content` (before its first document,
  // and before the view's keys are watched for the engine).
  void attach(WebKitWebView* view, WebKitUserContentManager* content);
  void detach();
  // Whether a key handed to the engine has not reached the document yet (one given over a
  // minute ago no longer counts: its document went, or it was taken before the page saw it).
  bool pending() const;
  // The view committed another document: the keys the one before had yet to see are gone.
  void new_document() { m_handed.clear(); }

 private:
  static gboolean on_key(GtkWidget* view, GdkEventKey* event, gpointer self);
  static void on_seen(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);

  WebKitWebView* m_view = nullptr;
  WebKitUserContentManager* m_content = nullptr;
  std::deque<std::int64_t> m_handed;  // when each key still unseen was handed on (monotonic, us)
};

}  // namespace tov::platform
