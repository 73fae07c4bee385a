#include "platform/pages/page_drawing.h"

#include <memory>
#include <string>

#include "platform/shell/chrome_keys.h"
#include "platform/keys/keys_world.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"

namespace tov::platform {

namespace {

// The engine runs animation frames for a document only once it lets it be drawn (not while its
// first screen is still too empty to show, nor while a script holds its parser before anything
// was drawn); the frame after that one has been drawn. Run in a world of the browser's own,
// apart from the page's scripts.
constexpr const char* kDrawnBody =
    "return new Promise((done) => requestAnimationFrame(() => setTimeout(() => done(true))));";
// Where no frame comes, what waits for the page goes to its document this long after its commit.
constexpr guint kFirstDrawingBoundMs = 1500;
constexpr const char* kDocumentKey = "tov-committed-document";

struct DrawingWait {
  DrawingWait(ShellApp& app, WebKitWebView* view, std::string_view label, guint document)
      : app(&app), label(label), document(document) {
    g_weak_ref_init(&this->view, view);
  }
  ~DrawingWait() { g_weak_ref_clear(&view); }
  DrawingWait(const DrawingWait&) = delete;
  DrawingWait& operator=(const DrawingWait&) = delete;
  ShellApp* app;
  GWeakRef view;
  std::string label;
  guint document;
};

guint document_of(WebKitWebView* view) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), kDocumentKey));
}

// The document the wait was for is still the view's: the input waiting for it goes to it.
void drawn(DrawingWait& wait) {
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&wait.view));
  if (!view) return;
  const bool same = document_of(view) == wait.document;
  g_object_unref(view);
  GtkShell* shell = wait.app->gtk_shell();
  if (same && shell) shell->keys().page_drawn(wait.label);
}

void on_drawn(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DrawingWait> wait(static_cast<DrawingWait*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    // The document went before it was drawn: the next one, or the load's end, says.
    g_error_free(error);
    return;
  }
  drawn(*wait);
}

}  // namespace

void watch_first_drawing(ShellApp& app, WebKitWebView* view, std::string_view view_label) {
  const guint document = document_of(view) + 1;
  g_object_set_data(G_OBJECT(view), kDocumentKey, GUINT_TO_POINTER(document));
  GtkShell* shell = app.gtk_shell();
  if (!shell || !shell->keys().awaits_page(view_label)) return;
  // A view made for an address shows an empty document first: not the page the input is for.
  const char* address = webkit_web_view_get_uri(view);
  if (address && g_str_equal(address, "about:blank")) return;
  shell->keys().page_committed(view_label);
  webkit_web_view_call_async_javascript_function(view, kDrawnBody, -1, nullptr, kKeysWorld,
                                                 nullptr, nullptr, on_drawn,
                                                 new DrawingWait(app, view, view_label, document));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kFirstDrawingBoundMs,
      [](gpointer data) -> gboolean {
        drawn(*static_cast<DrawingWait*>(data));
        return G_SOURCE_REMOVE;
      },
      new DrawingWait(app, view, view_label, document),
      [](gpointer data) { delete static_cast<DrawingWait*>(data); });
}

}  // namespace tov::platform
