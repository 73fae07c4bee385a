#pragma once

// The message of a GLib error, which it frees; a call that failed without saying why still
// gets words to pass on.

#include <glib.h>

#include <string>

namespace tov::platform {

inline std::string take_error(GError* error) {
  std::string message = error ? error->message : "unknown failure";
  if (error) g_error_free(error);
  return message;
}

}  // namespace tov::platform
