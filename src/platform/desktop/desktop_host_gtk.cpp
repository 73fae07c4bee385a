#include "platform/desktop/desktop_host_gtk.h"

#include <string>
#include <utility>

#include "core/app.h"
#include "core/shell.h"

namespace tov::platform {

// The requests start on the main thread, which only sends them: the desktop's answers come back
// there as signals and replies, and nothing waits for them.
void DesktopHostGtk::open_uri(std::string_view uri, browser::OpenerDone done) {
  m_app.post_main([this, uri = std::string(uri), done = std::move(done)]() mutable {
    if (Shell* shell = m_app.shell()) return shell->open_uri(uri, std::move(done));
    done(Error{"the browser is closing"});
  });
}

void DesktopHostGtk::open_path(std::string_view path, browser::OpenerDone done) {
  m_app.post_main([this, path = std::string(path), done = std::move(done)]() mutable {
    if (Shell* shell = m_app.shell()) return shell->open_path(path, std::move(done));
    done(Error{"the browser is closing"});
  });
}

void DesktopHostGtk::reveal_path(std::string_view path, browser::OpenerDone done) {
  m_app.post_main([this, path = std::string(path), done = std::move(done)]() mutable {
    if (Shell* shell = m_app.shell()) return shell->reveal_path(path, std::move(done));
    done(Error{"the browser is closing"});
  });
}

}  // namespace tov::platform
