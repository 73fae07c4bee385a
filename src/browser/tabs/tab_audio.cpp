/*
 * Records in a tab whether its view is playing, and tells its window. Reports enter through
 * `report_audio_state`, whose queue runs `apply_audio_state` later; that one announces only real
 * changes.
 */
#include "browser/tabs/tab_audio.h"

#include <string>
#include <vector>

#include "browser/model/browser_state.h"
#include "browser/tabs/tab_command_operations.h"

namespace tov::browser {

void apply_audio_state(App& app, std::string_view view_label, bool playing) {
  const bool changed =
      app.state<BrowserState>().windows.with([&](std::vector<BrowserWindow>& windows) {
        for (auto& window : windows) {
          if (Tab* tab = find_tab_by_label(window.tabs, view_label)) {
            if (tab->audio == playing) return false;
            tab->audio = playing;
            return true;
          }
        }
        return false;
      });
  // Announced outside the `windows` callback, once the record is released.
  if (changed) emit_tabs_changed_for_webview(app, view_label);
}

void report_audio_state(App& app, const std::shared_ptr<SerialQueue>& queue,
                        std::string_view view_label, bool playing) {
  // The label is copied because the view may be gone when the queue runs.
  queue->post(app, [&app, label = std::string(view_label), playing] {
    apply_audio_state(app, label, playing);
  });
}

}  // namespace tov::browser
