// What a page may do in real windows, and only on the user's own action in it: one click opens
// one new tab and launches at most one other program, the link the user clicked wins the click
// over the page's own window, a page's print() shows the dialog only on the user's action in the
// page in front, and a dialog holds only the window it belongs to and ends with its tab or window.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "pages_fixture.h"
#include "support/user_input.h"

namespace tov::testing {
namespace {

constexpr const char* kKeysPage = R"(<!doctype html><title>keys</title>
<script>var keys = []; addEventListener('keydown', (e) => keys.push(e.key));</script><p>keys)";

class PagesUserActionsTest : public PagesFixture {
 protected:
  // The print dialogs shown over the window.
  static std::vector<GtkWindow*> print_dialogs(GtkWindow* over) {
    const GType type = g_type_from_name("GtkPrintUnixDialog");
    std::vector<GtkWindow*> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      if (type && G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) &&
          gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          gtk_window_get_transient_for(GTK_WINDOW(l->data)) == over) {
        found.push_back(GTK_WINDOW(l->data));
      }
    }
    g_list_free(windows);
    return found;
  }
  // The file choosers shown over the window (the native dialog's own when there is no portal).
  static std::vector<GtkWindow*> save_dialogs(GtkWindow* over) {
    std::vector<GtkWindow*> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          gtk_window_get_transient_for(GTK_WINDOW(l->data)) == over) {
        found.push_back(GTK_WINDOW(l->data));
      }
    }
    g_list_free(windows);
    return found;
  }
  // Every file chooser shown, over any window.
  static int save_dialogs_shown() {
    int shown = 0;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      shown += GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data));
    }
    g_list_free(windows);
    return shown;
  }
  // Asks the window's interface to save its page; the answer lands in `window.__saved`.
  void save_page(const std::string& label) {
    ASSERT_TRUE(js(label,
                   "window.__saved = 'waiting'; window.__TOVRELIN__.invoke('save_page', {})"
                   ".then((v) => window.__saved = {value: v}, "
                   "(e) => window.__saved = {error: String(e?.message ?? e)}); return 1;"));
  }
  GtkWindow* window(const std::string& label) { return app->gtk_shell()->gtk_window(label); }
  // The desktop's close of the window (its title bar's close button), as the display sends it.
  void desktop_closes(const std::string& label) {
    GdkEvent* close = gdk_event_new(GDK_DELETE);
    close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window(label)))));
    close->any.send_event = TRUE;
    gdk_event_put(close);
    gdk_event_free(close);
  }
  // The page's own print(): the engine has asked the browser by the time the script goes on.
  void page_prints(const std::string& id) {
    ASSERT_TRUE(run_js(tab_view(id), "print(); return 1;"));
  }
  std::string second_window() {
    auto other = invoke("main", "create_window");
    EXPECT_TRUE(other) << other.message();
    const std::string label = other ? other->get<std::string>() : std::string();
    wait_for_interface(label);
    return label;
  }
  Json keys_seen(const std::string& id) {
    auto keys = run_js(tab_view(id), "return keys;");
    return keys ? *keys : Json();
  }
  // A click of the user's with the button at the middle of the page, once the page has seen it.
  void user_click_seen(WebKitWebView* view, guint button) {
    ASSERT_TRUE(run_js(view,
                       "window.__released = new Promise((seen) => addEventListener('mouseup', "
                       "(e) => e.isTrusted && seen(true), {capture: true, once: true})); "
                       "return 1;"));
    user_click(view, 200, 200, button);
    auto seen = run_js(view, "return await window.__released;");
    ASSERT_TRUE(seen) << seen.message() << "; " << click_not_seen(view);
  }
  // The id of the first tab showing the address, in any window; empty when there is none.
  std::string tab_with_url(const std::string& url) {
    for (const auto& window : state().windows.with([](auto& w) { return w; })) {
      for (const auto& t : window.tabs) {
        if (t.url == url) return t.id;
      }
    }
    return {};
  }
};

