// Medians of the session save that every tab change runs on the changing thread: the snapshot
// with its serialization alone, and the whole save with the durable write, for two windows of
// 60 tabs each; and the read of that file by the restore.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/session.h"
#include "browser/model/browser_state.h"
#include "support/timing.h"

int main() {
  using tov::bench::median_us;
  using namespace tov;
  browser::BrowserState state;
  for (const char* label : {"main", "window-2"}) {
    auto windows = state.windows.lock();
    auto& tabs = browser::window_record(*windows, label).tabs;
    for (int i = 1; i <= 60; ++i) {
      browser::Tab tab;
      tab.id = tab.label = std::string(label) + "-" + std::to_string(i);
      tab.url = "https://example.com/articles/" + std::to_string(i) + "?ref=home#section";
      tab.title = "An article with a reasonably long title, number " + std::to_string(i);
      tab.target = browser::WebTarget{tab.url};
      tab.group_id = i % 5 == 0 ? std::optional<std::string>("g") : std::nullopt;
      tabs.push_back(std::move(tab));
    }
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "tov-session-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  const auto file = dir / "session.json";

  std::size_t bytes = 0;
  const double snapshot =
      median_us(21, 200, [&] { bytes += session_file_json(session_snapshot(state)).size(); });
  const double save = median_us(11, 20, [&] { save_session_to(state, file); });
  const std::string text = session_file_json(session_snapshot(state));
  const double parse =
      median_us(21, 200, [&] { bytes += parse_session_file(text)->windows.size(); });

  std::printf("session of 2 windows x 60 tabs (%zu bytes)\n", text.size());
  std::printf("  snapshot + serialize   median %8.1f us\n", snapshot);
  std::printf("  whole save (durable)   median %8.1f us\n", save);
  std::printf("  read back (strict)     median %8.1f us\n", parse);
  std::filesystem::remove_all(dir);
  return bytes == 0;
}
