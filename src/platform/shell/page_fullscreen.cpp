#include "platform/shell/page_fullscreen.h"

#include <map>

#include "browser/page_tools/fullscreen_notice.h"
#include "platform/ground/trace.h"
#include "platform/shell/chrome_keys.h"
#include "platform/shell/fullscreen_notice.h"
#include "platform/windows/native_window.h"

namespace tov::platform {

namespace {

// A script world of the browser's own: the page's scripts cannot reach or replace what runs
// there.
constexpr const char* kLeaveWorld = "tovrelin-fullscreen";
// Set on a view whose page has been full screen.
constexpr const char* kUsedKey = "tov-used-fullscreen";

struct FullscreenPage {
  GtkWindow* window = nullptr;  // weak: cleared when the window goes
  gulong state_handler = 0;
  // The window was full screen before the page asked (the user's F11): it stays so after.
  bool window_was_fullscreen = false;
  // The window has been seen full screen since: leaving that state ends the page's.
  bool window_fullscreen_seen = false;
};

std::map<WebKitWebView*, FullscreenPage>& pages() {
  static std::map<WebKitWebView*, FullscreenPage> map;
  return map;
}

// Asks the engine to take the page out of full screen; it says so with leave-fullscreen.
void ask_page_to_leave(WebKitWebView* view) {
  static const char script[] = "if (document.fullscreenElement) document.exitFullscreen();";
  webkit_web_view_evaluate_javascript(view, script, -1, kLeaveWorld, nullptr, nullptr, nullptr,
                                      nullptr);
}

// Gives the window back as it was; the page's full-screen state is the engine's to end.
void restore_window(WebKitWebView* view) {
  auto it = pages().find(view);
  if (it == pages().end()) return;
  GtkWindow* window = it->second.window;
  const bool was_fullscreen = it->second.window_was_fullscreen;
  if (window) {
    g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&it->second.window));
    g_signal_handler_disconnect(window, it->second.state_handler);
  }
  pages().erase(it);
  trace("a page's full screen ended");
  if (window) end_fullscreen_notice(window);
  NativeWindow* native = window ? NativeWindow::of(GTK_WIDGET(window)) : nullptr;
  if (!native) return;
  if (native->view_alone() == GTK_WIDGET(view)) native->show_all_views();
  if (!was_fullscreen) native->set_fullscreen(false);
}

void end(WebKitWebView* view) {
  if (!pages().count(view)) return;
  restore_window(view);
  ask_page_to_leave(view);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer user) {
  auto* view = WEBKIT_WEB_VIEW(user);
  auto it = pages().find(view);
  if (it == pages().end()) return FALSE;
  const bool full = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (full) {
    it->second.window_fullscreen_seen = true;
    // The window manager put the window at the top as it went full screen: the notice stays
    // above it.
    if (it->second.window) raise_fullscreen_notice(it->second.window);
  } else if (it->second.window_fullscreen_seen) {
    // F11, or the window manager: the window left full screen, and the page with it.
    it->second.window_was_fullscreen = true;  // nothing more to undo
    end(view);
  }
  return FALSE;
}

gboolean on_enter(WebKitWebView* view, gpointer) {
  NativeWindow* native = NativeWindow::of(GTK_WIDGET(view));
  if (!native || !gtk_widget_get_visible(GTK_WIDGET(view)) || pages().count(view)) {
    // Only the page the user sees goes full screen.
    if (!pages().count(view)) ask_page_to_leave(view);
    return TRUE;
  }
  // One page of a window at a time.
  if (GtkWidget* other = native->view_alone()) end(WEBKIT_WEB_VIEW(other));
  GtkWindow* window = native->window();
  auto& page = pages()[view];
  page.window = window;
  page.window_was_fullscreen = native->fullscreen();
  page.window_fullscreen_seen = page.window_was_fullscreen;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&page.window));
  page.state_handler =
      g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), view);
  native->show_view_alone(GTK_WIDGET(view));
  g_object_set_data(G_OBJECT(view), kUsedKey, GINT_TO_POINTER(1));
  if (!page.window_was_fullscreen) native->set_fullscreen(true);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  // Every time: the user is told whose page has the whole screen, and how to leave it.
  const char* uri = webkit_web_view_get_uri(view);
  show_fullscreen_notice(window, browser::fullscreen_notice_site(uri ? uri : ""));
  trace("a page went full screen");
  // The engine itself would put the window into full screen as it is, chrome and all.
  return TRUE;
}

gboolean on_leave(WebKitWebView* view, gpointer) {
  restore_window(view);
  return TRUE;
}

void on_hide(GtkWidget* widget, gpointer) {
  end(WEBKIT_WEB_VIEW(widget));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // The page that asked is gone once another is shown.
  if (event == WEBKIT_LOAD_COMMITTED) end(view);
}

void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  restore_window(view);
}

void on_destroy(GtkWidget* widget, gpointer) {
  restore_window(WEBKIT_WEB_VIEW(widget));
  // Once a page has been full screen, the engine's full-screen handling still calls into the
  // view from its run loop after the view has gone (closed pages of this engine version keep it
  // as their client): the view's object is kept, its page closed and its window gone, until
  // the program ends, so such a call finds it.
  if (g_object_get_data(G_OBJECT(widget), kUsedKey)) g_object_ref(widget);
}

}  // namespace

void attach_page_fullscreen(WebKitWebView* view) {
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter), nullptr);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(on_leave), nullptr);
  g_signal_connect(view, "hide", G_CALLBACK(on_hide), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), nullptr);
}

bool page_is_fullscreen(WebKitWebView* view) {
  return pages().count(view) > 0;
}

void end_page_fullscreen(WebKitWebView* view) {
  end(view);
}

bool leave_page_fullscreen_by_key(WebKitWebView* view, const GdkEventKey* event) {
  if (!pages().count(view)) return false;
  // The page never sees the key that took its full screen away: neither its press nor, when it
  // comes after the page is back in its tab, its release.
  note_key_taken(event);
  end(view);
  return true;
}

}  // namespace tov::platform
