// A page's full screen in a real window: the page that asked on the user's click lies alone over
// the whole window, under the browser's notice of whose page it is (the page shown, whatever load
// it has started), for a few seconds from when the page is drawn there; each way it ends (Escape,
// which ends a pointer lock too, another tab shown, a navigation, a crash, its tab closed with
// Ctrl+W, before or after it left full screen, its tab moved to another window, its view replaced
// by an internal page) gives the window back, and the browser lives on with its other tabs
// working, no process of the closed page left behind. So does the browser when the page's window
// closes; a private window's web data ends with it.

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pages_fixture.h"
#include "platform/shell/fullscreen_notice.h"
#include "platform/shell/page_fullscreen.h"
#include "platform/windows/native_window.h"
#include "support/user_input.h"

// Last: the X headers' macros would clash with names the other headers use.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef Status
#undef Bool
#undef True
#undef False
#undef None

namespace tov::testing {
namespace {

constexpr const char* kPlayerPage = R"(<!doctype html><title>player</title>
<style>html, body { height: 100%; margin: 0; }</style>
<script>
addEventListener('click', () => {
  if (!document.fullscreenElement) document.documentElement.requestFullscreen();
});
</script><p>player)";

enum class Ending {
  Escape,
  EscapeWhileLoading,
  OtherTabShown,
  Navigated,
  Crashed,
  CtrlW,
  EscapeThenCtrlW,
  MovedToNewWindow,
  MovedToOtherWindow,
  ReplacedByInternalPage
};

struct EndingCase {
  const char* name;
  Ending ending;
};

void PrintTo(const EndingCase& c, std::ostream* out) {
  *out << c.name;
}

class PagesFullscreenWindowTest : public PagesFixture {
 protected:
  GtkWidget* window_widget(const std::string& label = "main") {
    return GTK_WIDGET(app->gtk_shell()->gtk_window(label));
  }
  platform::NativeWindow* native(const std::string& label = "main") {
    return platform::NativeWindow::of(window_widget(label));
  }
  // Whether the view lies over the whole window.
  bool covers_window(WebKitWebView* view, const std::string& label = "main") {
    return gtk_widget_get_allocated_width(GTK_WIDGET(view)) ==
               gtk_widget_get_allocated_width(window_widget(label)) &&
           gtk_widget_get_allocated_height(GTK_WIDGET(view)) ==
               gtk_widget_get_allocated_height(window_widget(label));
  }
  // Whether the page sees itself full screen; none while it does not answer.
  std::optional<bool> page_fullscreen(const std::string& id) {
    auto full = run_js(tab_view(id), "return document.fullscreenElement !== null;",
                       std::chrono::seconds(2));
    if (!full || !full->is_boolean()) return std::nullopt;
    return full->get<bool>();
  }
  // Opens the player in the window and clicks it into full screen; `still_loading` holds a picture
  // of the page back, so that the page is still loading then.
  std::string player_full(const std::string& label = "main", bool still_loading = false) {
    server.set_page(
        "/player", std::string(kPlayerPage) + (still_loading ? "<img src=\"/held/picture\">" : ""));
    const std::string id = open_tab(label, server.url("/player"));
    EXPECT_TRUE(wait_for_title(id, "player"));
    user_gesture(tab_view(id));
    EXPECT_TRUE(spin_until([&] { return page_fullscreen(id) == true; }))
        << "the page never went full";
    EXPECT_TRUE(spin_until([&] { return covers_window(tab_view(id), label); }))
        << "the page is not alone over the window";
    EXPECT_EQ(native(label)->view_alone(), GTK_WIDGET(tab_view(id)));
    return id;
  }
  bool tab_open(const std::string& id) {
    for (const auto& window : state().windows.with([](auto& w) { return w; })) {
      for (const auto& t : window.tabs) {
        if (t.id == id) return true;
      }
    }
    return false;
  }
};

class PagesFullscreenTest : public PagesFullscreenWindowTest,
                            public ::testing::WithParamInterface<EndingCase> {};

TEST_P(PagesFullscreenTest, EndsAndGivesTheWindowBack) {
  const std::string other = open_tab("main", server.url("/page/other"));
  ASSERT_TRUE(wait_for_title(other, "other"));
  std::string second;
  if (GetParam().ending == Ending::MovedToOtherWindow) {
    auto created = invoke("main", "create_window");
    ASSERT_TRUE(created) << created.message();
    second = created->get<std::string>();
    wait_for_interface(second);
  }
  const std::size_t processes = own_web_processes().size();
  const std::string id = player_full("main", GetParam().ending == Ending::EscapeWhileLoading);
  ASSERT_FALSE(HasFailure());
  WebKitWebView* view = tab_view(id);
  switch (GetParam().ending) {
    case Ending::Escape:
      user_key(view, GDK_KEY_Escape);
      break;
    case Ending::EscapeWhileLoading:
      ASSERT_TRUE(webkit_web_view_is_loading(view));
      user_key(view, GDK_KEY_Escape);
      break;
    case Ending::OtherTabShown:
      ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", other}}));
      break;
    case Ending::Navigated:
      ASSERT_TRUE(
          invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/page/next")}}));
      ASSERT_TRUE(wait_for_title(id, "next"));
      break;
    case Ending::Crashed:
      webkit_web_view_terminate_web_process(view);
      break;
    case Ending::CtrlW:
      user_key(view, GDK_KEY_w, GDK_CONTROL_MASK);
      break;
    case Ending::EscapeThenCtrlW:
      user_key(view, GDK_KEY_Escape);
      ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == false; }));
      user_key(view, GDK_KEY_w, GDK_CONTROL_MASK);
      break;
    case Ending::MovedToNewWindow: {
      auto moved = invoke("main", "move_tab_to_new_window", {{"tabId", id}});
      ASSERT_TRUE(moved) << moved.message();
      second = moved->get<std::string>();
      break;
    }
    case Ending::MovedToOtherWindow:
      ASSERT_TRUE(
          invoke("main", "move_tab_to_window", {{"tabId", id}, {"window", second}, {"index", 0}}));
      break;
    case Ending::ReplacedByInternalPage:
      ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", "tovrelin//history"}}));
      break;
  }
  // The window shows all its views again.
  ASSERT_TRUE(spin_until([&] { return native() && native()->view_alone() == nullptr; }));
  // Nothing of the page's full screen is left in the window: no notice over it either.
  EXPECT_EQ(platform::fullscreen_notice_of(GTK_WINDOW(window_widget())), nullptr);
  const Ending ending = GetParam().ending;
  const bool closed = ending == Ending::CtrlW || ending == Ending::EscapeThenCtrlW;
  if (ending == Ending::MovedToNewWindow) {
    // Gone from the window; the new window opens it once its interface says it is ready (the
    // move into a window that is up is the next row).
    ASSERT_TRUE(spin_until([&] { return !tab_open(id) && !tab_view(id); }));
    EXPECT_TRUE(app->gtk_shell()->has_window(second));
  } else if (ending == Ending::MovedToOtherWindow) {
    // In another window now, as a tab of its own there, its page loaded again and not full
    // screen.
    std::string there, moved_id;
    ASSERT_TRUE(spin_until([&] {
      for (const auto& window : state().windows.with([](auto& w) { return w; })) {
        if (window.label == "main") continue;
        for (const auto& t : window.tabs) {
          if (t.url.find("/player") == std::string::npos || !tab_view(t.id)) continue;
          there = window.label;
          moved_id = t.id;
          return true;
        }
      }
      return false;
    })) << state().windows.with([](auto& windows) {
      std::string said;
      for (const auto& window : windows) {
        said += window.label + ":";
        for (const auto& t : window.tabs) said += " " + t.id + " " + t.url;
        said += "; ";
      }
      return said;
    });
    ASSERT_TRUE(spin_until([&] { return page_fullscreen(moved_id) == false; }));
    EXPECT_EQ(native(there)->view_alone(), nullptr);
    EXPECT_FALSE(platform::page_is_fullscreen(tab_view(moved_id)));
  } else if (ending == Ending::ReplacedByInternalPage) {
    ASSERT_TRUE(spin_until([&] { return tab_open(id) && !tab_view(id); }));
  } else if (closed) {
    ASSERT_TRUE(spin_until([&] { return !tab_open(id); }));
    // The closed page's web process goes with it.
    EXPECT_TRUE(spin_until([&] { return own_web_processes().size() <= processes; }))
        << own_web_processes().size() << " web processes, " << processes << " before";
  } else {
    // In its tab again, shown, and out of full screen as the page sees it.
    ASSERT_TRUE(invoke("main", "activate_tab", {{"tabId", id}}));
    ASSERT_TRUE(spin_until([&] {
      return tab_view(id) && gtk_widget_get_visible(GTK_WIDGET(tab_view(id))) &&
             !covers_window(tab_view(id));
    }));
    // A page whose process the engine ended has nothing left to ask.
    if (GetParam().ending != Ending::Crashed) {
      ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == false; }));
    }
  }
  // The browser lives: a new tab loads, the other tab answers.
  const std::string after = open_tab("main", server.url("/page/after"));
  ASSERT_TRUE(wait_for_title(after, "after"));
  auto answer = run_js(tab_view(other), "return document.title;");
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_EQ(*answer, "other");
}

