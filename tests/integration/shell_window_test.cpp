// Windows, content views, the window-state keeper and the run loop's exit.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "core/shell.h"
#include "gui_test.h"
#include "platform/shell/gtk_shell.h"
#include "platform/windows/window_state.h"

namespace tov::testing {
namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WindowGuiTest : public ShellFixture {
 protected:
  GtkWindow* gtk(const std::string& label) { return app->gtk_shell()->gtk_window(label); }
  std::pair<int, int> position(const std::string& label) {
    int x = 0, y = 0;
    gtk_window_get_position(gtk(label), &x, &y);
    return {x, y};
  }
  std::pair<int, int> size(const std::string& label) {
    int w = 0, h = 0;
    gtk_window_get_size(gtk(label), &w, &h);
    return {w, h};
  }
  // Starts a shell that keeps the windows' state in `state_file` and runs on once its last window
  // has closed, and shows "main": the window once it is mapped, or null.
  GtkWindow* show_main_keeping_state(const std::string& state_file) {
    platform::ShellOptions options;
    options.window_state_file = state_file;
    options.last_window_closed = platform::LastWindowClosed::KeepRunning;
    start(platform::generate_context(), options);
    open_window("main");
    shell->show_window("main");
    GtkWindow* w = gtk("main");
    return spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w)); }) ? w : nullptr;
  }
};

TEST_F(WindowGuiTest, AWindowStartsHiddenUndecoratedWithItsIconAndNeverShrinksBelowTheTemplate) {
  start(platform::generate_context());
  open_window("main");
  EXPECT_FALSE(shell->is_visible("main"));
  GtkWindow* w = gtk("main");
  EXPECT_FALSE(gtk_window_get_decorated(w));
  EXPECT_STREQ(gtk_window_get_title(w), "Tovrelin");
  GdkPixbuf* icon = gtk_window_get_icon(w);
  ASSERT_NE(icon, nullptr);
  // The product mark at its largest size; the window manager scales it down.
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 256);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 256);
  EXPECT_EQ(size("main"), std::make_pair(1100, 720));
  EXPECT_EQ(shell->inner_size("main")->width, 1100);

  shell->show_window("main");
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w)); }));
  gtk_window_resize(w, 500, 300);
  spin_for(std::chrono::milliseconds(300));
  auto [width, height] = size("main");
  EXPECT_GE(width, 1100);
  EXPECT_GE(height, 720);
  gtk_window_resize(w, 1300, 900);
  EXPECT_TRUE(spin_until([&] { return size("main") == std::make_pair(1300, 900); }));
}

TEST_F(WindowGuiTest, AWindowAppearsOnlyOnceItsInterfaceCanDrawItself) {
  // The word is what is checked, not the time: a loaded machine can take longer than a user's
  // wait to load the interface, and the window would then be shown by the time limit.
  g_setenv("TOVRELIN_WINDOW_DRAW_WAIT_MS", "60000", TRUE);
  struct Restore {
    ~Restore() { g_unsetenv("TOVRELIN_WINDOW_DRAW_WAIT_MS"); }
  } restore;
  start(platform::generate_context());
  WindowSpec spec;
  spec.label = "main";
  ASSERT_TRUE(shell->create_window(spec));
  shell->show_window_when_drawn("main");
  shell->focus_window("main");
  EXPECT_FALSE(shell->is_visible("main"));
  ASSERT_TRUE(spin_until([&] { return shell->is_visible("main"); }));
  // By then the interface had loaded, laid out at the window's size while it was hidden.
  auto r = js("main",
              "return [document.readyState, innerWidth, typeof window.__TOVRELIN__, "
              "document.getElementById('root').childElementCount > 0];");
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(*r, (Json{"complete", 1100, "object", true}));
  // The focus asked for meanwhile is given as it appears.
  EXPECT_TRUE(spin_until([&] { return shell->is_focused("main"); }));
}

