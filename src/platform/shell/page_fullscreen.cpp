#include "platform/shell/page_fullscreen.h"

#include <algorithm>
#include <map>
#include <utility>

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
// The view's `ShownAddress`.
constexpr const char* kShownKey = "tov-fullscreen-shown";

// Answers once the page has drawn itself at the size its view has now (its viewport that size,
// in CSS pixels, then two frames: the second begins once the first is drawn); false when it
// left full screen first, or never came to that size.
constexpr const char* kDrawnScript = R"(
const frame = () => new Promise((done) => requestAnimationFrame(done));
let full = false;
for (let frames = 0; Math.abs(innerWidth - width) >= 2 || Math.abs(innerHeight - height) >= 2; ++frames) {
  if (document.fullscreenElement) full = true;
  else if (full) return false;
  if (frames > 1000) return false;
  await frame();
}
await frame();
await frame();
return true;)";

struct FullscreenPage {
  GtkWindow* window = nullptr;  // weak: cleared when the window goes
  gulong state_handler = 0;
  gulong allocate_handler = 0;  // the view's
  // Which of the view's full screens this is: an answer about an earlier one is not for it.
  unsigned serial = 0;
  // The window was full screen before the page asked (the user's F11): it stays so after.
  bool window_was_fullscreen = false;
  // The window has been seen full screen since: leaving that state ends the page's.
  bool window_fullscreen_seen = false;
  // The engine was asked to say when the page is drawn over the whole screen.
  bool drawn_asked = false;
};

std::map<WebKitWebView*, FullscreenPage>& pages() {
  static std::map<WebKitWebView*, FullscreenPage> map;
  return map;
}

// Asks the engine to take the page out of full screen (it says so with leave-fullscreen), and
// to give the pointer back should the page have locked it: a lock the user could not end once
// its full screen is gone would keep the pointer from the browser's own window.
void ask_page_to_leave(WebKitWebView* view) {
  static const char script[] =
      "if (document.pointerLockElement) document.exitPointerLock();"
      "if (document.fullscreenElement) document.exitFullscreen();";
  webkit_web_view_evaluate_javascript(view, script, -1, kLeaveWorld, nullptr, nullptr, nullptr,
                                      nullptr);
}

std::string shown_address(WebKitWebView* view) {
  auto* shown = static_cast<ShownAddress*>(g_object_get_data(G_OBJECT(view), kShownKey));
  return shown && *shown ? (*shown)() : std::string();
}

void on_drawn(GObject* source, GAsyncResult* result, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(source);
  // A page that did not say it was drawn (it never came to that size, or the script found no
  // page to run in) counts from now all the same, while its full screen lasts: the notice does
  // not stay for good.
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, nullptr))
    g_object_unref(value);
  auto it = pages().find(view);
  if (it == pages().end() || it->second.serial != GPOINTER_TO_UINT(data) || !it->second.window)
    return;
  trace("a page is drawn full screen");
  count_fullscreen_notice(it->second.window);
}

// Once the page lies over the whole screen (over its window as it is, when the window cannot go
// full screen), the engine is asked when it has drawn the page so: the notice's time runs from
// then, not from the page's request, which the window manager and the page may take seconds to
// answer on a busy machine.
void ask_when_drawn(WebKitWebView* view) {
  auto it = pages().find(view);
  if (it == pages().end() || it->second.drawn_asked || !it->second.window) return;
  GtkWindow* window = it->second.window;
  NativeWindow* native = NativeWindow::of(GTK_WIDGET(window));
  if (!native || native->view_alone() != GTK_WIDGET(view)) return;
  GtkAllocation view_box{}, whole{};
  gtk_widget_get_allocation(GTK_WIDGET(view), &view_box);
  if (native->fullscreen()) {
    whole = monitor_area_of(window);
  } else if (!native->can_go_fullscreen()) {
    gtk_widget_get_allocation(GTK_WIDGET(window), &whole);
  } else {
    return;  // on its way there
  }
  if (whole.width <= 0 || view_box.width < whole.width || view_box.height < whole.height) return;
  it->second.drawn_asked = true;
  const double zoom = std::max(0.01, webkit_web_view_get_zoom_level(view));
  GVariantDict size;
  g_variant_dict_init(&size, nullptr);
  g_variant_dict_insert(&size, "width", "d", view_box.width / zoom);
  g_variant_dict_insert(&size, "height", "d", view_box.height / zoom);
  webkit_web_view_call_async_javascript_function(
      view, kDrawnScript, -1, g_variant_dict_end(&size), kLeaveWorld, nullptr, nullptr, on_drawn,
      GUINT_TO_POINTER(it->second.serial));
}

void on_view_allocated(GtkWidget* widget, GdkRectangle*, gpointer) {
  ask_when_drawn(WEBKIT_WEB_VIEW(widget));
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
  g_signal_handler_disconnect(view, it->second.allocate_handler);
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
    ask_when_drawn(view);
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
  static unsigned serials = 0;
  auto& page = pages()[view];
  page.serial = ++serials;
  page.window = window;
  page.window_was_fullscreen = native->fullscreen();
  page.window_fullscreen_seen = page.window_was_fullscreen;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&page.window));
  page.state_handler =
      g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), view);
  page.allocate_handler =
      g_signal_connect_after(view, "size-allocate", G_CALLBACK(on_view_allocated), nullptr);
  native->show_view_alone(GTK_WIDGET(view));
  g_object_set_data(G_OBJECT(view), kUsedKey, GINT_TO_POINTER(1));
  if (!page.window_was_fullscreen) native->set_fullscreen(true);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  // Every time: the user is told whose page has the whole screen, and how to leave it: the
  // page shown, whatever load it has started meanwhile.
  show_fullscreen_notice(window, browser::fullscreen_notice_site(shown_address(view)));
  trace("a page went full screen");
  ask_when_drawn(view);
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
  // Once a page has been full screen, closing it leaves work of the engine's full-screen handling
  // queued on the main loop that still calls into the view (this engine version keeps it as the
  // closed page's client): the view's object is kept until the loop has nothing more urgent to
  // run, then let go. The page's engine state goes with it, and the helpers of its web process
  // (its sandbox, its bus proxy), which would otherwise stay until the program ends.
  if (g_object_get_data(G_OBJECT(widget), kUsedKey)) {
    g_idle_add_full(
        G_PRIORITY_LOW, [](gpointer) { return G_SOURCE_REMOVE; }, g_object_ref(widget),
        g_object_unref);
  }
}

}  // namespace

void attach_page_fullscreen(WebKitWebView* view, ShownAddress shown) {
  g_object_set_data_full(G_OBJECT(view), kShownKey, new ShownAddress(std::move(shown)),
                         [](gpointer p) { delete static_cast<ShownAddress*>(p); });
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