// The window of a page in full screen closes: the browser and its other window live on.
TEST_F(PagesFullscreenWindowTest, EndsWithItsWindow) {
  const std::string other = open_tab("main", server.url("/page/other"));
  ASSERT_TRUE(wait_for_title(other, "other"));
  auto second = invoke("main", "create_window");
  ASSERT_TRUE(second) << second.message();
  const std::string label = second->get<std::string>();
  wait_for_interface(label);
  player_full(label);
  ASSERT_FALSE(HasFailure());
  app->gtk_shell()->close_window_as_user(label);
  ASSERT_TRUE(spin_until([&] { return !app->gtk_shell()->has_window(label); }));
  const std::string after = open_tab("main", server.url("/page/after"));
  ASSERT_TRUE(wait_for_title(after, "after"));
  auto answer = run_js(tab_view(other), "return document.title;");
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_EQ(*answer, "other");
}

// The text of the notice's label of that name, or none.
std::optional<std::string> notice_line(GtkWindow* notice, const char* name) {
  std::optional<std::string> found;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_LABEL(widget) && g_strcmp0(gtk_widget_get_name(widget), name) == 0)
      found = gtk_label_get_text(GTK_LABEL(widget));
    if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* c = children; c; c = c->next) walk(GTK_WIDGET(c->data));
      g_list_free(children);
    }
  };
  walk(GTK_WIDGET(notice));
  return found;
}

