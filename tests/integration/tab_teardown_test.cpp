// A tab closed by the user while its page has something of the engine's going, in real windows:
// a script dialog, a permission prompt, a file chooser, the inspector, sound, a print or save
// dialog, a download, the leave-page question, the login chooser. The browser lives on, the
// other tabs answer, and nothing of the closed tab is left behind: no view, no web process, no
// window.

#include <unistd.h>

#include <fstream>

#include "browser/bridge/page_report_handling.h"
#include "browser/commands/menu_actions.h"
#include "pages_fixture.h"
#include "permission_engine/permission_requests.h"
#include "permissions/permission_file.h"
#include "permissions/permission_stores.h"
#include "platform/menus/native_menus.h"
#include "platform/pages/page_leave.h"
#include "support/user_input.h"

namespace tov::testing {
namespace {

constexpr const char* kSubjectPage = R"html(<!doctype html><title>subject</title>
<body style="margin:0;background:#fff">
<input type=file id=file style="position:absolute;left:0;top:0;width:300px;height:40px">
<button id=print onclick="print()"
  style="position:absolute;left:0;top:60px;width:300px;height:40px">print</button>
<a id=get href="/slow/teardown.bin"
  style="position:absolute;left:0;top:120px;display:block;width:300px;height:40px">get</a>
<form style="position:absolute;left:0;top:180px" method=post action="/page/welcome">
<input id=u name=username style="display:block;width:220px;height:24px">
<input id=p type=password name=password style="display:block;width:220px;height:24px">
</form>
<input type=color id=color style="position:absolute;left:320px;top:0;width:100px;height:40px">
<select id=list style="position:absolute;left:320px;top:60px;width:100px;height:30px">
<option>one<option>two<option>three</select>
<div id=pad style="position:absolute;left:0;top:260px;width:300px;height:60px">pad</div>
<script>
addEventListener('beforeunload', (e) => {
  if (window.askToLeave) { e.preventDefault(); e.returnValue = ''; }
});
</script>)html";

// What the page has going when its tab is closed.
enum class Held {
  Alert,
  PermissionPrompt,
  FileChooser,
  Inspector,
  Media,
  PrintDialog,
  SaveDialog,
  Download,
  LeaveQuestion,
  LoginChooser,
  ColorChooser,
  OptionList,
  // A page in full screen belongs here too.
};

// How the tab goes. A dialog modal over the window takes the window's keys, so that window goes
// with the desktop's close (its title bar's button), or the page, opened by another, closes
// itself meanwhile; the leave-page question is answered "Leave" with the keyboard, also when
// Ctrl+W brings it up.
enum class Closing {
  CtrlW,
  DesktopClosesWindow,
  LeaveWithReturn,
  CtrlWThenLeave,
  PageClosesItself
};

struct Case {
  const char* name;
  Held held;
  Closing closing;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}

// A login of the page's site, so that its login field offers the chooser.
std::shared_ptr<browser::PageVault> one_login_vault() {
  auto vault = std::make_shared<browser::PageVault>();
  vault->candidates = [](std::string_view) {
    browser::PageCandidates out;
    out.locked = false;
    out.items.push_back(Json{{"id", "item-1"},
                             {"itemType", "login"},
                             {"title", "Test site"},
                             {"username", "ada"},
                             {"fieldKinds", Json::array({"password", "username"})}});
    return out;
  };
  vault->fill_value = [](std::string_view, std::string_view,
                         std::string_view) -> std::optional<std::string> { return std::nullopt; };
  vault->consider_offer = [](App&, browser::SaveOffer login,
                             std::function<void(browser::SaveOffer)> offer) {
    offer(std::move(login));
  };
  return vault;
}

class TabTeardownTest : public PagesFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    PagesFixture::SetUp();
    app->manage<browser::PageVault>(one_login_vault());
    store().set_download_dir((fs::path(temp_dir("downloads")) / "into").string());
    server.set_page("/teardown/subject", kSubjectPage);
  }
  void install_handlers() override {
    PagesFixture::install_handlers();
    // As the start-up does: site permissions, and a tab's close takes its waiting permission
    // requests with it.
    const std::string permission_dir = temp_dir("permissions");
    app->manage(permissions::SitePermissionStore::from_file(
        permission_dir, permissions::load_permission_file(permission_dir)));
    app->manage(std::make_shared<permissions::PrivateSitePermissions>());
    app->manage(std::make_shared<permissions::PermissionBroker>());
    permissions::install_permission_hooks(*app);
    menus = platform::install_native_menus(
        *app, [this](std::string_view id) { browser::on_menu_event(*app, id); });
  }

  GtkWindow* window(const std::string& label) { return app->gtk_shell()->gtk_window(label); }
  std::string second_window() {
    auto other = invoke("main", "create_window");
    EXPECT_TRUE(other) << other.message();
    const std::string label = other ? other->get<std::string>() : std::string();
    wait_for_interface(label);
    return label;
  }
  std::string open_page(const std::string& window, const std::string& path,
                        const std::string& title) {
    const std::string id = open_tab(window, server.url(path));
    EXPECT_TRUE(wait_for_title(id, title));
    EXPECT_TRUE(spin_until([&] { return !tab(id).loading; }));
    return id;
  }
  // The toplevel windows of the program, shown or not.
  static std::vector<GtkWindow*> toplevels() {
    std::vector<GtkWindow*> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) found.push_back(GTK_WINDOW(l->data));
    g_list_free(windows);
    return found;
  }
  static std::vector<GtkWindow*> shown_toplevels() {
    std::vector<GtkWindow*> found;
    for (GtkWindow* w : toplevels()) {
      if (gtk_widget_get_visible(GTK_WIDGET(w))) found.push_back(w);
    }
    return found;
  }
  static std::string describe(const std::vector<GtkWindow*>& windows) {
    std::string out;
    for (GtkWindow* w : windows) {
      const char* title = gtk_window_get_title(w);
      out += std::string(G_OBJECT_TYPE_NAME(w)) + " \"" + (title ? title : "") + "\" " +
             (gtk_widget_get_visible(GTK_WIDGET(w)) ? "shown" : "hidden") + "; ";
    }
    return out;
  }
  // Whether a shown toplevel of that type is transient for the window.
  static bool dialog_over(GtkWindow* over, GType type) {
    for (GtkWindow* w : shown_toplevels()) {
      if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && gtk_window_get_transient_for(w) == over) {
        return true;
      }
    }
    return false;
  }
  // A click of the user's in the middle of the page's element.
  void click_element(const std::string& id, const std::string& element) {
    auto box = run_js(tab_view(id), "const r = document.getElementById(" + Json(element).dump() +
                                        ").getBoundingClientRect();"
                                        "return [r.left + 20, r.top + r.height / 2];");
    ASSERT_TRUE(box && box->is_array()) << box.message();
    user_gesture(tab_view(id), (*box)[0].get<double>(), (*box)[1].get<double>());
  }
  // The leave-page question shown over the window.
  GtkWindow* leave_question(const std::string& window_label) {
    for (GtkWindow* w : shown_toplevels()) {
      const char* title = gtk_window_get_title(w);
      if (GTK_IS_MESSAGE_DIALOG(w) && title && std::string(title) == "Leave page?" &&
          gtk_window_get_transient_for(w) == window(window_label)) {
        return w;
      }
    }
    return nullptr;
  }
  void ctrl_w(const std::string& window_label) {
    user_key_in_window(window(window_label), GDK_KEY_w, GDK_CONTROL_MASK);
  }

  // Brings up what the row holds in the tab `id` of the window.
  void bring_up(Held held, const std::string& window_label, const std::string& id) {
    WebKitWebView* view = tab_view(id);
    switch (held) {
      case Held::Alert: {
        // A page with changes of its own, which asks before it goes.
        ASSERT_TRUE(run_js(view, "window.askToLeave = true; return 1;"));
        click_element(id, "pad");
        g_signal_connect(
            view, "script-dialog",
            G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer up) {
              if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_ALERT) {
                *static_cast<bool*>(up) = true;
              }
              return FALSE;
            }),
            &alert_up);
        start_js(view, "setTimeout(() => alert('still here'), 0); return 1;");
        ASSERT_TRUE(spin_until([&] { return alert_up; }));
        // The engine shows it in the view: its page waits on the answer.
        spin_for(std::chrono::milliseconds(100));
        break;
      }
      case Held::PermissionPrompt: {
        start_js(view, "navigator.geolocation.getCurrentPosition(() => {}, () => {}); return 1;");
        ASSERT_TRUE(spin_until(
            [&] { return !permissions::window_permission_prompts(*app, window_label).empty(); }));
        break;
      }
      case Held::FileChooser:
        click_element(id, "file");
        ASSERT_TRUE(spin_until([&] {
          for (GtkWindow* w : shown_toplevels()) {
            if (GTK_IS_FILE_CHOOSER_DIALOG(w)) return true;
          }
          return false;
        })) << describe(toplevels());
        break;
      case Held::Inspector: {
        app->gtk_shell()->focus_view(id);
        user_key_in_window(window(window_label), GDK_KEY_F12);
        ASSERT_TRUE(spin_until([&] {
          return webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(view)) != nullptr;
        })) << describe(toplevels());
        g_weak_ref_init(&inspector_view,
                        webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(view)));
        break;
      }
      case Held::Media:
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
            << "the session has no sound output of its own (scripts/with-session.sh starts one)";
        // The sound output is made ahead of the tone: a context made and started in one go whose
        // output waits on a starved sound server for a few seconds never runs in this engine.
        ASSERT_TRUE(run_js(view, "window.__ctx = new AudioContext(); return 1;"));
        ASSERT_TRUE(run_js(view,
                           "const o = __ctx.createOscillator(); o.connect(__ctx.destination);"
                           "o.start(); __ctx.resume(); return 1;"));
        ASSERT_TRUE(spin_until([&] { return tab(id).audio; }));
        break;
      case Held::PrintDialog:
        click_element(id, "print");
        ASSERT_TRUE(spin_until([&] {
          return dialog_over(window(window_label), g_type_from_name("GtkPrintUnixDialog"));
        })) << describe(toplevels());
        break;
      case Held::SaveDialog:
        app->gtk_shell()->focus_view(id);
        user_key_in_window(window(window_label), GDK_KEY_s, GDK_CONTROL_MASK);
        ASSERT_TRUE(spin_until([&] {
          return dialog_over(window(window_label), GTK_TYPE_FILE_CHOOSER_DIALOG);
        })) << describe(toplevels());
        break;
      case Held::Download:
        click_element(id, "get");
        ASSERT_TRUE(spin_until([&] {
          auto list = store().downloads_snapshot();
          return !list.empty() && list.back().state == store::DownloadState::Running &&
                 !list.back().path.empty();
        }));
        break;
      case Held::LeaveQuestion:
        ASSERT_TRUE(run_js(view, "window.askToLeave = true; return 1;"));
        // The page may ask only after the user acted in it.
        click_element(id, "pad");
        app->gtk_shell()->focus_view(id);
        ctrl_w(window_label);
        ASSERT_TRUE(spin_until([&] { return leave_question(window_label) != nullptr; }))
            << describe(toplevels());
        break;
      case Held::ColorChooser:
        click_element(id, "color");
        ASSERT_TRUE(spin_until([&] {
          for (GtkWindow* w : shown_toplevels()) {
            if (GTK_IS_COLOR_CHOOSER_DIALOG(w)) return true;
          }
          return false;
        })) << describe(toplevels());
        break;
      case Held::OptionList: {
        const std::size_t before = shown_toplevels().size();
        click_element(id, "list");
        ASSERT_TRUE(spin_until([&] { return shown_toplevels().size() > before; }))
            << describe(toplevels());
        break;
      }
      case Held::LoginChooser:
        click_element(id, "u");
        ASSERT_TRUE(spin_until([&] {
          GtkWindow* chooser = menus->shown_chooser();
          return chooser && gtk_widget_get_mapped(GTK_WIDGET(chooser));
        }));
        break;
    }
  }

  std::shared_ptr<platform::NativeMenus> menus;
  bool alert_up = false;
  GWeakRef inspector_view{};
};

