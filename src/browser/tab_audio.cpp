/*
 * Keeps the tabs' `audio` flags in step with their pages by asking at intervals. The `MediaPoll`
 * thread only keeps time and posts `poll_audio_state` to the main thread. That copies the tab
 * labels, runs the script in each view and passes definite answers to `apply_audio_state` in a
 * task. The flag is written under the `windows` lock and the change is announced after it is
 * released.
 */
#include "browser/media_poll.h"

#include <optional>
#include <vector>

#include "browser/browser_state.h"
#include "browser/tab_ops.h"

namespace tov::browser {

AudioAnswer parse_audio_answer(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  // Blank text stops here, since `substr` throws when its start is `npos`.
  if (first == std::string_view::npos) return AudioAnswer::Unknown;
  // A space, `"1"` in quotes and a newline give first 1 and last 3, so 3 characters stay; without
  // the quotes that is Playing.
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (text == "1" || text == "true") return AudioAnswer::Playing;
  if (text == "0" || text == "false") return AudioAnswer::Silent;
  return AudioAnswer::Unknown;
}

const std::string& media_state_script() {
  // readyState above 2: data for at least the next moment of playback is there. A page that
  // throws answers null, so it is not taken for a silent one.
  static const std::string script =
      "(function(){try{if(window.top!==window.self)return null;"
      "var m=document.querySelectorAll('audio, video');"
      "for(var i=0;i<m.length;i++){var e=m[i];"
      "if(!e.paused&&!e.ended&&e.readyState>2)return '1';}"
      "return '0';}catch(e){return null;}})()";
  return script;
}

void poll_audio_state(App& app) {
  auto state = app.try_state<BrowserState>();
  auto host = app.try_state<TabViewHost>();
  if (!state || !host) return;
  std::vector<std::string> labels;
  state->windows.with([&](std::vector<BrowserWindow>& windows) {
    for (const auto& window : windows) {
      for (const auto& tab : window.tabs) labels.push_back(tab.label);
    }
  });
  for (const auto& label : labels) {
    host->eval_page_script(label, media_state_script(), [&app, label](Result<std::string> answer) {
      // A failed evaluation says nothing about the sound, so the flag stays.
      if (!answer) return;
      const AudioAnswer parsed = parse_audio_answer(*answer);
      if (parsed == AudioAnswer::Unknown) return;
      app.spawn_task([&app, label, playing = parsed == AudioAnswer::Playing] {
        apply_audio_state(app, label, playing);
      });
    });
  }
}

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
  if (changed) emit_tabs_changed_for_webview(app, view_label);
}

MediaPoll::MediaPoll(App& app, std::chrono::milliseconds period) : m_app(app), m_period(period) {}

MediaPoll::~MediaPoll() {
  stop();
}

void MediaPoll::start() {
  std::lock_guard lock(m_mutex);
  // `m_stopping` is never cleared, so a stopped poll cannot be started again.
  if (m_thread.joinable() || m_stopping) return;
  m_thread = std::thread([this] { run(); });
}

void MediaPoll::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  // Joined without the mutex, which the thread needs to wake up and see the flag. A thread cannot
  // join itself, hence the id check.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void MediaPoll::run() {
  auto next = std::chrono::steady_clock::now() + m_period;
  std::unique_lock lock(m_mutex);
  while (true) {
    // Spurious wake-ups sleep on until the deadline: only the monotonic clock or a stop counts.
    if (m_wake.wait_until(lock, next, [this] { return m_stopping; })) return;
    lock.unlock();
    m_app.post_main([app = &m_app] { poll_audio_state(*app); });
    lock.lock();
    // Counted from after the post, so delays do not pile up passes: with a 2000 ms period, a post
    // that ends at 2300 puts the next pass at 4300.
    next = std::chrono::steady_clock::now() + m_period;
  }
}

}  // namespace tov::browser
