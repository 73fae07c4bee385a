#include "platform/desktop/desktop_opener.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/desktop/desktop_reveals.h"
#include "platform/desktop/take_error.h"

namespace tov::platform {

namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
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
  GAppLaunchContext* launch =
      display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
  g_app_info_launch_default_for_uri_async(uri.c_str(), launch, nullptr, on_launched,
                                          new OpenerCallback(std::move(done)));
  if (launch) g_object_unref(launch);
}

}  // namespace

DesktopOpener::DesktopOpener() = default;
DesktopOpener::~DesktopOpener() = default;

void DesktopOpener::open_uri(std::string_view uri, OpenerCallback done) {
  launch_default_async(std::string(uri), std::move(done));
}

void DesktopOpener::open_path(std::string_view path, OpenerCallback done) {
  GError* error = nullptr;
  char* uri = g_filename_to_uri(std::string(path).c_str(), nullptr, &error);
  if (!uri) return done(Error{take_error(error)});
  std::string text = uri;
  g_free(uri);
  launch_default_async(text, std::move(done));
}

void DesktopOpener::reveal_path(std::string_view path, OpenerCallback done) {
  if (!m_reveals) m_reveals = std::make_unique<DesktopReveals>();
  m_reveals->reveal(path, std::move(done));
}

}  // namespace tov::platform