TEST_F(WindowGuiTest, AWindowWhoseInterfaceNeverLoadsIsShownAfterTheTimeLimit) {
  start(platform::generate_context());
  WindowSpec spec;
  spec.label = "main";
  ASSERT_TRUE(shell->create_window(spec));
  webkit_web_view_stop_loading(view("main"));
  shell->show_window_when_drawn("main");
  spin_for(std::chrono::milliseconds(800));
  EXPECT_FALSE(shell->is_visible("main"));
  EXPECT_TRUE(spin_until([&] { return shell->is_visible("main"); }, std::chrono::seconds(5)));
}

TEST_F(WindowGuiTest, LabelsAreUniqueAcrossWindowsAndViews) {
  start(platform::generate_context());
  open_window("main");
  WindowSpec again;
  again.label = "main";
  EXPECT_FALSE(shell->create_window(again));
  ContentViewSpec spec{"main", "main", "", {}, false};
  EXPECT_FALSE(shell->create_content_view(spec));
  spec.view_label = "tab-1";
  EXPECT_TRUE(shell->create_content_view(spec));
  EXPECT_FALSE(shell->create_content_view(spec));
  spec.window_label = "window-9";
  spec.view_label = "tab-2";
  EXPECT_FALSE(shell->create_content_view(spec));
  EXPECT_EQ(shell->window_of_view("tab-1"), "main");
  EXPECT_EQ(shell->window_of_view("main"), "main");
  EXPECT_FALSE(shell->window_of_view("tab-2"));
}

TEST_F(WindowGuiTest, ContentViewsLieAtTheirRectanglesAndMoveBetweenWindows) {
  start(platform::generate_context());
  open_window("main");
  open_window("window-2");
  shell->show_window("main");
  shell->show_window("window-2");
  ASSERT_TRUE(shell->create_content_view({"main", "tab-1", "", Rect{8, 80.4, 400, 300}, true}));
  WebKitWebView* tab = app->gtk_shell()->web_view("tab-1");
  // Where the view lies in its window's content area.
  auto allocation = [&] {
    int x = -1, y = -1;
    gtk_widget_translate_coordinates(GTK_WIDGET(tab), gtk_widget_get_toplevel(GTK_WIDGET(tab)), 0,
                                     0, &x, &y);
    return std::array{x, y, gtk_widget_get_allocated_width(GTK_WIDGET(tab)),
                      gtk_widget_get_allocated_height(GTK_WIDGET(tab))};
  };
  EXPECT_TRUE(spin_until([&] { return allocation() == std::array{8, 80, 400, 300}; }));
  shell->set_view_rect("tab-1", Rect{20, 100, 640, 480});
  EXPECT_TRUE(spin_until([&] { return allocation() == std::array{20, 100, 640, 480}; }));

  webkit_web_view_load_html(tab, "<title>kept</title><p>x</p>", "http://127.0.0.1/page");
  ASSERT_TRUE(spin_until([&] {
    auto r =
        run_js(tab, "if (document.title === 'kept') window.__mark = 42; return window.__mark;");
    return r && *r == Json(42);
  }));
  ASSERT_TRUE(shell->move_content_view("tab-1", "window-2"));
  EXPECT_EQ(shell->window_of_view("tab-1"), "window-2");
  EXPECT_EQ(shell->content_view_labels("main"), std::vector<std::string>{});
  EXPECT_EQ(shell->content_view_labels("window-2"), std::vector<std::string>{"tab-1"});
  EXPECT_EQ(gtk_widget_get_toplevel(GTK_WIDGET(tab)), GTK_WIDGET(gtk("window-2")));
  EXPECT_TRUE(spin_until([&] { return allocation() == std::array{20, 100, 640, 480}; }));
  // The page was not loaded again: its state survived the move.
  auto mark = run_js(tab, "return window.__mark;");
  ASSERT_TRUE(mark) << mark.message();
  EXPECT_EQ(*mark, Json(42));

  shell->hide_view("tab-1");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(tab)));
  shell->close_content_view("tab-1");
  EXPECT_FALSE(shell->has_view("tab-1"));
  // Closing a window takes its content views with it.
  ASSERT_TRUE(shell->create_content_view({"window-2", "tab-3", "", Rect{}, false}));
  shell->close_window("window-2");
  EXPECT_TRUE(spin_until([&] { return !shell->has_window("window-2"); }));
  EXPECT_FALSE(shell->has_view("tab-3"));
}

