#pragma once

// A key press as the browser reads it: the key's name as a page would see it and its modifiers,
// for telling whether it is one of the browser's shortcuts.

#include <gtk/gtk.h>

#include <string>

#include "browser/keys/shortcut_keys.h"

namespace tov::platform {

struct PressedKey {
  std::string name;  // "Tab", "F5", "ArrowLeft", or the one character the key types; "" else
  guint keyval = 0;
  bool ctrl = false;
  bool meta = false;
  bool alt = false;
  bool shift = false;
  // Valid while this lives.
  browser::KeyChord chord() const {
    return {.key = name, .ctrl = ctrl, .meta = meta, .alt = alt, .shift = shift};
  }
};

PressedKey pressed_key(const GdkEventKey* event);

}  // namespace tov::platform
