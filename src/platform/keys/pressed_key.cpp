/*
 * Turns a GTK key event into a name and modifier flags, mapping a few named keys by hand and the
 * rest through their Unicode character.
 */
#include "platform/keys/pressed_key.h"

namespace tov::platform {

namespace {

// The key's name as a page would see it; GTK names Shift+Tab ISO_Left_Tab.
std::string key_name(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
      return "Tab";
    case GDK_KEY_F5:
      return "F5";
    case GDK_KEY_F11:
      return "F11";
    case GDK_KEY_F12:
      return "F12";
    case GDK_KEY_Left:
      return "ArrowLeft";
    case GDK_KEY_Right:
      return "ArrowRight";
    default:
      break;
  }
  const gunichar c = gdk_keyval_to_unicode(keyval);
  // Visible ASCII keeps the case typed, "a" or "A"; space (0x20), é (0xe9) and keys without a
  // character (0) give an empty name.
  if (c > 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  return "";
}

}  // namespace

PressedKey pressed_key(const GdkEventKey* event) {
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  PressedKey key;
  // A modifier key's own press gets no name, though its keyval is still kept.
  key.name = event->is_modifier ? std::string() : key_name(event->keyval);
  key.keyval = event->keyval;
  key.ctrl = (mods & GDK_CONTROL_MASK) != 0;
  key.meta = (mods & GDK_META_MASK) != 0;
  key.alt = (mods & GDK_MOD1_MASK) != 0;
  key.shift = (mods & GDK_SHIFT_MASK) != 0;
  return key;
}

}  // namespace tov::platform