TEST_F(WindowGuiTest, FocusChangesReachWindowScopeListenersOfThatWindow) {
  start(platform::generate_context());
  open_window("main");
  open_window("window-2");
  const char* listen = R"(
    window.__focus = [];
    await window.__TOVRELIN__.listen('window-focus-changed', (e) => window.__focus.push(e.payload), 'window');
    await window.__TOVRELIN__.listen('window-focus-changed', () => window.__focus.push('any'), 'any');
    return 1;)";
  ASSERT_TRUE(js("main", listen));
  ASSERT_TRUE(js("window-2", listen));
  shell->show_window("main");
  shell->focus_window("main");
  ASSERT_TRUE(spin_until([&] { return shell->is_focused("main"); }));
  shell->show_window("window-2");
  shell->focus_window("window-2");
  ASSERT_TRUE(
      spin_until([&] { return shell->is_focused("window-2") && !shell->is_focused("main"); }));
  Json main_seen;
  ASSERT_TRUE(spin_until([&] {
    main_seen = *js("main", "return window.__focus;");
    return main_seen.size() >= 2 && main_seen.back() == false;
  }));
  // Without a window manager focus may bounce; what counts is the order and that the
  // any-scope listeners hear nothing of a window's own notification.
  EXPECT_EQ(main_seen.front(), true);
  for (const auto& v : main_seen) EXPECT_TRUE(v.is_boolean()) << main_seen;
  Json other_seen = *js("window-2", "return window.__focus;");
  ASSERT_FALSE(other_seen.empty());
  EXPECT_EQ(other_seen.back(), true);
  for (const auto& v : other_seen) EXPECT_TRUE(v.is_boolean()) << other_seen;
}

TEST_F(WindowGuiTest, WindowStateIsKeptPerLabelAndAppliedToTheNextWindow) {
  const std::string state_file = temp_dir("config") + "/sub/.window-state.json";
  GtkWindow* w = show_main_keeping_state(state_file);
  ASSERT_TRUE(w);
  gtk_window_move(w, 120, 60);
  gtk_window_resize(w, 1200, 800);
  ASSERT_TRUE(spin_until([&] {
    return position("main") == std::make_pair(120, 60) && size("main") == std::make_pair(1200, 800);
  }));
  spin_for(std::chrono::milliseconds(200));
  shell->close_window("main");
  ASSERT_TRUE(spin_until([&] { return !shell->has_window("main"); }));
  app->gtk_shell()->save_window_state();

  auto states = platform::parse_window_state(read_text(state_file));
  ASSERT_EQ(states.count("main"), 1u);
  EXPECT_EQ(states["main"].width, 1200u);
  EXPECT_EQ(states["main"].height, 800u);
  EXPECT_EQ(states["main"].x, 120);
  EXPECT_EQ(states["main"].y, 60);
  EXPECT_FALSE(states["main"].maximized);

  open_window("main");
  shell->show_window("main");
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(gtk("main"))); }));
  EXPECT_TRUE(spin_until([&] {
    return position("main") == std::make_pair(120, 60) && size("main") == std::make_pair(1200, 800);
  }));
}

// A new window without a remembered place opens cascaded beside the one it was opened from, on
// that window's screen, not over it at the screen's corner.
TEST_F(WindowGuiTest, ANewWindowOpensBesideTheOneItWasOpenedFrom) {
  start(platform::generate_context());
  open_window("main");
  shell->show_window("main");
  GtkWindow* w = gtk("main");
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w)); }));
  gtk_window_move(w, 100, 50);
  ASSERT_TRUE(spin_until([&] { return position("main") == std::make_pair(100, 50); }));
  WindowSpec spec;
  spec.label = "window-2";
  spec.beside = "main";
  ASSERT_TRUE(shell->create_window(spec));
  shell->show_window("window-2");
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(gtk("window-2"))); }));
  EXPECT_TRUE(spin_until([&] { return position("window-2") == std::make_pair(132, 82); }))
      << position("window-2").first << "," << position("window-2").second;
}

