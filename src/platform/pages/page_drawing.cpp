#include "platform/pages/page_drawing.h"

#include <memory>
#include <string>

#include "platform/ground/trace.h"
#include "platform/shell/chrome_keys.h"
#include "platform/keys/keys_world.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"

namespace tov::platform {

namespace {

// The engine runs animation frames for a document only once it lets it be drawn (not while its
// first screen is still too empty to show, nor while a script holds its parser before anything
// was drawn); the frame after that one has been drawn. Where no frame comes, the answer comes a
// moment later all the same. That moment is counted by the page's own process, from when it
// first runs this after the commit: on a busy machine the process that has yet to run at all
// would otherwise be handed the keys before it drew anything (its autofocus field still without
// the focus). Run in a world of the browser's own, apart from the page's scripts.
constexpr const char* kDrawnBody =
    "return new Promise((done) => {"
    " requestAnimationFrame(() => setTimeout(() => done(true)));"
    " setTimeout(() => done(false), 1500); });";
// A page's process that stops answering (a script that never yields) never answers that either:
// looked at this often, what waits for it goes to its document once the engine finds the process
// unresponsive.
constexpr guint kResponsiveCheckMs = 1500;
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
  bool ended = false;
};

guint document_of(WebKitWebView* view) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), kDocumentKey));
}

// The document the wait was for is still the view's: the input waiting for it goes to it.
void drawn(DrawingWait& wait, std::string_view how) {
  if (wait.ended) return;
  wait.ended = true;
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&wait.view));
  if (!view) return;
  const bool same = document_of(view) == wait.document;
  g_object_unref(view);
  GtkShell* shell = wait.app->gtk_shell();
  if (!same || !shell) return;
  if (tracing()) trace("view " + wait.label + ": " + std::string(how));
  shell->keys().page_drawn(wait.label);
}

void on_drawn(GObject* source, GAsyncResult* result, gpointer data) {
  auto* held = static_cast<std::shared_ptr<DrawingWait>*>(data);
  const std::shared_ptr<DrawingWait> wait = std::move(*held);
  delete held;
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  const bool frame = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) {
    // The document went before it answered: the next one's wait says, and where none came (its
    // process ended) nothing more will come for this one.
    g_error_free(error);
    drawn(*wait, "its document went undrawn");
    return;
  }
  drawn(*wait, frame ? "first drawn" : "no frame a moment after its commit");
}

gboolean on_responsive_check(gpointer data) {
  auto& wait = **static_cast<std::shared_ptr<DrawingWait>*>(data);
  if (wait.ended) return G_SOURCE_REMOVE;
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&wait.view));
  if (!view) return G_SOURCE_REMOVE;
  const bool responsive = webkit_web_view_get_is_web_process_responsive(view);
  const bool same = document_of(view) == wait.document;
  g_object_unref(view);
  if (!same) return G_SOURCE_REMOVE;
  if (responsive) return G_SOURCE_CONTINUE;
  drawn(wait, "its process does not answer");
  return G_SOURCE_REMOVE;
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
  auto wait = std::make_shared<DrawingWait>(app, view, view_label, document);
  webkit_web_view_call_async_javascript_function(view, kDrawnBody, -1, nullptr, kKeysWorld,
                                                 nullptr, nullptr, on_drawn,
                                                 new std::shared_ptr<DrawingWait>(wait));
  g_timeout_add_full(G_PRIORITY_DEFAULT, kResponsiveCheckMs, on_responsive_check,
                     new std::shared_ptr<DrawingWait>(wait),
                     [](gpointer data) { delete static_cast<std::shared_ptr<DrawingWait>*>(data); });
}

}  // namespace tov::platform
