#include "browser/keys/chrome_fields.h"

namespace tov::browser {

std::optional<FieldOpening> keys_after_shortcut(BrowserState& state, std::string_view window_label,
                                                std::string_view intent) {
  const auto opening = field_opened_by(intent);
  if (!opening) return std::nullopt;
  // Only a browser window's chrome has the fields (not the setup window's, say); a popup
  // window's takes no new tabs.
  const bool opens = state.window_manager.with([&](WindowManager& manager) {
    const WindowEntry* entry = manager.find_entry(window_label);
    return entry && (intent != "new-tab" || entry->chrome != ChromeStyle::Minimal);
  });
  return opens ? opening : std::nullopt;
}

bool closes_tabs(BrowserState& state, std::string_view window_label) {
  return state.window_manager.with([&](WindowManager& manager) {
    return manager.find_entry(window_label) != nullptr;
  });
}

}  // namespace tov::browser