// Where the X server stacks the window among the screen's top-level windows (higher is above),
// or -1.
int stacking_place(Display* display, Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return -1;
  int place = -1;
  for (unsigned int i = 0; i < count; ++i)
    if (children[i] == window) place = static_cast<int>(i);
  if (children) XFree(children);
  return place;
}

// Each time a page goes full screen, the browser's notice names its site and says how to leave,
// at the top middle of the screen, above the page's window where the page cannot draw; it takes
// no focus and no pointer (its input shape is empty), and goes by itself after a while.
TEST_F(PagesFullscreenWindowTest, TheBrowsersNoticeNamesTheSiteOnEveryEntry) {
  const std::string id = player_full();
  ASSERT_FALSE(HasFailure());
  GtkWindow* window = GTK_WINDOW(window_widget());
  WebKitWebView* view = tab_view(id);
  // The site as the address field names it: the test server's host and port.
  const std::string site = server.url("").substr(std::string("http://").size());
  for (int entry = 1; entry <= 2; ++entry) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    GtkWindow* notice = platform::fullscreen_notice_of(window);
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(notice)); }));
    EXPECT_EQ(notice_line(notice, "site"), site);
    EXPECT_EQ(notice_line(notice, "hint"), "Press Esc to leave full screen");
    EXPECT_EQ(gtk_window_get_window_type(notice), GTK_WINDOW_POPUP);
    EXPECT_FALSE(gtk_window_get_accept_focus(notice));
    EXPECT_EQ(gtk_window_get_focus(window), GTK_WIDGET(view)) << "the page lost the keyboard";

    Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(GTK_WIDGET(notice)));
    const Window xnotice = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(notice)));
    const Window xwindow = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, xnotice, &attributes));
    EXPECT_TRUE(attributes.override_redirect) << "a window manager could put it under the page";
    EXPECT_GT(stacking_place(display, xnotice), stacking_place(display, xwindow));
    int rectangles = -1, ordering = 0;
    XRectangle* shape = XShapeGetRectangles(display, xnotice, ShapeInput, &rectangles, &ordering);
    if (shape) XFree(shape);
    EXPECT_EQ(rectangles, 0) << "the notice takes pointer input";
    // Over the top middle of the screen.
    GdkRectangle monitor{};
    gdk_monitor_get_geometry(
        gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window)),
                                          gtk_widget_get_window(GTK_WIDGET(window))),
        &monitor);
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(notice, &x, &y);
    gtk_window_get_size(notice, &width, &height);
    EXPECT_LE(std::abs(x + width / 2 - (monitor.x + monitor.width / 2)), 1);
    EXPECT_LT(y - monitor.y, monitor.height / 8);

    if (entry == 1) {
      // It goes with the page's full screen, and shows again at the next.
      user_key_in_window(window, GDK_KEY_Escape);
      ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == false; }));
      EXPECT_EQ(platform::fullscreen_notice_of(window), nullptr);
      user_gesture(view);
      ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == true; }));
    }
  }
  // It goes by itself, the page still full screen.
  EXPECT_TRUE(spin_until([&] { return platform::fullscreen_notice_of(window) == nullptr; }));
  EXPECT_EQ(page_fullscreen(id), true);
  EXPECT_EQ(native()->view_alone(), GTK_WIDGET(view));
}