// However a page asks, in one click, for thirty addresses of the desktop's programs (new
// windows, frames of its own, frames it moves), one reaches the desktop. A web frame the page
// adds last tells that the browser has decided on all the others.
TEST_F(PagesUserActionsTest, OneActionLaunchesOneOtherProgram) {
  struct Row {
    std::string name;
    std::string storm;  // the click handler's script; `i` counts 0..29
    std::string first;  // the first address of the storm
  };
  const std::vector<Row> rows = {
      {"window.open", "window.open('mailto:a' + i + '@example.com');", "mailto:a0@example.com"},
      {"new frames",
       "const f = document.createElement('iframe'); f.src = 'magnet:?xt=urn:btih:' + i;"
       "document.body.append(f);",
       "magnet:?xt=urn:btih:0"},
      {"frames moved", "frames[i].location.href = 'webcal://example.com/' + i;",
       "webcal://example.com/0"},
      {"frames moved to telephones", "frames[i].location.href = 'tel:+100' + i;", "tel:+1000"},
  };
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const Row& row = rows[n];
    const std::string done = "/page/storm-done-" + std::to_string(n);
    server.set_page("/storm/" + std::to_string(n), R"(<!doctype html><title>storm</title>
<style>html, body { height: 100%; margin: 0; } iframe { width: 4px; height: 4px; }</style>
<script>
for (let i = 0; i < 30; i++) document.write('<iframe srcdoc=""></iframe>');
addEventListener('click', () => {
  for (let i = 0; i < 30; i++) { )" + row.storm + R"( }
  // The last frame's navigation comes after every one of the storm's.
  frames[29].location.href = ')" + server.url(done) + R"(';
}, {once: true});
</script>)");
    const std::size_t before = pages->opened().size();
    const std::string id = open_tab("main", server.url("/storm/" + std::to_string(n)));
    ASSERT_TRUE(wait_for_title(id, "storm")) << row.name;
    ASSERT_TRUE(spin_until([&] { return !tab(id).loading; })) << row.name;
    user_click_seen(tab_view(id), 1);
    ASSERT_TRUE(spin_until([&] { return server.requests(done) > 0; })) << row.name;
    const auto opened = pages->opened();
    EXPECT_EQ(opened.size(), before + 1) << row.name;
    if (opened.size() > before) {
      EXPECT_EQ(opened[before], row.first) << row.name;
    }
    ASSERT_TRUE(invoke("main", "close_tab", {{"tabId", id}}));
  }
}

// A page's click listener opens its own window before the engine activates the link the user
// clicked: the user's link opens its tab, the page's window does not. So with the middle button,
// and with Enter on the link.
TEST_F(PagesUserActionsTest, TheLinkTheUserClickedWinsOverThePagesWindow) {
  listen("main", "popup-requested");
  struct Row {
    std::string name;
    guint button;  // 0: Enter on the focused link
  };
  const std::vector<Row> rows = {{"click", 1}, {"middle click", 2}, {"enter", 0}};
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const Row& row = rows[n];
    const std::string wanted = "/page/wanted-" + std::to_string(n);
    std::string page = R"(<!doctype html><title>pop-under</title>
<style>html, body { height: 100%; margin: 0; } a { position: fixed; inset: 0; }</style>
<a id="link" target="_blank" href="%WANTED%">read on</a>
<script>
for (const type of ['click', 'auxclick'])
  document.addEventListener(type, () => window.open('%AD%'), true);
</script>)";
    page.replace(page.find("%WANTED%"), 8, server.url(wanted));
    page.replace(page.find("%AD%"), 4, server.url("/page/ad"));
    server.set_page("/pop-under/" + std::to_string(n), page);
    const std::string id = open_tab("main", server.url("/pop-under/" + std::to_string(n)));
    ASSERT_TRUE(wait_for_title(id, "pop-under")) << row.name;
    ASSERT_TRUE(spin_until([&] { return !tab(id).loading; })) << row.name;
    if (row.button != 0) {
      user_click_seen(tab_view(id), row.button);
    } else {
      app->gtk_shell()->focus_view(id);
      ASSERT_TRUE(run_js(tab_view(id), "document.getElementById('link').focus(); return 1;"));
      user_key(tab_view(id), GDK_KEY_Return);
    }
    ASSERT_TRUE(spin_until([&] {
      const std::string opened = tab_with_url(server.url(wanted));
      return !opened.empty() && title_of(opened) == "wanted-" + std::to_string(n) &&
             !tab(opened).loading;
    })) << row.name;
    const Json events = heard("main", "popup-requested");
    ASSERT_EQ(events.size(), n + 1) << row.name << ": " << events.dump();
    EXPECT_EQ(events.back()["url"], server.url(wanted)) << row.name;
    EXPECT_EQ(server.requests("/page/ad"), 0) << row.name;
    EXPECT_EQ(tab_with_url(server.url("/page/ad")), "") << row.name;
    ASSERT_TRUE(invoke("main", "close_tab", {{"tabId", tab_with_url(server.url(wanted))}}));
    ASSERT_TRUE(invoke("main", "close_tab", {{"tabId", id}}));
  }
}