TEST_P(TabTeardownTest, ClosingTheTabEndsWhatItsPageHadGoingAndNothingElse) {
  const Case row = GetParam();
  // Another tab in another window, which must go on answering.
  const std::string other = open_page("main", "/page/other", "other");
  const std::vector<int> processes_before_window = own_web_processes();
  const std::size_t windows_before_window = toplevels().size();

  // The tab's window, with a tab that stays.
  const std::string second = second_window();
  ASSERT_FALSE(second.empty());
  const std::string stays = open_page(second, "/page/stays", "stays");
  const std::vector<int> processes_before = own_web_processes();
  const std::size_t windows_before = toplevels().size();

  std::string id;
  if (row.closing == Closing::PageClosesItself) {
    // Opened by the other page on the user's click, so that it may close itself.
    ASSERT_NO_FATAL_FAILURE(user_gesture(tab_view(stays)));
    ASSERT_TRUE(
        run_js(tab_view(stays),
               "window.open(" + Json(server.url("/teardown/subject")).dump() + "); return 1;"));
    ASSERT_TRUE(spin_until([&] {
      for (const auto& w : state().windows.with([](auto& windows) { return windows; })) {
        for (const auto& t : w.tabs) {
          if (t.url == server.url("/teardown/subject") && t.active) id = t.id;
        }
      }
      return !id.empty();
    }));
    ASSERT_TRUE(wait_for_title(id, "subject"));
    ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  } else {
    id = open_page(second, "/teardown/subject", "subject");
  }
  WebKitWebView* view = tab_view(id);
  ASSERT_NE(view, nullptr);
  GWeakRef weak_view;
  g_weak_ref_init(&weak_view, view);
  ASSERT_NO_FATAL_FAILURE(bring_up(row.held, second, id));

  switch (row.closing) {
    case Closing::CtrlW:
      app->gtk_shell()->focus_view(id);
      ctrl_w(second);
      break;
    case Closing::DesktopClosesWindow: {
      GdkEvent* close = gdk_event_new(GDK_DELETE);
      close->any.window =
          GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window(second)))));
      close->any.send_event = TRUE;
      gdk_event_put(close);
      gdk_event_free(close);
      break;
    }
    case Closing::PageClosesItself:
      start_js(view, "setTimeout(() => window.close(), 0); return 1;");
      break;
    case Closing::LeaveWithReturn:
      ASSERT_NE(leave_question(second), nullptr);
      user_key_in_window(leave_question(second), GDK_KEY_Return);
      break;
    case Closing::CtrlWThenLeave:
      // The page is asked at once, and asks the user, whatever it was showing.
      app->gtk_shell()->focus_view(id);
      ctrl_w(second);
      ASSERT_TRUE(spin_until([&] { return leave_question(second) != nullptr; }))
          << describe(toplevels());
      user_key_in_window(leave_question(second), GDK_KEY_Return);
      break;
  }

  // The tab and its view are gone, and the page's web process with them.
  ASSERT_TRUE(spin_until([&] { return tab(id).id.empty(); }));
  ASSERT_TRUE(spin_until([&] { return !app->gtk_shell()->has_view(id); }));
  const bool window_goes = row.closing == Closing::DesktopClosesWindow;
  const std::vector<int> processes_after = window_goes ? processes_before_window : processes_before;
  const std::size_t windows_after = window_goes ? windows_before_window : windows_before;
  EXPECT_TRUE(spin_until([&] { return own_web_processes().size() <= processes_after.size(); }))
      << own_web_processes().size() << " web processes, " << processes_after.size() << " before";
  EXPECT_TRUE(spin_until([&] { return toplevels().size() <= windows_after; }))
      << describe(toplevels());
  EXPECT_TRUE(spin_until([&] {
    auto* left = g_weak_ref_get(&weak_view);
    if (left) g_object_unref(left);
    return left == nullptr;
  })) << "the closed tab's view is still held";
  g_weak_ref_clear(&weak_view);
  EXPECT_TRUE(spin_until([&] {
    auto* left = g_weak_ref_get(&inspector_view);
    if (left) g_object_unref(left);
    return left == nullptr;
  })) << "the closed tab's inspector is still there";
  g_weak_ref_clear(&inspector_view);
  EXPECT_TRUE(permissions::window_permission_prompts(*app, second).empty());
  // A download is the user's, not the page's: it goes on, as in other browsers.
  if (row.held == Held::Download) {
    EXPECT_EQ(store().downloads_snapshot().back().state, store::DownloadState::Running);
    EXPECT_EQ(server.slow_transfers_ended(), 0);
  }

  // The browser lives: the other tabs answer, and the tab's window goes on (when it stays).
  auto answer = run_js(tab_view(other), "return document.title + ' ' + (6 * 7);");
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_EQ(*answer, Json("other 42"));
  if (!window_goes) {
    auto still = run_js(tab_view(stays), "return document.title;");
    ASSERT_TRUE(still) << still.message();
    EXPECT_EQ(*still, Json("stays"));
    const std::string next = open_page(second, "/page/next", "next");
    EXPECT_FALSE(next.empty());
  }
}

