#pragma once

// A tab's sound, as its web view's engine reports and applies it: the engine tells when the
// view starts or stops playing audio (`apply_audio_state` stores it in the tab's `audio` flag),
// and muting a tab mutes its whole view (`TabViewHost::set_view_muted`). Neither runs in the
// page, so no page script can hide or fake its mark or undo a mute, and every sound of the page
// is silenced: elements in the document or not, and Web Audio.

#include <memory>
#include <string_view>

#include "core/app.h"
#include "core/serial_queue.h"

namespace tov::browser {

// Stores the flag in the first tab with that web-view label; emits `tabs-changed` for its
// window when it changed. The session is not saved for it.
void apply_audio_state(App& app, std::string_view view_label, bool playing);

// The engine's report that the view started or stopped playing: applied on `queue`, the view's
// own, after every report before it, so a burst of changes ends on the engine's last word.
void report_audio_state(App& app, const std::shared_ptr<SerialQueue>& queue,
                        std::string_view view_label, bool playing);

}  // namespace tov::browser
