// The shell's services: single instance, deep links, dialogs, clipboard.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gio/gdesktopappinfo.h>

#include "base/build_config.h"
#include "core/shell.h"
#include "fake_desktop_portal.h"
#include "fake_file_manager.h"
#include "gui_test.h"
#include "platform/desktop/deep_links.h"
#include "platform/shell/gtk_shell.h"
#include "platform/desktop/single_instance.h"

namespace tov::testing {
namespace {

// Both instances live in this one process, each on its own bus connection, so the bus sees two
// separate peers claiming the same name. The later claim needs its own thread: it waits for the
// first instance, whose handler gets to run while this thread spins.
TEST(SingleInstanceGui, ALaterStartHandsItsCommandLineToTheFirst) {
  GDBusConnection* first_bus = new_bus_connection();
  GDBusConnection* second_bus = new_bus_connection();
  ASSERT_TRUE(first_bus && second_bus) << "no session bus: run under dbus-run-session";
  platform::SingleInstance first("app.tovrelin.Test", first_bus);
  std::vector<std::string> got_argv;
  std::string got_cwd;
  bool called = false;
  // The captured variables have no lock, so the handler must run on the thread that spins and
  // reads them below. The flag set by the other thread is the atomic one.
  first.set_handler([&](std::vector<std::string> argv, std::string cwd) {
    got_argv = std::move(argv);
    got_cwd = std::move(cwd);
    called = true;
  });
  auto role = first.claim({"/usr/bin/tovrelin"}, "/");
  ASSERT_TRUE(role) << role.message();
  EXPECT_EQ(*role, platform::InstanceRole::First);

  // The later start blocks in its call until the first instance's loop has taken it.
  std::atomic<bool> second_done{false};
  // Starts as an error, so the check after the join fails unless the thread has stored a real
  // answer.
  Result<platform::InstanceRole> second_role = Error{"not run"};
  // The arguments cover a link with an escape and a space, a flag, a relative path and, last, a
  // byte that is not valid UTF-8 and so cannot travel unchanged as a D-Bus string.
  const std::vector<std::string> argv{"/usr/bin/tovrelin",
                                      "tovrelin://auth/callback?code=a%2Fb&state=x y", "--flag",
                                      "rel/path", "bad \xff byte"};
  std::thread later([&] {
    platform::SingleInstance second("app.tovrelin.Test", second_bus);
    // The role is stored before the flag is raised, so whoever sees the flag can read the role.
    second_role = second.claim(argv, "/some/dir");
    second_done = true;
  });
  ASSERT_TRUE(spin_until([&] { return called && second_done; }));
  later.join();
  ASSERT_TRUE(second_role) << second_role.message();
  EXPECT_EQ(*second_role, platform::InstanceRole::Second);
  ASSERT_EQ(got_argv.size(), argv.size());
  // Every argument but the last must arrive byte for byte. The last one had to be altered on the
  // way, so the next check asks just for valid UTF-8, not for a particular replacement.
  EXPECT_EQ(std::vector<std::string>(got_argv.begin(), got_argv.end() - 1),
            std::vector<std::string>(argv.begin(), argv.end() - 1));
  EXPECT_TRUE(g_utf8_validate(got_argv.back().c_str(), -1, nullptr));
  EXPECT_EQ(got_cwd, "/some/dir");

  // When the first goes away its name is free again.
  g_dbus_connection_close_sync(first_bus, nullptr, nullptr);
  GDBusConnection* third_bus = new_bus_connection();
  platform::SingleInstance third("app.tovrelin.Test", third_bus);
  // Repeated until it answers First, so the test does not depend on how soon the bus drops the
  // closed connection's name.
  ASSERT_TRUE(spin_until([&] {
    auto r = third.claim({"x"}, "/");
    return r && *r == platform::InstanceRole::First;
  }));
  g_object_unref(first_bus);
  g_object_unref(second_bus);
  g_object_unref(third_bus);
}

class ServicesGuiTest : public ShellFixture {};

// The list of heard links is checked straight after each call without spinning, so listeners have
// to be called before second_start returns. Window visibility may follow later and is waited for.
TEST_F(ServicesGuiTest, ASecondStartAnnouncesItsLinkAndBringsMainForward) {
  start(platform::generate_context());
  open_window("main");
  std::vector<std::string> heard;
  shell->on_deep_link([&](const std::vector<std::string>& urls) {
    heard.insert(heard.end(), urls.begin(), urls.end());
  });
  // An address of a foreign scheme is not announced, yet the start still brings the window
  // forward.
  app->second_start({"tovrelin", "https://example.org/"}, "/");
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(spin_until([&] { return shell->is_visible("main"); }));

  // Hidden again so that the visibility check at the end of this step proves a new showing and not
  // the earlier one.
  shell->hide_window("main");
  // The same link that is heard when it is the sole argument is ignored here, because another
  // argument stands beside it.
  app->second_start({"tovrelin", "--x", "tovrelin://auth/callback?code=1"}, "/");
  EXPECT_TRUE(heard.empty());
  app->second_start({"tovrelin", "tovrelin://auth/callback?code=1"}, "/");
  EXPECT_EQ(heard, std::vector<std::string>{"tovrelin://auth/callback?code=1"});
  EXPECT_EQ(shell->current_deep_links(), heard);
  EXPECT_TRUE(spin_until([&] { return shell->is_visible("main"); }));

  // Without a window "main" nothing is shown.
  open_window("window-2");
  shell->close_window("main");
  ASSERT_TRUE(spin_until([&] { return !shell->has_window("main"); }));
  app->second_start({"tovrelin"}, "/");
  // That nothing happens cannot be waited for as a condition, so the loop gets a fixed time in
  // which a wrong showing would appear.
  spin_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(shell->is_visible("window-2"));
}

TEST_F(ServicesGuiTest, TheSchemeIsRegisteredWithTheDesktop) {
  start(platform::generate_context());
  auto registered = shell->register_deep_link_schemes();
  ASSERT_TRUE(registered) << registered.message();
  // A std::string cannot be built from null, so the variable has to be set before this point.
  std::string data_home = g_getenv("XDG_DATA_HOME");
  std::string entry =
      data_home + "/applications/" + platform::desktop_entry_file_name(config::app_id());
  ASSERT_TRUE(std::filesystem::exists(entry));
  // The running binary is the test itself, and the entry must start exactly that. The path is
  // searched for within Exec, which may hold more than the path.
  auto self = std::filesystem::read_symlink("/proc/self/exe").string();
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
  char* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  EXPECT_NE(std::string(exec).find(self), std::string::npos) << exec;
  g_free(exec);
  // The entry's icon is installed in the icon theme under its name, at every size the build has.
  char* icon = g_key_file_get_string(file, "Desktop Entry", "Icon", nullptr);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(std::string(icon), config::app_id());
  g_free(icon);
  g_key_file_free(file);
  for (int size : {32, 128, 256}) {
    // For size 32 this gives icons/hicolor/32x32/apps/ and the app id with .png. Loading the image
    // and checking its width shows that the file really has the size its folder states.
    std::string png = data_home + "/icons/hicolor/" + std::to_string(size) + "x" +
                      std::to_string(size) + "/apps/" + config::app_id() + ".png";
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    ASSERT_NE(pixbuf, nullptr) << png;
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), size);
    g_object_unref(pixbuf);
  }
  // The desktop's default handler of the scheme is now this entry.
  std::ifstream list(std::string(g_getenv("XDG_CONFIG_HOME")) + "/mimeapps.list");
  std::stringstream text;
  text << list.rdbuf();
  // The file name is expected directly after the equals sign, so the entry must come first in the
  // scheme's list of handlers.
  EXPECT_NE(text.str().find("x-scheme-handler/tovrelin=" +
                            platform::desktop_entry_file_name(config::app_id())),
            std::string::npos)
      << text.str();
  // A second registration changes nothing and succeeds.
  EXPECT_TRUE(shell->register_deep_link_schemes());
}

