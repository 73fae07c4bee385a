/*
 * Lets the first start of an application own a session-bus name and receives the command lines of
 * later starts there. claim() serves the object, asks for the name, and either stays as owner or
 * calls the owner's object with its own arguments; in the owner, on_method_call unpacks that call
 * and passes it to the handler. A nonzero m_registration means the object is still served, and
 * release() and reclaim() act only then, giving up and asking for the name while the object stays
 * in place.
 */
#include "platform/desktop/single_instance.h"

#include "platform/desktop/take_error.h"

namespace tov::platform {

namespace {

constexpr const char* kInterface = "org.SingleInstance.DBus";
constexpr const char* kMethod = "ExecuteCallback";
// GDBus checks incoming arguments against this description, which lets on_method_call unpack them
// without testing their types. The names here must agree with kInterface and kMethod.
constexpr const char* kIntrospection =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'>"
    "<arg name='argv' type='as' direction='in'/>"
    "<arg name='cwd' type='s' direction='in'/>"
    "</method></interface></node>";

// RequestName flags and replies of the bus daemon.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
// The daemon's reply when this connection holds the name already, so a repeated request still
// counts as owning it.
constexpr guint32 kAlreadyOwner = 4;

// D-Bus texts must be UTF-8; a command line need not be.
std::string valid_utf8(const std::string& text) {
  // Invalid bytes become the U+FFFD replacement character, so an argument that is not UTF-8
  // reaches the other process altered.
  char* fixed = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = fixed;
  g_free(fixed);
  return out;
}

}  // namespace

std::string single_instance_bus_name(std::string_view app_id) {
  return std::string(app_id) + ".SingleInstance";
}

// Dots become path separators and characters not allowed in an object path become '_':
// "com.example.my-app" gives "/com/example/my_app/SingleInstance".
std::string single_instance_object_path(std::string_view app_id) {
  std::string path = "/";
  for (char c : app_id) {
    if (c == '.') {
      path += '/';
    } else if (g_ascii_isalnum(c) || c == '_') {
      path += c;
    } else {
      path += '_';
    }
  }
  return path + "/SingleInstance";
}

// Takes its own reference to a given connection, matching the unref in the destructor; with null,
// claim() connects to the session bus.
SingleInstance::SingleInstance(std::string app_id, GDBusConnection* bus)
    : m_app_id(std::move(app_id)), m_bus(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr) {}

SingleInstance::~SingleInstance() {
  // The registration holds a bare pointer to this object, so it has to go before the object does.
  if (m_bus && m_registration) g_dbus_connection_unregister_object(m_bus, m_registration);
  if (m_bus) g_object_unref(m_bus);
}

Result<InstanceRole> SingleInstance::claim(const std::vector<std::string>& argv,
                                           const std::string& cwd) {
  GError* error = nullptr;
  if (!m_bus) {
    m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!m_bus) {
      // A missing bus is a role, not a failure: the error is discarded and the program starts
      // alone.
      g_clear_error(&error);
      return InstanceRole::Alone;
    }
  }
  std::string name = single_instance_bus_name(m_app_id);
  std::string path = single_instance_object_path(m_app_id);

  // The object is served before the name is taken, so no later start can call too early.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (!node) return Error{take_error(error)};
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  m_registration = g_dbus_connection_register_object(m_bus, path.c_str(), node->interfaces[0],
                                                     &vtable, this, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (!m_registration) return Error{take_error(error)};

  // With the do-not-queue flag the daemon answers at once instead of lining this process up behind
  // the owner, so a reply other than the two below means that another process has the name.
  GVariant* reply = g_dbus_connection_call_sync(
      m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) return Error{take_error(error)};
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  if (answer == kPrimaryOwner || answer == kAlreadyOwner) return InstanceRole::First;

  // This process will not serve anyone. Zeroing the id also turns release(), reclaim() and the
  // destructor's unregistering into no-ops.
  g_dbus_connection_unregister_object(m_bus, m_registration);
  m_registration = 0;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
  for (const auto& arg : argv) g_variant_builder_add(&args, "s", valid_utf8(arg).c_str());
  // Blocks until the owner replies or the default timeout passes. If the owner has left the bus
  // meanwhile, no-auto-start makes the call fail rather than have the bus launch a service.
  reply =
      g_dbus_connection_call_sync(m_bus, name.c_str(), path.c_str(), kInterface, kMethod,
                                  g_variant_new("(ass)", &args, valid_utf8(cwd).c_str()), nullptr,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &error);
  if (!reply) return Error{"the running browser did not take this start: " + take_error(error)};
  g_variant_unref(reply);
  return InstanceRole::Second;
}

void SingleInstance::on_method_call(GDBusConnection*, const char*, const char*,
                                    const char* interface, const char* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer self) {
  auto* s = static_cast<SingleInstance*>(self);
  if (g_strcmp0(interface, kInterface) != 0 || g_strcmp0(method, kMethod) != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "unknown method");
    return;
  }
  GVariantIter* iter = nullptr;
  const char* cwd = nullptr;
  // "&s" borrows the text from `parameters` instead of copying it.
  g_variant_get(parameters, "(as&s)", &iter, &cwd);
  std::vector<std::string> argv;
  const char* arg = nullptr;
  while (g_variant_iter_next(iter, "&s", &arg)) argv.emplace_back(arg);
  g_variant_iter_free(iter);
  // Copied before replying: the reply consumes the invocation, which keeps the parameters and thus
  // `cwd` alive.
  std::string dir = cwd ? cwd : "";
  // Replying before the handler runs lets the waiting second start end without sitting through the
  // handler's work.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (s->m_handler) s->m_handler(std::move(argv), std::move(dir));
}

Status SingleInstance::release() {
  if (!m_bus || !m_registration) return ok_status();
  GError* error = nullptr;
  const std::string name = single_instance_bus_name(m_app_id);
  GVariant* reply = g_dbus_connection_call_sync(
      m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      &error);
  if (!reply) return Error{take_error(error)};
  g_variant_unref(reply);
  return ok_status();
}

// The caller learns nothing of the outcome: neither a failed call nor the daemon's answer is
// reported.
void SingleInstance::reclaim() {
  if (!m_bus || !m_registration) return;
  const std::string name = single_instance_bus_name(m_app_id);
  GVariant* reply = g_dbus_connection_call_sync(
      m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace tov::platform