// The window manager's word that a window was maximized reaches the file at once: a run that
// ends in a crash, without its saving at exit, brings the window back maximized.
TEST_F(WindowGuiTest, MaximizingIsWrittenAsItHappens) {
  const std::string state_file = temp_dir("config") + "/.window-state.json";
  GtkWindow* w = show_main_keeping_state(state_file);
  ASSERT_TRUE(w);
  auto told = [&](GdkWindowState state) {
    GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
    event->window_state.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(w))));
    event->window_state.changed_mask = GDK_WINDOW_STATE_MAXIMIZED;
    event->window_state.new_window_state = state;
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  auto stored_maximized = [&]() -> std::optional<bool> {
    auto states = platform::parse_window_state(read_text(state_file));
    if (!states.count("main")) return std::nullopt;
    return states["main"].maximized;
  };
  told(GDK_WINDOW_STATE_MAXIMIZED);
  EXPECT_TRUE(spin_until([&] { return stored_maximized() == true; }));
  told(GdkWindowState(0));
  EXPECT_TRUE(spin_until([&] { return stored_maximized() == false; }));
}

// A run that ends while a window is full screen (its close, the user's quit, a signal or the
// display's end, which save the state as the quit does) keeps the place, size and maximized
// state the window had before: the window manager's corner of the screen and its size are not
// where the user put it. So does the window manager's own full screen (its key or menu), which
// the browser may hear of only after the window has moved. Once the window has left full screen,
// its place is followed again.
enum class FullscreenEnd { Closed, Saved, LeftThenSaved };
// Who puts the window into full screen: the browser (F11, a page), which asks first, or the
// window manager, here one that moves the window to the screen's corner and only then says so.
enum class FullscreenBy { Browser, WindowManager };
struct FullscreenPlaceCase {
  const char* name;
  bool maximized;
  FullscreenEnd end;
  FullscreenBy by = FullscreenBy::Browser;
};
void PrintTo(const FullscreenPlaceCase& c, std::ostream* out) {
  *out << c.name;
}
class FullscreenPlaceTest : public WindowGuiTest,
                            public ::testing::WithParamInterface<FullscreenPlaceCase> {};

