#pragma once

// The media-state poll: every two seconds the main thread asks the top document of every tab's
// page whether an audio or video element is playing, and each definite answer updates the
// tab's `audio` flag, announced to its window only when it changed. Pages that do not answer,
// or answer something else, keep their tab's flag.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/app.h"

namespace tov::browser {

enum class AudioAnswer { Playing, Silent, Unknown };

// "1"/"true" playing, "0"/"false" silent, after trimming blanks and the quotes of a JSON string.
AudioAnswer parse_audio_answer(std::string_view text);

// Answers "1" when an element of the top document plays with data ahead, "0" when none does,
// and null from a frame or when it throws.
const std::string& media_state_script();

// Main thread: evaluates the script in every tab's content web view; each answer is applied in
// a task.
void poll_audio_state(App& app);
// Stores the flag in the first tab with that web-view label; emits `tabs-changed` for its
// window when it changed. The session is not saved for it.
void apply_audio_state(App& app, std::string_view view_label, bool playing);

// The thread that asks the main thread for a pass every period, on the monotonic clock. It
// never waits for a pass or a page; `stop` ends it (at once, from any thread but its own).
class MediaPoll {
 public:
  static constexpr std::chrono::milliseconds kPeriod{2000};

  explicit MediaPoll(App& app, std::chrono::milliseconds period = kPeriod);
  ~MediaPoll();
  MediaPoll(const MediaPoll&) = delete;
  MediaPoll& operator=(const MediaPoll&) = delete;

  void start();
  void stop();

 private:
  void run();

  App& m_app;
  const std::chrono::milliseconds m_period;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace tov::browser