// One click of the user's, and the page asks for twenty new windows: one tab opens. The next
// click opens the next one.
TEST_F(PagesUserActionsTest, OneActionOfTheUserOpensOneNewTab) {
  listen("main", "popup-requested");
  const std::string id = open_tab("main", server.url("/page/opener"));
  ASSERT_TRUE(wait_for_title(id, "opener"));
  user_gesture(tab_view(id));
  ASSERT_TRUE(run_js(tab_view(id), "for (let i = 0; i < 20; i++) window.open(" +
                                       Json(server.url("/page/many")).dump() + "); return 1;"));
  // The new tab comes to the front; the user goes back to the page and clicks it again.
  ASSERT_TRUE(spin_until([&] { return !heard("main", "popup-requested").empty(); }));
  auto many_tabs = [&] {
    std::vector<browser::Tab> found;
    for (const auto& w : state().windows.with([](auto& windows) { return windows; })) {
      for (const auto& t : w.tabs) {
        if (t.url == server.url("/page/many")) found.push_back(t);
      }
    }
    return found;
  };
  ASSERT_TRUE(spin_until([&] {
    const auto found = many_tabs();
    return found.size() == 1 && !found[0].loading && title_of(found[0].id) == "many";
  })) << many_tabs().size();
  ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", id}}));
  ASSERT_TRUE(spin_until([&] { return gtk_widget_is_drawable(GTK_WIDGET(tab_view(id))); }));
  // The user clicks the page once it shows again: it has drawn a frame as a visible page.
  ASSERT_TRUE(spin_until([&] {
    auto shown = run_js(tab_view(id),
                        "return await new Promise((r) => requestAnimationFrame(() => "
                        "r(document.visibilityState === 'visible')));",
                        std::chrono::seconds(1));
    return shown && *shown == Json(true);
  }));
  user_gesture(tab_view(id));
  ASSERT_TRUE(run_js(tab_view(id),
                     "window.open(" + Json(server.url("/page/next")).dump() + "); return 1;"));
  ASSERT_TRUE(spin_until([&] {
    const Json heard_now = heard("main", "popup-requested");
    return !heard_now.empty() && heard_now.back()["url"] == server.url("/page/next");
  }));
  const Json events = heard("main", "popup-requested");
  ASSERT_EQ(events.size(), 2u) << events.dump();
  EXPECT_EQ(events[0]["url"], server.url("/page/many"));
  // The tabs the interface opened have loaded before the test ends.
  ASSERT_TRUE(spin_until([&] {
    int loaded = 0;
    for (const auto& w : state().windows.with([](auto& windows) { return windows; })) {
      for (const auto& t : w.tabs) {
        if ((t.url == server.url("/page/many") || t.url == server.url("/page/next")) &&
            !t.loading && title_of(t.id) != "") {
          ++loaded;
        }
      }
    }
    return loaded == 2;
  }));
}

// A page's print() shows the dialog only on the user's own action in the page in front: never
// on its own, once for each action, not again once the user put the dialog away, and never from
// a tab in the background.
TEST_F(PagesUserActionsTest, APagesPrintNeedsTheUsersAction) {
  const std::string id = open_tab("main", server.url("/page/printing"));
  ASSERT_TRUE(wait_for_title(id, "printing"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  page_prints(id);
  EXPECT_TRUE(print_dialogs(window("main")).empty());

  user_gesture(tab_view(id));
  page_prints(id);
  ASSERT_EQ(print_dialogs(window("main")).size(), 1u);
  gtk_dialog_response(GTK_DIALOG(print_dialogs(window("main")).front()), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return print_dialogs(window("main")).empty(); }));
  // The page asks again at once: the user said no.
  page_prints(id);
  page_prints(id);
  EXPECT_TRUE(print_dialogs(window("main")).empty());

  // The user acts in the page, then another tab comes to the front.
  user_gesture(tab_view(id));
  const std::string front = open_tab("main", server.url("/page/front"));
  ASSERT_TRUE(wait_for_title(front, "front"));
  ASSERT_TRUE(spin_until([&] { return !gtk_widget_is_drawable(GTK_WIDGET(tab_view(id))); }));
  page_prints(id);
  EXPECT_TRUE(print_dialogs(window("main")).empty());

  // The interface's own print is the user's: it needs nothing of the page.
  ASSERT_TRUE(invoke("main", "print_tab", {{"tabId", front}}));
  ASSERT_TRUE(spin_until([&] { return print_dialogs(window("main")).size() == 1; }));
  gtk_dialog_response(GTK_DIALOG(print_dialogs(window("main")).front()), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return print_dialogs(window("main")).empty(); }));
}