// The Escape that leaves full screen is the browser's: the page sees neither its press nor its
// release, which comes once the page is back in its tab; the next key is the page's again.
TEST_F(PagesFullscreenWindowTest, ThePageDoesNotSeeTheEscapeThatLeavesFullScreen) {
  const std::string id = player_full();
  ASSERT_FALSE(HasFailure());
  WebKitWebView* view = tab_view(id);
  ASSERT_TRUE(run_js(view, R"(
    window.__keys = [];
    for (const kind of ['keydown', 'keyup'])
      addEventListener(kind, (e) => window.__keys.push(kind + ' ' + e.key), true);
    return 1;)"));
  GtkWindow* window = GTK_WINDOW(window_widget());
  user_key_in_window(window, GDK_KEY_Escape);
  ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == false; }));
  user_key_in_window(window, GDK_KEY_a);
  auto keys = [&] {
    auto seen = run_js(view, "return window.__keys;");
    return seen ? *seen : Json::array();
  };
  ASSERT_TRUE(spin_until([&] { return keys().size() >= 2; })) << keys();
  EXPECT_EQ(keys(), (Json{"keydown a", "keyup a"}));
}

// What the page's tab is about to show next is not the page on the screen: the notice names the
// site of the page shown, not that of a load still coming (an address the user opened in the
// tab), nor the site a load the page started was sent on to, whatever the engine's own address
// says meanwhile.
enum class Coming { PendingLoad, Redirect };
struct ComingCase {
  const char* name;
  Coming coming;
};
void PrintTo(const ComingCase& c, std::ostream* out) {
  *out << c.name;
}
class PagesFullscreenNoticeSiteTest : public PagesFullscreenWindowTest,
                                      public ::testing::WithParamInterface<ComingCase> {};