TEST_F(ServicesGuiTest, ClipboardTakesText) {
  start(platform::generate_context());
  shell->write_clipboard_text("https://example.org/ü");
  // This call runs the main loop until the text arrives and returns a copy that the caller frees.
  char* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "https://example.org/ü");
  g_free(text);
}

// The file chooser a native dialog falls back to when there is no portal.
GtkFileChooser* open_chooser() {
  // Stays null while no chooser is visible, which lets callers poll this function until the dialog
  // has come up. If several are visible, the last in the list is returned.
  GtkFileChooser* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_FILE_CHOOSER(l->data);
  // Frees the list alone; the windows in it still belong to GTK.
  g_list_free(windows);
  return found;
}

// The dialog answers from its response, on the main thread, which goes on serving meanwhile.
TEST_F(ServicesGuiTest, ADialogAnswersThePathOrNothingFromItsResponse) {
  start(platform::generate_context());
  std::string folder = temp_dir("pick");
  DialogRequest request;
  request.kind = DialogKind::SelectFolder;
  request.title = "Choose a folder";
  request.start_folder = folder;
  for (bool accept : {true, false}) {
    // The outer optional tells whether the callback has run, the inner one whether a path was
    // chosen. After a cancel the outer has a value and the inner is empty.
    std::optional<std::optional<std::string>> answer;
    int answers = 0;
    shell->show_dialog(request, [&](std::optional<std::string> path) {
      answer = std::move(path);
      ++answers;
    });
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(spin_until([&] { return (chooser = open_chooser()) != nullptr; }));
    gtk_file_chooser_set_filename(chooser, folder.c_str());
    // The chooser selects the folder once it has read its parent.
    ASSERT_TRUE(spin_until([&] {
      // The name comes back as a fresh copy, or null while nothing is selected, so it is checked
      // before the comparison and freed in both cases.
      char* chosen = gtk_file_chooser_get_filename(chooser);
      const bool there = chosen && std::filesystem::path(chosen) == std::filesystem::path(folder);
      g_free(chosen);
      return there;
    }));
    // Selecting a folder must not answer by itself; the response sent next does.
    EXPECT_FALSE(answer.has_value());
    gtk_dialog_response(GTK_DIALOG(chooser), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
    // Leaves time for a mistaken second callback, which the count would then show.
    spin_for(std::chrono::milliseconds(100));
    EXPECT_EQ(answers, 1);
    if (accept) {
      ASSERT_TRUE(answer->has_value());
      EXPECT_EQ(std::filesystem::path(**answer).filename(),
                std::filesystem::path(folder).filename());
    } else {
      EXPECT_FALSE(answer->has_value());
    }
  }
}

// A stand-in for the desktop's file manager on the session bus.
TEST_F(ServicesGuiTest, RevealingAFileAsksTheFileManagerAndReportsWhenNothingAnswers) {
  start(platform::generate_context());
  std::string dir = temp_dir("reveal");
  // The space makes the URI differ from the plain path, since it is escaped as %20, so the
  // comparison below also covers the escaping.
  std::string file = dir + "/report one.pdf";
  std::ofstream(file) << "x";
  // Nothing serves the file manager's interface or the portal yet: the failure is reported.
  std::optional<Status> shown;
  shell->reveal_path(file, [&](Status status) { shown = std::move(status); });
  ASSERT_TRUE(spin_until([&] { return shown.has_value(); }));
  EXPECT_FALSE(*shown);

  FakeFileManager manager;
  // Without the reset the wait below would end at once on the failure left from the first call.
  shown.reset();
  shell->reveal_path(file, [&](Status status) { shown = std::move(status); });
  ASSERT_TRUE(spin_until([&] { return shown.has_value(); }));
  EXPECT_TRUE(*shown) << shown->message();
  // The count is one because the first request was made before this manager existed.
  ASSERT_EQ(manager.shown.size(), 1u);
  char* expected = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  EXPECT_EQ(manager.shown[0], expected);
  g_free(expected);
}

// Without a file manager the folder goes to the desktop portal, whose call only accepts the
// request: the folder counts as shown only when the request's Response says so.
TEST_F(ServicesGuiTest, RevealingThroughThePortalFollowsItsResponse) {
  start(platform::generate_context());
  std::string dir = temp_dir("portal");
  std::string file = dir + "/report.pdf";
  std::ofstream(file) << "x";
  struct Case {
    guint32 response;
    bool shown;
  };
  // Response 0 is the one case that counts as shown; 1 and 2 must both be reported as failures,
  // although the portal accepted the call each time.
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
    SCOPED_TRACE("response " + std::to_string(c.response));
    // Built anew in each round, so its call count covers a single request and it replies with that
    // round's response.
    FakeDesktopPortal portal(c.response);
    std::optional<Status> shown;
    shell->reveal_path(file, [&](Status status) { shown = std::move(status); });
    ASSERT_TRUE(spin_until([&] { return shown.has_value(); }));
    EXPECT_EQ(static_cast<bool>(*shown), c.shown) << shown->message();
    EXPECT_EQ(portal.calls, 1);
    // The path recorded by the portal is that of the file, not of its folder.
    EXPECT_EQ(portal.opened, file);
  }
}