TEST_P(FullscreenPlaceTest, KeepsThePlaceFromBeforeFullScreen) {
  const std::string state_file = temp_dir("config") + "/.window-state.json";
  GtkWindow* w = show_main_keeping_state(state_file);
  ASSERT_TRUE(w);
  // The window manager's word on the window's state.
  auto told = [&](GdkWindowState changed, GdkWindowState state) {
    GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
    event->window_state.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(w))));
    event->window_state.changed_mask = changed;
    event->window_state.new_window_state = state;
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  auto stored = [&]() -> std::optional<platform::WindowStateEntry> {
    auto states = platform::parse_window_state(read_text(state_file));
    if (!states.count("main")) return std::nullopt;
    return states["main"];
  };
  gtk_window_move(w, 300, 200);
  gtk_window_resize(w, 1200, 800);
  ASSERT_TRUE(spin_until([&] {
    return position("main") == std::make_pair(300, 200) &&
           size("main") == std::make_pair(1200, 800);
  }));
  // Written once the window is still.
  ASSERT_TRUE(spin_until([&] {
    auto entry = stored();
    return entry && entry->x == 300 && entry->y == 200 && entry->width == 1200u;
  }));
  const GdkWindowState maximized =
      GetParam().maximized ? GDK_WINDOW_STATE_MAXIMIZED : GdkWindowState(0);
  if (GetParam().maximized) {
    told(GDK_WINDOW_STATE_MAXIMIZED, maximized);
    ASSERT_TRUE(spin_until([&] { return stored() && stored()->maximized; }));
  }

  // Full screen as a window manager makes it: the window at the screen's corner at its size, and
  // (some managers) no longer maximized meanwhile.
  const bool by_browser = GetParam().by == FullscreenBy::Browser;
  if (by_browser) shell->set_fullscreen("main", true);
  // What the window's configure events said last, once the browser has heard them.
  GdkRectangle configured{-1, -1, 0, 0};
  using Heard = gboolean (*)(GtkWidget*, GdkEventConfigure*, gpointer);
  const Heard hear = [](GtkWidget*, GdkEventConfigure* event, gpointer out) -> gboolean {
    *static_cast<GdkRectangle*>(out) = {event->x, event->y, event->width, event->height};
    return FALSE;
  };
  const gulong heard = g_signal_connect(w, "configure-event", G_CALLBACK(hear), &configured);
  gtk_window_move(w, 0, 0);
  gtk_window_resize(w, 1300, 900);
  if (!by_browser) {
    // The manager's own: the browser hears of the window at the corner before it hears that the
    // window is full screen.
    ASSERT_TRUE(spin_until([&] {
      return configured.x == 0 && configured.y == 0 && configured.width == 1300 &&
             configured.height == 900;
    }));
  }
  g_signal_handler_disconnect(w, heard);
  told(GdkWindowState(GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED),
       GDK_WINDOW_STATE_FULLSCREEN);
  ASSERT_TRUE(spin_until([&] {
    return position("main") == std::make_pair(0, 0) && size("main") == std::make_pair(1300, 900);
  }));
  ASSERT_TRUE(shell->is_fullscreen("main"));

  switch (GetParam().end) {
    case FullscreenEnd::Closed:
      app->gtk_shell()->close_window_as_user("main");
      ASSERT_TRUE(spin_until([&] { return !shell->has_window("main"); }));
      // As the program's end does once its last window closed.
      app->gtk_shell()->save_window_state();
      break;
    case FullscreenEnd::Saved:
      app->gtk_shell()->save_window_state();
      break;
    case FullscreenEnd::LeftThenSaved:
      if (by_browser) shell->set_fullscreen("main", false);
      told(GdkWindowState(GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED), maximized);
      gtk_window_move(w, 310, 210);
      gtk_window_resize(w, 1200, 800);
      ASSERT_TRUE(spin_until([&] {
        return position("main") == std::make_pair(310, 210) &&
               size("main") == std::make_pair(1200, 800);
      }));
      app->gtk_shell()->save_window_state();
      break;
  }
  ASSERT_TRUE(stored().has_value());
  auto entry = *stored();
  EXPECT_EQ(entry.maximized, GetParam().maximized);
  EXPECT_EQ(entry.width, 1200u);
  EXPECT_EQ(entry.height, 800u);
  if (GetParam().end == FullscreenEnd::LeftThenSaved && !GetParam().maximized) {
    EXPECT_EQ(std::make_pair(entry.x, entry.y), std::make_pair(310, 210));
  } else {
    EXPECT_EQ(std::make_pair(entry.x, entry.y), std::make_pair(300, 200));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FullscreenPlaceTest,
    ::testing::Values(FullscreenPlaceCase{"Closed", false, FullscreenEnd::Closed},
                      FullscreenPlaceCase{"Saved", false, FullscreenEnd::Saved},
                      FullscreenPlaceCase{"MaximizedClosed", true, FullscreenEnd::Closed},
                      FullscreenPlaceCase{"MaximizedSaved", true, FullscreenEnd::Saved},
                      FullscreenPlaceCase{"LeftThenSaved", false, FullscreenEnd::LeftThenSaved},
                      FullscreenPlaceCase{"WindowManagersOwnClosed", false, FullscreenEnd::Closed,
                                          FullscreenBy::WindowManager},
                      FullscreenPlaceCase{"WindowManagersOwnSaved", false, FullscreenEnd::Saved,
                                          FullscreenBy::WindowManager},
                      FullscreenPlaceCase{"WindowManagersOwnMaximizedSaved", true,
                                          FullscreenEnd::Saved, FullscreenBy::WindowManager},
                      FullscreenPlaceCase{"WindowManagersOwnLeftThenSaved", false,
                                          FullscreenEnd::LeftThenSaved,
                                          FullscreenBy::WindowManager}),
    [](const ::testing::TestParamInfo<FullscreenPlaceCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(WindowGuiTest, AStoredPositionOffEveryMonitorIsNotApplied) {
  std::string dir = temp_dir("config");
  platform::ShellOptions options;
  options.window_state_file = dir + "/.window-state.json";
  platform::WindowStateMap states;
  states["main"] =
      platform::WindowStateEntry{1150, 750, -9000, -9000, 0, 0, false, true, true, false};
  std::ofstream(options.window_state_file) << platform::serialize_window_state(states);
  start(platform::generate_context(), options);
  open_window("main");
  shell->show_window("main");
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(gtk("main"))); }));
  EXPECT_TRUE(spin_until([&] { return size("main") == std::make_pair(1150, 750); }));
  auto [x, y] = position("main");
  EXPECT_GT(x, -1150);
  EXPECT_GT(y, -750);
}