class PageFileChooserTest : public TabTeardownTest {};

// The page's chooser, shown by the browser, still gives the page the file the user picked, and
// lets the user pick several where the page takes several.
TEST_F(PageFileChooserTest, TheFileChosenInThePagesChooserReachesThePage) {
  const fs::path folder = temp_dir("chosen");
  for (const char* name : {"one.txt", "two.txt"}) {
    std::ofstream(folder / name) << name;
  }
  server.set_page("/teardown/files", R"(<!doctype html><title>files</title><body style="margin:0">
<input type=file id=file multiple style="display:block;width:300px;height:40px">)");
  const std::string id = open_page("main", "/teardown/files", "files");
  click_element(id, "file");
  GtkWindow* dialog = nullptr;
  ASSERT_TRUE(spin_until([&] {
    for (GtkWindow* w : shown_toplevels()) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w)) dialog = w;
    }
    return dialog != nullptr;
  })) << describe(toplevels());
  EXPECT_EQ(gtk_window_get_transient_for(dialog), window("main"));
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
  // A file picked, then Open.
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  auto chosen_count = [&] {
    GSList* chosen = gtk_file_chooser_get_filenames(chooser);
    const guint count = g_slist_length(chosen);
    g_slist_free_full(chosen, g_free);
    return count;
  };
  // The chooser takes a pick once it has listed the folder: picked again until it holds.
  ASSERT_TRUE(spin_until([&] {
    gtk_file_chooser_select_filename(chooser, (folder / "two.txt").c_str());
    spin_until([&] { return chosen_count() == 1; }, std::chrono::milliseconds(500));
    return chosen_count() == 1;
  })) << chosen_count();
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(spin_until([&] {
    auto names = run_js(tab_view(id), "return [...file.files].map((f) => f.name).sort();");
    return names && *names == Json({"two.txt"});
  }));
  EXPECT_TRUE(spin_until([&] {
    for (GtkWindow* w : shown_toplevels()) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w)) return false;
    }
    return true;
  }));
}

