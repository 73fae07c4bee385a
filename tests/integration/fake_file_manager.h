#pragma once

// The desktop's file manager on the session bus, as another process would serve it: it
// records the items it is asked to show and answers at once, or holds the calls until the test
// answers them (a file manager that hangs).

#include <gio/gio.h>

#include <string>
#include <vector>

namespace tov::testing {

// A connection of its own to the session bus, as another process would have.
inline GDBusConnection* new_bus_connection() {
  char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return bus;
}

// Takes a well-known name on `bus`, replacing whoever held it.
inline void own_bus_name(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

class FakeFileManager {
 public:
  enum class Answer { AtOnce, Held };

  explicit FakeFileManager(Answer answer = Answer::AtOnce)
      : m_answer(answer), m_bus(new_bus_connection()) {
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
        "</method></interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakeFileManager*>(data);
          GVariantIter* iter = nullptr;
          g_variant_get(params, "(as&s)", &iter, nullptr);
          const char* uri = nullptr;
          while (g_variant_iter_next(iter, "&s", &uri)) self->shown.emplace_back(uri);
          g_variant_iter_free(iter);
          if (self->m_answer == Answer::Held) {
            self->m_held.push_back(invocation);
          } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
          }
        },
        nullptr,
        nullptr,
        {}};
    m_id = g_dbus_connection_register_object(m_bus, "/org/freedesktop/FileManager1",
                                             node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    own_bus_name(m_bus, "org.freedesktop.FileManager1");
  }
  ~FakeFileManager() {
    answer_held();
    g_dbus_connection_unregister_object(m_bus, m_id);
    g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
    g_object_unref(m_bus);
  }
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;

  // Answers every held call with success.
  void answer_held() {
    for (GDBusMethodInvocation* invocation : m_held) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    m_held.clear();
  }

  std::vector<std::string> shown;

 private:
  Answer m_answer;
  GDBusConnection* m_bus;
  guint m_id = 0;
  std::vector<GDBusMethodInvocation*> m_held;
};

}  // namespace tov::testing