// A run that crashed wrote its windows' places as they moved, never their sizes: such a place is
// still used, at the size the window opens with, not dropped for the screen's corner.
TEST_F(WindowGuiTest, AStoredPlaceWithoutASizeIsAppliedAtTheWindowsOwnSize) {
  std::string dir = temp_dir("config");
  platform::ShellOptions options;
  options.window_state_file = dir + "/.window-state.json";
  platform::WindowStateMap states;
  states["main"] = platform::WindowStateEntry{0, 0, 140, 90, 0, 0, false, true, true, false};
  std::ofstream(options.window_state_file) << platform::serialize_window_state(states);
  start(platform::generate_context(), options);
  open_window("main");
  shell->show_window("main");
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(gtk("main"))); }));
  EXPECT_TRUE(spin_until([&] { return position("main") == std::make_pair(140, 90); }))
      << position("main").first << "," << position("main").second;
}

TEST_F(WindowGuiTest, ResizeGripsLineTheEdgesAboveTheViews) {
  start(platform::generate_context());
  open_window("main");
  shell->show_window("main");
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(gtk("main"))); }));
  spin_for(std::chrono::milliseconds(200));
  GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(gtk("main")));
  // Where the content view's window and the grips' windows lie, topmost first (GDK lists the
  // children of a window topmost first): {the lowest grip, the view}.
  const auto stacking = [&] {
    GtkWidget* tab = GTK_WIDGET(app->gtk_shell()->web_view("tab-1"));
    auto holds = [](GdkWindow* stacked, GdkWindow* w) {
      for (; w; w = gdk_window_get_parent(w))
        if (w == stacked) return true;
      return false;
    };
    int tab_index = -1, lowest_grip = -1, i = 0;
    for (GList* l = gdk_window_peek_children(gtk_widget_get_window(overlay)); l; l = l->next, ++i) {
      auto* stacked = GDK_WINDOW(l->data);
      if (holds(stacked, gtk_widget_get_window(tab))) tab_index = i;
      GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
      for (GList* c = children; c; c = c->next) {
        if (GTK_IS_EVENT_BOX(c->data) && holds(stacked, gtk_widget_get_window(GTK_WIDGET(c->data))))
          lowest_grip = i;
      }
      g_list_free(children);
    }
    return std::make_pair(lowest_grip, tab_index);
  };
  // A view added to a window already on screen lies under the grips at once, not only from the
  // window's next layout: until then the edges over it would not resize.
  ASSERT_TRUE(shell->create_content_view({"main", "tab-1", "", Rect{0, 0, 1100, 720}, true}));
  {
    auto [lowest_grip, tab_index] = stacking();
    ASSERT_GE(tab_index, 0);
    EXPECT_LT(lowest_grip, tab_index);
  }
  spin_for(std::chrono::milliseconds(200));
  std::vector<std::array<int, 4>> grips;
  std::vector<GtkWidget*> grip_widgets;
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  for (GList* l = children; l; l = l->next) {
    if (!GTK_IS_EVENT_BOX(l->data)) continue;
    GtkWidget* grip = GTK_WIDGET(l->data);
    grip_widgets.push_back(grip);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(grip, GTK_WIDGET(gtk("main")), 0, 0, &x, &y);
    grips.push_back(
        {x, y, gtk_widget_get_allocated_width(grip), gtk_widget_get_allocated_height(grip)});
    // A grip sits above the content view that covers the whole window.
    GdkWindow* grip_window = gtk_widget_get_window(grip);
    ASSERT_NE(grip_window, nullptr);
    ASSERT_NE(gdk_window_get_cursor(grip_window), nullptr);
  }
  g_list_free(children);
  std::sort(grips.begin(), grips.end());
  EXPECT_EQ(grips, (std::vector<std::array<int, 4>>{
                       {0, 0, 1100, 5}, {0, 5, 5, 710}, {0, 715, 1100, 5}, {1095, 5, 5, 710}}));
  EXPECT_EQ(grip_widgets.size(), 4u);
  // Every grip's window is stacked above the content view's window.
  auto [lowest_grip, tab_index] = stacking();
  ASSERT_GE(tab_index, 0);
  EXPECT_LT(lowest_grip, tab_index);
}