class PagesAskedTogetherTest : public TabTeardownTest {};

// Before the browser ends with every window (a restart into an update) the pages are asked in
// turn: a tab opened, in another window, while one of them asks the person is asked too, after
// it, instead of going unasked; its Cancel keeps the browser and every page.
TEST_F(PagesAskedTogetherTest, ATabOpenedWhileThePagesAreAskedIsAskedToo) {
  const std::string first = open_page("main", "/teardown/subject", "subject");
  ASSERT_TRUE(run_js(tab_view(first), "window.askToLeave = true; return 1;"));
  // A page may ask only after the user acted in it.
  click_element(first, "pad");
  std::optional<platform::LeaveAnswer> answer;
  platform::ask_every_page_to_leave(*app, [&](platform::LeaveAnswer said) { answer = said; });
  ASSERT_TRUE(spin_until([&] { return leave_question("main") != nullptr; })) << describe(toplevels());

  const std::string second = second_window();
  ASSERT_FALSE(second.empty());
  const std::string late = open_page(second, "/teardown/subject", "subject");
  ASSERT_TRUE(run_js(tab_view(late), "window.askToLeave = true; return 1;"));
  click_element(late, "pad");
  ASSERT_NE(leave_question("main"), nullptr);
  gtk_dialog_response(GTK_DIALOG(leave_question("main")), GTK_RESPONSE_ACCEPT);

  ASSERT_TRUE(spin_until([&] { return answer.has_value() || leave_question(second) != nullptr; }))
      << describe(toplevels());
  ASSERT_FALSE(answer) << "answered without asking the tab opened meanwhile";
  gtk_dialog_response(GTK_DIALOG(leave_question(second)), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, platform::LeaveAnswer::Stay);
  // Both pages stay as they were, and answer.
  for (const std::string& id : {first, late}) {
    auto title = run_js(tab_view(id), "return document.title;");
    ASSERT_TRUE(title) << title.message();
    EXPECT_EQ(*title, Json("subject")) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Held, TabTeardownTest,
    ::testing::Values(
        Case{"Alert", Held::Alert, Closing::CtrlWThenLeave},
        Case{"PermissionPrompt", Held::PermissionPrompt, Closing::CtrlW},
        Case{"FileChooser", Held::FileChooser, Closing::DesktopClosesWindow},
        Case{"Inspector", Held::Inspector, Closing::CtrlW},
        Case{"InspectorWindowCloses", Held::Inspector, Closing::DesktopClosesWindow},
        Case{"Media", Held::Media, Closing::CtrlW},
        Case{"FileChooserPageClosesItself", Held::FileChooser, Closing::PageClosesItself},
        Case{"PrintDialog", Held::PrintDialog, Closing::DesktopClosesWindow},
        Case{"PrintDialogPageClosesItself", Held::PrintDialog, Closing::PageClosesItself},
        Case{"SaveDialog", Held::SaveDialog, Closing::DesktopClosesWindow},
        Case{"SaveDialogPageClosesItself", Held::SaveDialog, Closing::PageClosesItself},
        Case{"Download", Held::Download, Closing::CtrlW},
        Case{"LeaveQuestion", Held::LeaveQuestion, Closing::LeaveWithReturn},
        Case{"LoginChooser", Held::LoginChooser, Closing::CtrlW},
        Case{"ColorChooserPageClosesItself", Held::ColorChooser, Closing::PageClosesItself},
        Case{"OptionListPageClosesItself", Held::OptionList, Closing::PageClosesItself}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tov::testing