// With a print dialog up over one window, another window takes the user's keys; the desktop's
// close of the window the dialog holds ends the dialog as cancelled and closes the window.
TEST_F(PagesUserActionsTest, ADialogHoldsOnlyItsOwnWindow) {
  server.set_page("/keys/main", kKeysPage);
  const std::string here = open_tab("main", server.url("/keys/main"));
  ASSERT_TRUE(wait_for_title(here, "keys"));
  const std::string second = second_window();
  const std::string there = open_tab(second, server.url("/page/there"));
  ASSERT_TRUE(wait_for_title(there, "there"));
  ASSERT_TRUE(invoke(second, "print_tab", {{"tabId", there}}));
  ASSERT_TRUE(spin_until([&] { return print_dialogs(window(second)).size() == 1; }));

  ASSERT_TRUE(spin_until([&] { return !tab(here).loading; }));
  app->gtk_shell()->focus_view(here);
  user_key_in_window(window("main"), GDK_KEY_a);
  EXPECT_TRUE(spin_until([&] { return keys_seen(here) == Json({"a"}); })) << keys_seen(here);

  desktop_closes(second);
  EXPECT_TRUE(spin_until([&] { return !app->gtk_shell()->has_window(second); }));
  GList* left = gtk_window_list_toplevels();
  int dialogs = 0;
  for (GList* l = left; l; l = l->next) {
    const GType type = g_type_from_name("GtkPrintUnixDialog");
    if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      ++dialogs;
    }
  }
  g_list_free(left);
  EXPECT_EQ(dialogs, 0);
}

// A tab that closes while its print dialog is up takes the dialog with it, as cancelled.
TEST_F(PagesUserActionsTest, ClosingTheTabEndsItsPrintDialog) {
  open_tab("main", server.url("/page/stays"));
  const std::string id = open_tab("main", server.url("/page/goes"));
  ASSERT_TRUE(wait_for_title(id, "goes"));
  ASSERT_TRUE(invoke("main", "print_tab", {{"tabId", id}}));
  ASSERT_TRUE(spin_until([&] { return print_dialogs(window("main")).size() == 1; }));
  ASSERT_TRUE(invoke("main", "close_tab", {{"tabId", id}}));
  EXPECT_TRUE(spin_until([&] { return print_dialogs(window("main")).empty(); }));
}

// So does a tab whose "Save page" dialog is up: the save answers that nothing was saved. The
// desktop's close of a window with its dialog up takes the dialog with it too.
TEST_F(PagesUserActionsTest, ClosingTheTabEndsItsSaveDialog) {
  open_tab("main", server.url("/page/stays"));
  const std::string id = open_tab("main", server.url("/page/goes"));
  ASSERT_TRUE(wait_for_title(id, "goes"));
  save_page("main");
  ASSERT_TRUE(spin_until([&] { return save_dialogs(window("main")).size() == 1; }));
  ASSERT_TRUE(invoke("main", "close_tab", {{"tabId", id}}));
  EXPECT_TRUE(spin_until([&] { return save_dialogs(window("main")).empty(); }));
  Json saved;
  EXPECT_TRUE(spin_until([&] {
    auto now = js("main", "return window.__saved;");
    saved = now ? *now : Json();
    return saved != Json("waiting");
  }));
  EXPECT_EQ(saved, Json({{"value", nullptr}}));

  const std::string second = second_window();
  const std::string there = open_tab(second, server.url("/page/there"));
  ASSERT_TRUE(wait_for_title(there, "there"));
  save_page(second);
  ASSERT_TRUE(spin_until([&] { return save_dialogs(window(second)).size() == 1; }));
  desktop_closes(second);
  ASSERT_TRUE(spin_until([&] { return !app->gtk_shell()->has_window(second); }));
  EXPECT_TRUE(spin_until([&] { return save_dialogs_shown() == 0; }));
}

}  // namespace
}  // namespace tov::testing
