#pragma once

// A running browser whose keys come as the display sends them to its windows: pages that note
// what they are given, and the chrome's fields as the user types into them.

#include <atomic>
#include <string>
#include <thread>

#include "pages_fixture.h"
#include "support/user_input.h"
#include "support/window_key_event.h"

namespace tov::testing {

constexpr const char* kTypingPage = R"(<!doctype html><title>typing</title>
<body style="margin:0"><input id=box autofocus>
<script>
window.seen = [];
window.ups = [];
for (const kind of ['keydown', 'keypress', 'input'])
  window.addEventListener(kind, (e) => seen.push(kind + ' ' + (e.key ?? e.data)), true);
for (const kind of ['keydown', 'keyup'])
  window.addEventListener(kind, (e) => ups.push(kind + ' ' + e.key), true);
</script>)";

// A press or release of the first pointer button at a point of the view, as the display sends it.
inline void button_event(WebKitWebView* view, GdkEventType type, double x, double y) {
  GtkWidget* widget = GTK_WIDGET(view);
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->button.x = x;
  event->button.y = y;
  event->button.button = 1;
  event->button.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

// A long page without a field that notes every key it is given; Page Down moves it.
constexpr const char* kComingPage = R"(<!doctype html><title>coming</title>
<body style="margin:0;height:6000px"><p>coming</p>
<script>
window.seen = [];
window.ups = [];
addEventListener('keydown', (e) => seen.push(e.key), true);
addEventListener('keyup', (e) => ups.push('keyup ' + e.key), true);
</script>)";

class ChromeKeysTest : public PagesFixture {
 protected:
  // A page whose field has the keyboard, in a tab of "main".
  std::string typing_tab(const std::string& window = "main",
                         const std::string& path = "/keys/typing",
                         const std::string& html = kTypingPage) {
    server.set_page(path, html);
    const std::string id = open_tab(window, server.url(path));
    EXPECT_TRUE(wait_for_title(id, "typing"));
    EXPECT_TRUE(spin_until([&] { return !tab(id).loading; }));
    app->gtk_shell()->focus_view(id);
    EXPECT_TRUE(run_js(tab_view(id), "box.focus(); return 1;"));
    return id;
  }
  // A second window, its interface ready: its label.
  std::string second_window() {
    auto other = invoke("main", "create_window");
    EXPECT_TRUE(other) << other.message();
    const std::string second = other ? other->get<std::string>() : std::string();
    wait_for_interface(second);
    return second;
  }
  // The window Ctrl+N in "main" opened, its interface ready and its first tab, a New Tab page,
  // in it as the start-up gives a new window (this browser has no set-up to finish): its label,
  // or "" when it did not come.
  std::string window_from_shortcut() {
    std::string opened;
    const bool came = spin_until([&] {
      for (const auto& label : shell->window_labels()) {
        if (label != "main") opened = label;
      }
      return !opened.empty();
    });
    if (!came) return "";
    wait_for_interface(opened);
    if (!spin_until([&] { return invoke(opened, "create_tab", {}).ok(); })) return "";
    return opened;
  }
  // The text of the window's chrome field `css` while it has the caret.
  std::string focused_text(const std::string& window, const std::string& css) {
    auto text = js(window, "const e = document.querySelector(" + Json(css).dump() +
                               "); return e && document.activeElement === e ? e.value : null;");
    return text && text->is_string() ? text->get<std::string>() : "<not focused>";
  }
  bool field_holds(const std::string& window, const std::string& css, const std::string& text) {
    return spin_until([&] { return focused_text(window, css) == text; });
  }
  bool page_box_holds(const std::string& id, const std::string& text) {
    return spin_until([&] {
      auto value = run_js(tab_view(id), "return box.value;");
      return value && *value == Json(text);
    });
  }
  Json page_seen(const std::string& id) {
    auto seen = run_js(tab_view(id), "return seen;");
    return seen ? *seen : Json();
  }
  // Runs the main loop until the work posted to it from other threads so far has run.
  void run_posted() {
    std::atomic<bool> ran{false};
    std::thread([&] { app->post_main([&] { ran = true; }); }).join();
    ASSERT_TRUE(spin_until([&] { return ran.load(); }));
  }
  // Keys as the display sends them to the window, one right after the other.
  void type(const std::string& window, const char* text, guint modifiers = 0) {
    GtkWindow* top = app->gtk_shell()->gtk_window(window);
    for (const char* c = text; *c; ++c) {
      user_key_in_window(top, gdk_unicode_to_keyval(static_cast<guint>(*c)), modifiers);
    }
  }
};

}  // namespace tov::testing