TEST_P(PagesFullscreenNoticeSiteTest, NamesThePageOnTheScreenNotTheLoadComing) {
  // Another site, whose pages never answer.
  PagesServer elsewhere;
  server.set_page("/player", kPlayerPage);
  const std::string id = open_tab("main", server.url("/player"));
  ASSERT_TRUE(wait_for_title(id, "player"));
  WebKitWebView* view = tab_view(id);
  const std::string coming = elsewhere.url("/held/never");
  if (GetParam().coming == Coming::Redirect) {
    server.set_redirect("/onward", coming);
    ASSERT_TRUE(run_js(view, "location.href = '/onward'; return 1;"));
  } else {
    ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", coming}}));
  }
  // The engine names the load coming already (where it was sent on to); the player is shown.
  ASSERT_TRUE(spin_until([&] {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && uri == coming && elsewhere.requests("/held/never") > 0;
  }));
  ASSERT_EQ(tab_view(id), view);
  user_gesture(view);
  ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == true; }));
  GtkWindow* notice = platform::fullscreen_notice_of(GTK_WINDOW(window_widget()));
  ASSERT_NE(notice, nullptr);
  const std::string shown = server.url("").substr(std::string("http://").size());
  EXPECT_EQ(notice_line(notice, "site"), shown);
  EXPECT_EQ(gtk_window_get_title(notice), shown + ": Press Esc to leave full screen");
  // The load coming is stopped before the other site goes: it fails quietly then, not as the
  // browser ends.
  webkit_web_view_stop_loading(view);
  EXPECT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view); }));
}

INSTANTIATE_TEST_SUITE_P(Loads, PagesFullscreenNoticeSiteTest,
                         ::testing::Values(ComingCase{"PendingLoad", Coming::PendingLoad},
                                           ComingCase{"Redirect", Coming::Redirect}),
                         [](const ::testing::TestParamInfo<ComingCase>& info) {
                           return std::string(info.param.name);
                         });

// The notice's few seconds run from when the page is drawn over the whole screen, not from its
// request: a page that is slow to draw (its script busy, the machine busy) still has the notice
// over it once it shows. Here the page's script waits on its server as it goes full screen.
TEST_F(PagesFullscreenWindowTest, TheNoticesTimeRunsFromWhenThePageIsDrawnFullScreen) {
  server.set_page("/busy", R"(<!doctype html><title>busy</title>
<style>html, body { height: 100%; margin: 0; }</style>
<script>
addEventListener('click', () => document.documentElement.requestFullscreen());
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement) return;
  const wait = new XMLHttpRequest();
  wait.open('GET', '/held/busy', false);
  wait.send();
});
</script><p>busy)");
  const std::string id = open_tab("main", server.url("/busy"));
  ASSERT_TRUE(wait_for_title(id, "busy"));
  WebKitWebView* view = tab_view(id);
  GtkWindow* window = GTK_WINDOW(window_widget());
  user_gesture(view);
  // The page lies alone over the window, and its script is busy before it could draw there.
  ASSERT_TRUE(spin_until([&] {
    return native()->view_alone() == GTK_WIDGET(view) && covers_window(view) &&
           server.requests("/held/busy") > 0;
  }));
  ASSERT_NE(platform::fullscreen_notice_of(window), nullptr);
  EXPECT_FALSE(platform::fullscreen_notice_counting(window))
      << "the notice's time runs before the page is drawn full screen";
  server.release_held();
  ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == true; }));
  EXPECT_TRUE(spin_until([&] { return platform::fullscreen_notice_counting(window); }));
  EXPECT_TRUE(spin_until([&] { return platform::fullscreen_notice_of(window) == nullptr; }));
  EXPECT_EQ(page_fullscreen(id), true);
}

// One Escape ends a page's full screen and its lock of the pointer together: the pointer is the
// user's again, for the window the browser gives back.
TEST_F(PagesFullscreenWindowTest, OneEscapeEndsThePointerLockWithTheFullScreen) {
  server.set_page("/game", R"(<!doctype html><title>game</title>
<style>html, body { height: 100%; margin: 0; }</style>
<script>
addEventListener('click', () => {
  if (document.fullscreenElement) return;
  document.documentElement.requestFullscreen();
  document.documentElement.requestPointerLock();
});
</script><p>game)");
  const std::string id = open_tab("main", server.url("/game"));
  ASSERT_TRUE(wait_for_title(id, "game"));
  WebKitWebView* view = tab_view(id);
  auto locked = [&]() -> std::optional<bool> {
    auto answer = run_js(view, "return document.pointerLockElement !== null;");
    if (!answer || !answer->is_boolean()) return std::nullopt;
    return answer->get<bool>();
  };
  user_gesture(view);
  ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == true && locked() == true; }))
      << "the page did not take the whole screen and the pointer";
  user_key_in_window(GTK_WINDOW(window_widget()), GDK_KEY_Escape);
  ASSERT_TRUE(spin_until([&] { return page_fullscreen(id) == false; }));
  EXPECT_TRUE(spin_until([&] { return locked() == false; })) << "the pointer is still locked";
}

