#pragma once

// The desktop portal's OpenURI.OpenDirectory on the session bus, as another process would serve
// it: the call is answered with a request handle at once, and what happened comes afterwards in
// that request's Response signal, with the code the test chose (0 shown, 1 cancelled, 2 failed),
// or never, as a portal whose chooser the user leaves open. It may leave the bus meanwhile.

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_file_manager.h"

namespace tov::testing {

class FakeDesktopPortal {
 public:
  // No response (nullopt): the requests are taken and never answered.
  explicit FakeDesktopPortal(std::optional<guint32> response)
      : m_response(response), m_bus(new_bus_connection()) {
    static const char* xml =
        "<node><interface name='org.freedesktop.portal.OpenURI'>"
        "<method name='OpenDirectory'><arg type='s' direction='in'/>"
        "<arg type='h' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='o' direction='out'/></method></interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection* bus, const char* sender, const char*, const char*, const char*,
           GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
          static_cast<FakeDesktopPortal*>(data)->open_directory(bus, sender, params, invocation);
        },
        nullptr,
        nullptr,
        {}};
    m_id = g_dbus_connection_register_object(m_bus, "/org/freedesktop/portal/desktop",
                                             node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    own_bus_name(m_bus, "org.freedesktop.portal.Desktop");
  }
  ~FakeDesktopPortal() {
    g_dbus_connection_unregister_object(m_bus, m_id);
    g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
    g_object_unref(m_bus);
  }
  // Gives up the portal's name, as a portal that quits or crashes, without answering.
  void leave_bus() {
    GVariant* reply = g_dbus_connection_call_sync(
        m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", "org.freedesktop.portal.Desktop"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }

  FakeDesktopPortal(const FakeDesktopPortal&) = delete;
  FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

  int calls = 0;
  std::string opened;              // the file whose descriptor the last call carried
  std::vector<std::string> asked;  // every call's, in order

 private:
  void open_directory(GDBusConnection* bus, const char* sender, GVariant* params,
                      GDBusMethodInvocation* invocation) {
    ++calls;
    gint32 handle = -1;
    GVariant* options = nullptr;
    g_variant_get(params, "(&sh@a{sv})", nullptr, &handle, &options);
    const char* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    GUnixFDList* fds =
        g_dbus_message_get_unix_fd_list(g_dbus_method_invocation_get_message(invocation));
    if (fds && handle >= 0) {
      int fd = g_unix_fd_list_get(fds, handle, nullptr);
      if (fd >= 0) {
        char* link = g_file_read_link(("/proc/self/fd/" + std::to_string(fd)).c_str(), nullptr);
        if (link) opened = link;
        asked.push_back(opened);
        g_free(link);
        close(fd);
      }
    }
    std::string name = sender + 1;  // without its leading ':'
    for (char& c : name)
      if (c == '.') c = '_';
    const std::string request = "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    if (!m_response) return;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_dbus_connection_emit_signal(bus, sender, request.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(ua{sv})", *m_response, &results),
                                  nullptr);
  }

  std::optional<guint32> m_response;
  GDBusConnection* m_bus;
  guint m_id = 0;
};

}  // namespace tov::testing