TEST_F(WindowGuiTest, ClosingTheLastWindowEndsTheLoopThroughBothExitEvents) {
  start(platform::generate_context());
  std::vector<RunEvent> events;
  app->set_run_event_handler([&](const RunEvent& e) { events.push_back(e); });
  int status = app->run_loop([&] {
    WindowSpec spec;
    spec.label = "main";
    ASSERT_TRUE(shell->create_window(spec));
    shell->close_window("main");
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, RunEventKind::ExitRequested);
  EXPECT_FALSE(events[0].exit_code);
  EXPECT_EQ(events[1].kind, RunEventKind::Exit);
}

TEST_F(WindowGuiTest, AnExitRequestedFromAWorkerCarriesItsStatus) {
  start(platform::generate_context());
  std::vector<RunEvent> events;
  app->set_run_event_handler([&](const RunEvent& e) { events.push_back(e); });
  int status = app->run_loop([&] {
    open_window("main");
    app->spawn_task([this] { app->request_exit(3); });
  });
  EXPECT_EQ(status, 3);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].exit_code, 3);
  EXPECT_TRUE(shell->has_window("main"));  // an exit request closes nothing by itself
}

TEST_F(WindowGuiTest, ScriptsInContentViewsAnswerWithTheirValues) {
  start(platform::generate_context());
  open_window("main");
  ASSERT_TRUE(shell->create_content_view({"main", "tab-1", "", Rect{}, false}));
  webkit_web_view_load_html(app->gtk_shell()->web_view("tab-1"), "<p>x</p>", "http://127.0.0.1/");
  std::optional<Result<Json>> answer;
  ASSERT_TRUE(spin_until([&] {
    answer.reset();
    shell->evaluate_script("tab-1", "({n: 1 + 1, s: location.href})",
                           [&](Result<Json> r) { answer = std::move(r); });
    spin_until([&] { return answer.has_value(); });
    return *answer && (**answer)["s"] == "http://127.0.0.1/";
  }));
  EXPECT_EQ((**answer)["n"], 2);
  answer.reset();
  shell->evaluate_script("tab-1", "throw new Error('nope')", [&](Result<Json> r) { answer = r; });
  ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  answer.reset();
  shell->evaluate_script("tab-9", "1", [&](Result<Json> r) { answer = r; });
  ASSERT_TRUE(answer && !*answer);
}

}  // namespace
}  // namespace tov::testing

namespace tov::testing {
namespace {

// Quitting while a task waits for the main thread: the shutdown must keep serving the main
// thread until the task has ended, or both wait for each other forever.
TEST_F(WindowGuiTest, ShuttingDownServesATaskThatWaitsForTheMainThread) {
  start(platform::generate_context());
  std::atomic<bool> waiting{false};
  std::atomic<bool> answered{false};
  platform::ShellApp* running = app.get();
  running->spawn_task([running, &waiting, &answered] {
    waiting = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running->run_main_sync([] { return 1; });
    answered = true;
  });
  ASSERT_TRUE(spin_until([&] { return waiting.load(); }));
  app.reset();
  shell = nullptr;
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace tov::testing