TEST_F(ServicesGuiTest, OpenerHandsAddressesAndFilesToTheDesktopDefault) {
  start(platform::generate_context());
  std::string dir = temp_dir("opener");
  std::string script = dir + "/handler.sh";
  // The handler writes its argument to a temporary name and then renames it, so a reader finds
  // either no output or all of it. printf adds no newline, which allows an exact comparison.
  std::ofstream(script)
      << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::string apps = std::string(g_getenv("XDG_DATA_HOME")) + "/applications";
  std::filesystem::create_directories(apps);
  std::string entry = apps + "/tov-test-opener.desktop";
  // The entry claims both the test scheme and plain text, so one script receives the address as
  // well as the file.
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Opener\nExec=" << script
                       << " %u\nMimeType=x-scheme-handler/tovtest;text/plain;\n";
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(
      g_app_info_set_as_default_for_type(G_APP_INFO(info), "x-scheme-handler/tovtest", nullptr));
  ASSERT_TRUE(g_app_info_set_as_default_for_type(G_APP_INFO(info), "text/plain", nullptr));
  g_object_unref(info);

  // Returns an empty string while the output file does not exist yet, so it can be polled.
  auto read_out = [&]() -> std::string {
    std::ifstream in(script + ".out");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // The launch is started on the main thread, which never waits for it: its answer comes later.
  auto answer_of = [&](auto call) {
    // Passes the call a callback and spins until it has answered. After a timeout the expectation
    // fails and an error is returned, so the case that expects a failure cannot pass on silence.
    std::optional<Status> answer;
    call([&](Status status) { answer = std::move(status); });
    EXPECT_TRUE(spin_until([&] { return answer.has_value(); }));
    return answer.value_or(Status(Error{"no answer"}));
  };
  auto opened = answer_of([&](auto done) { shell->open_uri("tovtest://hello?x=1", done); });
  ASSERT_TRUE(opened) << opened.message();
  // A successful answer tells of the launch, not of the script's end, so the output is waited for
  // separately.
  EXPECT_TRUE(spin_until([&] { return read_out() == "tovtest://hello?x=1"; })) << read_out();

  // Clears the first launch's output, so whatever is read next comes from opening the file.
  std::filesystem::remove(script + ".out");
  std::string file = dir + "/notes.txt";
  std::ofstream(file) << "plain text\n";
  opened = answer_of([&](auto done) { shell->open_path(file, done); });
  ASSERT_TRUE(opened) << opened.message();
  // Looks for the file name alone, because the handler may be given a path or a file URI.
  EXPECT_TRUE(spin_until([&] { return read_out().find("notes.txt") != std::string::npos; }))
      << read_out();

  // No handler was registered for this scheme, and that failure has to arrive through the callback
  // too.
  EXPECT_FALSE(answer_of([&](auto done) { shell->open_uri("tovtest-unknown-scheme://x", done); }));
}

}  // namespace
}  // namespace tov::testing
