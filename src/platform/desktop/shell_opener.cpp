// The shell's opener (desktop default applications, revealing files), clipboard and deep links.

#include <filesystem>
#include <memory>

#include "base/paths.h"
#include "platform/desktop/desktop_reveals.h"
#include "platform/ground/generated.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"

namespace tov::platform {

namespace {

// Copies the message before freeing the error, so the caller's pointer is dead afterwards; a null
// error yields "unknown failure".
std::string take_error(GError* error) {
  std::string message = error ? error->message : "unknown failure";
  if (error) g_error_free(error);
  return message;
}

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  // Owns the callback that launch_default_async put on the heap, and deletes it after the one
  // answer.
  std::unique_ptr<OpenerCallback> done(static_cast<OpenerCallback*>(data));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*done)(Error{take_error(error)});
  } else {
    (*done)(ok_status());
  }
}

// Starts the desktop's default handler without waiting: finding and starting a handler may go
// over the session bus (a portal may even ask the user which application to use), and the
// answer comes back here when the desktop gives it.
void launch_default_async(const std::string& uri, OpenerCallback done) {
  GdkDisplay* display = gdk_display_get_default();
  // Without a display the launch goes ahead with a null context.
  GAppLaunchContext* launch =
      display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
  g_app_info_launch_default_for_uri_async(uri.c_str(), launch, nullptr, on_launched,
                                          new OpenerCallback(std::move(done)));
  // gdk_display_get_app_launch_context returns a new reference, which is given up here once the
  // launch has been started.
  if (launch) g_object_unref(launch);
}

}  // namespace

void GtkShell::open_uri(std::string_view uri, OpenerCallback done) {
  launch_default_async(std::string(uri), std::move(done));
}

void GtkShell::open_path(std::string_view path, OpenerCallback done) {
  GError* error = nullptr;
  char* uri = g_filename_to_uri(std::string(path).c_str(), nullptr, &error);
  if (!uri) return done(Error{take_error(error)});
  std::string text = uri;
  g_free(uri);
  launch_default_async(text, std::move(done));
}

void GtkShell::reveal_path(std::string_view path, OpenerCallback done) {
  // Created at the first reveal and then kept, so that a later reveal of the same path can find
  // the request still pending.
  if (!m_reveals) m_reveals = std::make_unique<DesktopReveals>();
  m_reveals->reveal(path, std::move(done));
}

void GtkShell::write_clipboard_text(std::string_view text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // The length is passed explicitly because a string_view need not end in a zero byte.
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
}

std::vector<std::string> GtkShell::current_deep_links() const {
  return m_app.deep_links().current();
}

// The returned id is what remove_deep_link_listener needs to take the callback off again.
int GtkShell::on_deep_link(DeepLinkCallback callback) {
  return m_app.deep_links().add_listener(std::move(callback));
}

void GtkShell::remove_deep_link_listener(int id) {
  m_app.deep_links().remove_listener(id);
}

Status GtkShell::register_deep_link_schemes() {
  std::string data_dir = app_data_dir(m_context.identifier);
  // A result of "." is treated as having no data directory. Otherwise its parent is the data home:
  // "/x/share/app" gives "/x/share".
  if (data_dir == ".") return Error{"no data directory to register the scheme in"};
  std::string data_home = std::filesystem::path(data_dir).parent_path().string();
  std::error_code ec;
  // On Linux this link names the binary actually running, whatever argv[0] or the search path say;
  // that path goes into the registration.
  auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error{"the running program cannot be found: " + ec.message()};
  std::vector<DesktopIcon> icons;
  for (const auto& icon : generated::bundle_icons())
    icons.push_back({icon.size, {reinterpret_cast<const char*>(icon.data), icon.length}});
  return register_schemes_with_desktop(data_home, m_context.identifier, m_context.product_name,
                                       executable.string(), m_context.deep_link_schemes, icons);
}

}  // namespace tov::platform
