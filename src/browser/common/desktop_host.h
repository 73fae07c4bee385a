#pragma once

// What the browser asks of the desktop beyond its windows: an address or a file handed to the
// application the desktop chose for it, a file shown in the file manager. Toolkit-free, so the
// navigation policy and the download control run against a fake in unit tests; the GTK
// implementation lives in src/platform/desktop/desktop_host_gtk.{h,cpp}.
//
// Threads: any. Requests are posted to the main thread and not awaited; `done` runs there.

#include <functional>
#include <string_view>

#include "base/result.h"

namespace tov::browser {

// What the desktop did with a request.
using OpenerDone = std::function<void(Status)>;

class DesktopHost {
 public:
  virtual ~DesktopHost() = default;

  // The desktop's default application for an address, or for a file. `done` gets what the
  // desktop did, once, whenever it says so; nothing waits for it meanwhile.
  virtual void open_uri(std::string_view uri, OpenerDone done) = 0;
  virtual void open_path(std::string_view path, OpenerDone done) = 0;
  // The file manager, with the file selected; a file already being revealed joins that request.
  virtual void reveal_path(std::string_view path, OpenerDone done) = 0;
};

}  // namespace tov::browser