// A page that was full screen ends with its tab, the engine's helpers of its web process (the
// sandbox and the bus proxy) with it, as those of a page that never was.
TEST_F(PagesFullscreenWindowTest, AClosedFullScreenTabLeavesNoProcessBehind) {
  const std::string other = open_tab("main", server.url("/page/other"));
  ASSERT_TRUE(wait_for_title(other, "other"));
  const std::size_t processes = own_web_processes().size();
  const std::size_t helpers = own_sandbox_helpers().size();
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("tab " + std::to_string(round));
    const std::string id = player_full();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(invoke("main", "close_tab", {{"tabId", id}}));
    ASSERT_TRUE(spin_until([&] { return !tab_open(id) && !tab_view(id); }));
  }
  EXPECT_TRUE(spin_until([&] { return own_web_processes().size() <= processes; }))
      << own_web_processes().size() << " web processes, " << processes << " before";
  EXPECT_TRUE(spin_until([&] { return own_sandbox_helpers().size() <= helpers; }))
      << own_sandbox_helpers().size() << " sandbox helpers, " << helpers << " before";
  // The browser lives on.
  auto answer = run_js(tab_view(other), "return document.title;");
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_EQ(*answer, "other");
}

// Everything the engine keeps of a private window (cookies, storage) ends when the window
// closes, also when its page was full screen (whose view the engine still calls on as it goes).
TEST_F(PagesFullscreenWindowTest, APrivateWindowsWebDataEndsWithItAfterAFullScreen) {
  auto created = invoke("main", "create_private_window");
  ASSERT_TRUE(created) << created.message();
  const std::string label = created->get<std::string>();
  wait_for_interface(label);
  const std::string id = player_full(label);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(run_js(tab_view(id), R"(
    document.cookie = 'secret=1; max-age=3600';
    localStorage.setItem('secret', '1');
    return 1;)"));
  WebKitWebContext* context =
      WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_view_get_context(tab_view(id))));
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  ASSERT_TRUE(webkit_website_data_manager_is_ephemeral(manager));
  // How many sites the engine keeps data of.
  auto kept = [&]() -> std::optional<int> {
    struct Fetch {
      bool done = false;
      int sites = -1;
    } fetch;
    webkit_website_data_manager_fetch(
        manager, WEBKIT_WEBSITE_DATA_ALL, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* f = static_cast<Fetch*>(data);
          GList* list = webkit_website_data_manager_fetch_finish(
              WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
          f->sites = static_cast<int>(g_list_length(list));
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
          f->done = true;
        },
        &fetch);
    if (!spin_until([&] { return fetch.done; })) return std::nullopt;
    return fetch.sites;
  };
  ASSERT_TRUE(spin_until([&] { return kept().value_or(0) > 0; }));
  app->gtk_shell()->close_window_as_user(label);
  ASSERT_TRUE(spin_until([&] { return !app->gtk_shell()->has_window(label); }));
  EXPECT_TRUE(spin_until([&] { return kept() == 0; })) << kept().value_or(-1) << " sites kept";
  g_object_unref(context);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PagesFullscreenTest,
    ::testing::Values(EndingCase{"Escape", Ending::Escape},
                      EndingCase{"EscapeWhileLoading", Ending::EscapeWhileLoading},
                      EndingCase{"OtherTabShown", Ending::OtherTabShown},
                      EndingCase{"Navigated", Ending::Navigated},
                      EndingCase{"Crashed", Ending::Crashed}, EndingCase{"CtrlW", Ending::CtrlW},
                      EndingCase{"EscapeThenCtrlW", Ending::EscapeThenCtrlW},
                      EndingCase{"MovedToNewWindow", Ending::MovedToNewWindow},
                      EndingCase{"MovedToOtherWindow", Ending::MovedToOtherWindow},
                      EndingCase{"ReplacedByInternalPage", Ending::ReplacedByInternalPage}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tov::testing
