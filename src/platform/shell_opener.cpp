// The shell's opener (desktop default applications, revealing files), clipboard and deep links.

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

#include "base/paths.h"
#include "platform/generated.h"
#include "platform/gtk_shell.h"
#include "platform/main_thread.h"
#include "platform/shell_app.h"

namespace tov::platform {

namespace {

constexpr int kBusTimeoutMs = 5000;

std::string take_error(GError* error) {
  std::string message = error ? error->message : "unknown failure";
  if (error) g_error_free(error);
  return message;
}

using LaunchDone = std::function<void(Status)>;

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LaunchDone> done(static_cast<LaunchDone*>(data));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*done)(Error{take_error(error)});
  } else {
    (*done)(ok_status());
  }
}

// Starts the desktop's default handler on the main thread without waiting there: finding and
// starting a handler may go over the session bus, and a hung peer must never freeze windows.
void launch_default_async(const std::string& uri, LaunchDone done) {
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* launch =
      display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
  g_app_info_launch_default_for_uri_async(uri.c_str(), launch, nullptr, on_launched,
                                          new LaunchDone(std::move(done)));
  if (launch) g_object_unref(launch);
}

// From a worker: the launch runs on the main thread and the worker waits for its answer. On the
// main thread the launch is only started and its failure written to standard error.
Status launch_default(const std::string& uri) {
  if (is_main_thread()) {
    launch_default_async(uri, [uri](Status launched) {
      if (!launched)
        std::fprintf(stderr, "tovrelin: could not open a file or address: %s\n",
                     launched.message().c_str());
    });
    return ok_status();
  }
  auto answer = std::make_shared<std::promise<Status>>();
  std::future<Status> launched = answer->get_future();
  post_to_main([uri, answer] {
    launch_default_async(uri, [answer](Status status) { answer->set_value(std::move(status)); });
  });
  try {
    return launched.get();
  } catch (const std::future_error&) {
    return Error{"the desktop did not answer"};
  }
}

Status show_in_file_manager(GDBusConnection* bus, const std::string& file_uri) {
  GError* error = nullptr;
  const char* uris[] = {file_uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
  if (!reply) return Error{take_error(error)};
  g_variant_unref(reply);
  return ok_status();
}

// The portal's request object, as the portal names it from our unique name and the token we
// chose, so its Response can be listened for before the call (the answer may come at once).
std::string portal_request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

// What the portal's Response said, and whether it came.
struct PortalAnswer {
  bool answered = false;
  guint32 response = 2;
};

void on_portal_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer data) {
  auto* answer = static_cast<PortalAnswer*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  g_variant_get(parameters, "(u@a{sv})", &answer->response, nullptr);
  answer->answered = true;
}

guint listen_for_response(GDBusConnection* bus, const std::string& path, PortalAnswer* answer) {
  return g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response",
      path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_portal_response, answer, nullptr);
}

// The portal's OpenDirectory only accepts the request: whether a folder was shown comes later,
// in the request's Response (0 shown, 1 cancelled by the user, 2 failed). The worker that asks
// waits for it on a main context of its own, so the windows never wait; the user may take a
// while in a chooser the portal shows, hence the long bound.
Status open_folder_through_portal(GDBusConnection* bus, const std::string& path) {
  constexpr guint kResponseWaitSeconds = 300;
  int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return Error{g_strerror(errno)};
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);  // signals for this wait are delivered here

  char* token_text = g_strdup_printf("tovrelin%u", g_random_int());
  const std::string token = token_text;
  g_free(token_text);
  PortalAnswer answer;
  std::string request = portal_request_path(bus, token);
  guint subscription = listen_for_response(bus, request, &answer);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.OpenURI", "OpenDirectory",
      g_variant_new("(sha{sv})", "", 0, &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      kBusTimeoutMs, fds, nullptr, nullptr, &error);
  g_object_unref(fds);

  Status result = ok_status();
  if (!reply) {
    result = Error{take_error(error)};
  } else {
    const char* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // A portal that ignores the token names another request: listen there instead.
    if (!answer.answered && request != handle) {
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      request = handle;
      subscription = listen_for_response(bus, request, &answer);
    }
    g_variant_unref(reply);
    bool timed_out = false;
    GSource* timeout = g_timeout_source_new_seconds(kResponseWaitSeconds);
    g_source_set_callback(
        timeout,
        [](gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timed_out, nullptr);
    g_source_attach(timeout, context);
    while (!answer.answered && !timed_out) g_main_context_iteration(context, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
    if (!answer.answered) {
      result = Error{"the desktop portal did not say whether it showed the folder"};
    } else if (answer.response == 1) {
      result = Error{"the folder was not shown: the request was cancelled"};
    } else if (answer.response != 0) {
      result = Error{"the desktop portal could not show the folder"};
    }
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_main_context_pop_thread_default(context);
  // Anything still queued for this context (a late signal) is dropped with it.
  while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
  g_main_context_unref(context);
  return result;
}

}  // namespace

Status GtkShell::open_uri(std::string_view uri) {
  return launch_default(std::string(uri));
}

Status GtkShell::open_path(std::string_view path) {
  GError* error = nullptr;
  char* uri = g_filename_to_uri(std::string(path).c_str(), nullptr, &error);
  if (!uri) return Error{take_error(error)};
  std::string text = uri;
  g_free(uri);
  return launch_default(text);
}

// Only the session bus is used here, never GTK: callers run it on a worker, so a file manager
// that does not answer holds up that worker alone.
Status GtkShell::reveal_path(std::string_view path) {
  std::string file(path);
  GError* error = nullptr;
  char* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
  if (!uri) return Error{take_error(error)};
  std::string file_uri = uri;
  g_free(uri);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return Error{take_error(error)};
  Status shown = show_in_file_manager(bus, file_uri);
  if (!shown) shown = open_folder_through_portal(bus, file);
  g_object_unref(bus);
  return shown;
}

void GtkShell::write_clipboard_text(std::string_view text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
}

std::vector<std::string> GtkShell::current_deep_links() const {
  return m_app.deep_links().current();
}

int GtkShell::on_deep_link(DeepLinkCallback callback) {
  return m_app.deep_links().add_listener(std::move(callback));
}

void GtkShell::remove_deep_link_listener(int id) {
  m_app.deep_links().remove_listener(id);
}

Status GtkShell::register_deep_link_schemes() {
  std::string data_dir = app_data_dir(m_context.identifier);
  if (data_dir == ".") return Error{"no data directory to register the scheme in"};
  std::string data_home = std::filesystem::path(data_dir).parent_path().string();
  std::error_code ec;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error{"the running program cannot be found: " + ec.message()};
  std::vector<DesktopIcon> icons;
  for (const auto& icon : generated::bundle_icons())
    icons.push_back({icon.size, {reinterpret_cast<const char*>(icon.data), icon.length}});
  return register_schemes_with_desktop(data_home, m_context.identifier, m_context.product_name,
                                       executable.string(), m_context.deep_link_schemes, icons);
}

}  // namespace tov::platform
