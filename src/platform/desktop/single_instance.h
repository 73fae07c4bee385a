#pragma once

// One browser process per user session: the first start owns a well-known name on the session
// bus and serves "org.SingleInstance.DBus.ExecuteCallback(as argv, s cwd)" there; a later start
// hands its command line and working directory over and ends.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "core/instance_claim.h"

namespace tov::platform {

// The bus name and object path derived from the application identifier.
std::string single_instance_bus_name(std::string_view app_id);
std::string single_instance_object_path(std::string_view app_id);

enum class InstanceRole {
  First,   // this process owns the name and serves later starts
  Second,  // another process owns it and has taken this start's arguments
  Alone,   // no session bus: every start is on its own
};

class SingleInstance : public InstanceClaim {
 public:
  using Handler = std::function<void(std::vector<std::string> argv, std::string cwd)>;

  // `bus` is the connection to use (null: the session bus).
  explicit SingleInstance(std::string app_id, GDBusConnection* bus = nullptr);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Later starts are handed to `handler` on the thread that runs the default main context.
  void set_handler(Handler handler) { m_handler = std::move(handler); }

  // Decides this start's role. As Second, the arguments have been handed over when it returns
  // successfully; a failed hand-over is an error.
  Result<InstanceRole> claim(const std::vector<std::string>& argv, const std::string& cwd);

  // Gives the name up (from any thread) and asks for it again; nothing when it was never held.
  Status release() override;
  void reclaim() override;

 private:
  static void on_method_call(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);

  std::string m_app_id;
  GDBusConnection* m_bus = nullptr;
  guint m_registration = 0;
  Handler m_handler;
};

}  // namespace tov::platform
