#include "platform/desktop/desktop_reveals.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/desktop/take_error.h"

namespace tov::platform {

namespace {

constexpr int kBusTimeoutMs = 5000;
// The portal may show a chooser and answer only when the user closes it; a request left that
// long is given up, its user told where the file is.
constexpr guint kResponseWaitSeconds = 300;
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";

// The portal's request object, as the portal names it from our unique name and the token we
// chose, so its Response can be listened for before the call (the answer may come at once).
std::string portal_request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

}  // namespace

// One pending reveal of one file, with everyone waiting for it. GLib's one-shot callbacks
// carry a strong reference of their own (a heap shared_ptr); the signal, the time limit and the
// name watch carry the bare pointer and are all removed when the request ends.
struct DesktopReveals::Request : std::enable_shared_from_this<Request> {
  DesktopReveals* owner = nullptr;  // null once the request has ended
  std::string path;
  std::vector<OpenerCallback> waiting;
  GDBusConnection* bus = nullptr;
  std::string portal_request;
  guint subscription = 0;
  guint time_limit = 0;
  guint watch = 0;
  bool accepted = false;            // the portal answered OpenDirectory
  std::optional<guint32> response;  // what its Response said

  ~Request() {
    if (bus) g_object_unref(bus);
  }

  bool ended() const { return owner == nullptr; }

  void stop_listening() {
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (time_limit) g_source_remove(time_limit);
    if (watch) g_bus_unwatch_name(watch);
    subscription = time_limit = watch = 0;
  }

  // Answers everyone once; a later reveal of the same file starts afresh.
  void finish(Status status) {
    if (ended()) return;
    auto self = shared_from_this();
    stop_listening();
    auto it = owner->m_pending.find(path);
    if (it != owner->m_pending.end() && it->second.get() == this) owner->m_pending.erase(it);
    owner = nullptr;
    for (auto& done : std::exchange(waiting, {})) done(status);
  }

  void finish_with_response() {
    if (*response == 0) return finish(ok_status());
    if (*response == 1) return finish(Error{"the folder was not shown: the request was cancelled"});
    finish(Error{"the desktop portal could not show the folder"});
  }

  void listen_for_response() {
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    subscription = g_dbus_connection_signal_subscribe(
        bus, kPortalName, "org.freedesktop.portal.Request", "Response", portal_request.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr);
  }

  // ---- Steps, each started from the answer of the one before ----

  void start() { g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, hold()); }

  void ask_file_manager() {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return finish(Error{"the file's name cannot be written as an address"});
    const char* uris[] = {uri, nullptr};
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kBusTimeoutMs, nullptr, on_file_manager, hold());
    g_free(uri);
  }

  // The portal takes a descriptor of the file; opening it may touch the disk, so it is opened
  // on one of GLib's threads.
  void open_descriptor() {
    GTask* task = g_task_new(nullptr, nullptr, on_descriptor, hold());
    g_task_set_task_data(task, g_strdup(path.c_str()), g_free);
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
      int fd = open(static_cast<const char*>(data), O_PATH | O_CLOEXEC);
      if (fd < 0) {
        const int code = errno;
        g_task_return_new_error(t, G_IO_ERROR, g_io_error_from_errno(code), "%s", g_strerror(code));
      } else {
        g_task_return_int(t, fd);
      }
    });
    g_object_unref(task);
  }

  // OpenDirectory only accepts the request: whether a folder was shown comes later, in the
  // request's Response (0 shown, 1 cancelled by the user, 2 failed).
  void ask_portal(int fd) {
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    char* token_text = g_strdup_printf("tovrelin%u", g_random_int());
    const std::string token = token_text;
    g_free(token_text);
    portal_request = portal_request_path(bus, token);
    listen_for_response();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_dbus_connection_call_with_unix_fd_list(
        bus, kPortalName, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.OpenURI",
        "OpenDirectory", g_variant_new("(sha{sv})", "", 0, &options), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, fds, nullptr, on_portal_accepted, hold());
    g_object_unref(fds);
  }

  // The portal took the request: its Response, the time limit or the portal leaving the bus
  // ends it (a portal that goes away never answers).
  void wait_for_portal() {
    time_limit = g_timeout_add_seconds(
        kResponseWaitSeconds,
        [](gpointer data) {
          auto* self = static_cast<Request*>(data);
          self->time_limit = 0;
          self->finish(Error{"the desktop portal did not say whether it showed the folder"});
          return G_SOURCE_REMOVE;
        },
        this);
    watch = g_bus_watch_name_on_connection(
        bus, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const char*, gpointer data) {
          static_cast<Request*>(data)->finish(
              Error{"the desktop portal left without saying whether it showed the folder"});
        },
        this, nullptr);
  }

  // ---- GLib callbacks ----

  gpointer hold() { return new std::shared_ptr<Request>(shared_from_this()); }
  static std::shared_ptr<Request> take(gpointer data) {
    std::unique_ptr<std::shared_ptr<Request>> held(static_cast<std::shared_ptr<Request>*>(data));
    return *held;
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    auto self = take(data);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (self->ended()) {
      if (bus) g_object_unref(bus);
      if (error) g_error_free(error);
      return;
    }
    if (!bus) return self->finish(Error{take_error(error)});
    self->bus = bus;
    self->ask_file_manager();
  }

  static void on_file_manager(GObject* source, GAsyncResult* result, gpointer data) {
    auto self = take(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
      g_variant_unref(reply);
      return self->finish(ok_status());
    }
    g_error_free(error);  // the portal is asked instead; its answer is the one reported
    if (!self->ended()) self->open_descriptor();
  }

  static void on_descriptor(GObject*, GAsyncResult* result, gpointer data) {
    auto self = take(data);
    GError* error = nullptr;
    const gssize fd = g_task_propagate_int(G_TASK(result), &error);
    if (fd < 0) return self->finish(Error{take_error(error)});
    if (self->ended()) {
      close(static_cast<int>(fd));
      return;
    }
    self->ask_portal(static_cast<int>(fd));
  }

  static void on_portal_accepted(GObject* source, GAsyncResult* result, gpointer data) {
    auto self = take(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source),
                                                                      nullptr, result, &error);
    if (!reply) return self->finish(Error{take_error(error)});
    const char* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    const std::string named = handle;
    g_variant_unref(reply);
    if (self->ended()) return;
    self->accepted = true;
    if (self->response) return self->finish_with_response();
    // A portal that ignores the token names another request: listen there instead.
    if (named != self->portal_request) {
      self->portal_request = named;
      self->listen_for_response();
    }
    self->wait_for_portal();
  }

  static void on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GVariant* parameters, gpointer data) {
    auto* self = static_cast<Request*>(data);
    if (self->ended() || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 code = 2;
    g_variant_get(parameters, "(u@a{sv})", &code, nullptr);
    self->response = code;
    // Before the call's reply the request is not known to be ours for sure: wait for it.
    if (self->accepted) self->finish_with_response();
  }
};

DesktopReveals::~DesktopReveals() {
  for (auto& [path, request] : std::exchange(m_pending, {})) {
    request->stop_listening();
    request->owner = nullptr;
    request->waiting.clear();
  }
}

void DesktopReveals::reveal(std::string_view path, OpenerCallback done) {
  if (auto it = m_pending.find(path); it != m_pending.end()) {
    it->second->waiting.push_back(std::move(done));
    return;
  }
  auto request = std::make_shared<Request>();
  request->owner = this;
  request->path = std::string(path);
  request->waiting.push_back(std::move(done));
  m_pending.emplace(request->path, request);
  request->start();
}

}  // namespace tov::platform
