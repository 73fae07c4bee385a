// Load and save times of the largest record files: a full history (5,000 visits) and a full
// download list (500 records). Prints the median of several runs of each, in milliseconds.
//
//   store_bench [folder]   (default: a fresh folder under /tmp; the disk matters for saves,
//                           which flush the file and its folder)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "store/store.h"
#include "support/timing.h"

namespace {

using tov::store::Download;
using tov::store::DownloadsFile;
using tov::store::DownloadState;
using tov::store::HistoryEntry;
using tov::store::Save;
using tov::store::Store;

// Fills a store in memory with two full lists, then times saving, reading and extending them. The
// order of the steps matters: the saves create the two files that the size and load steps read,
// and recording visits comes last because it changes the history that the earlier steps expect at
// exactly its cap. Each figure is the median of kRuns calls, so every timed step has to be
// repeatable.
constexpr int kRuns = 25;

// With 25 sorted samples the median is the one at index 25 * 50 / 100 = 12, the thirteenth
// smallest.
double median_ms(const std::function<void()>& work) {
  return tov::bench::median_ms(kRuns, work);
}

std::vector<HistoryEntry> full_history() {
  std::vector<HistoryEntry> history;
  for (std::uint64_t i = 1; i <= tov::store::kHistoryCap; ++i) {
    // Values vary with i so that entries differ: i = 45 gives 45 - 45 % 7 = 42, the predecessor 44
    // and "tab-5". The first entry has no predecessor.
    history.push_back({"https://www.example.org/articles/" + std::to_string(i) + "?ref=feed",
                       "An article title of ordinary length, number " + std::to_string(i),
                       1'760'000'000'000 + i * 60'000, i, i - (i % 7),
                       i > 1 ? std::optional(i - 1) : std::nullopt, "main",
                       "tab-" + std::to_string(i % 40)});
  }
  return history;
}

DownloadsFile full_downloads() {
  DownloadsFile file;
  for (std::uint64_t i = 1; i <= tov::store::kDownloadsCap; ++i) {
    // Ends at the highest id in the list, as each pass overwrites it.
    file.next_id = i;
    file.items.push_back(
        Download{i, "https://downloads.example.net/files/archive-" + std::to_string(i) + ".tar.gz",
                 "archive-" + std::to_string(i) + ".tar.gz",
                 "/home/user/Downloads/archive-" + std::to_string(i) + ".tar.gz",
                 1'760'000'000'000 + i, 1'760'000'100'000 + i, DownloadState::Done, 1'048'576 * i,
                 1'048'576 * i, std::nullopt, std::nullopt});
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder;
  if (argc > 1) {
    folder = argv[1];
  } else {
    // A writable array, because mkdtemp puts the name it chose in place of the X's.
    char pattern[] = "/tmp/tov-store-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    folder = pattern;
  }

  auto store = Store::load(folder);
  // Save::No keeps this filling out of the timed saves. In a folder given by the caller, the
  // history loaded from it is replaced here, and its file by the first save below.
  store->update_history([](std::vector<HistoryEntry>& h) {
    h = full_history();
    return Save::No;
  });
  store->update_downloads([](DownloadsFile& d) {
    d = full_downloads();
    return Save::No;
  });

  double save_history = median_ms([&] { store->save_history(); });
  // The edit changes nothing; answering Save::Yes is what asks for the write being timed.
  double save_downloads =
      median_ms([&] { store->update_downloads([](DownloadsFile&) { return Save::Yes; }); });
  auto history_bytes = std::filesystem::file_size(folder / "history.json");
  auto downloads_bytes = std::filesystem::file_size(folder / "downloads.json");

  double load_history = median_ms([&] {
    auto text = tov::read_file_bytes(folder / "history.json");
    auto entries = tov::store::read_history_file(**text);
    // A failed or short read would give a flattering time, so it ends the benchmark instead.
    if (!entries || entries->size() != tov::store::kHistoryCap) std::abort();
  });
  double load_downloads = median_ms([&] {
    auto text = tov::read_file_bytes(folder / "downloads.json");
    auto file = tov::store::read_downloads_file(**text);
    if (!file || file->items.size() != tov::store::kDownloadsCap) std::abort();
  });
  // Taken outside the timed step, so that only producing the text is measured.
  auto history_copy = store->history();
  double write_history_text = median_ms([&] {
    if (tov::store::write_history_file(history_copy).empty()) std::abort();
  });
  double load_store = median_ms([&] { Store::load(folder); });
  double record_visit = median_ms([&] {
    store->record_visit({"https://www.example.org/new", "main", "tab-1", std::nullopt, 1});
  });

  std::printf("history.json   %zu entries, %ju bytes: load %.2f ms, save %.2f ms\n",
              tov::store::kHistoryCap, static_cast<std::uintmax_t>(history_bytes), load_history,
              save_history);
  std::printf("downloads.json %zu records, %ju bytes: load %.2f ms, save %.2f ms\n",
              tov::store::kDownloadsCap, static_cast<std::uintmax_t>(downloads_bytes),
              load_downloads, save_downloads);
  std::printf("history.json text alone (no disk): %.2f ms\n", write_history_text);
  std::printf("Store::load with both files: %.2f ms\n", load_store);
  std::printf("one visit recorded into a full history (append, cap, save): %.2f ms\n",
              record_visit);
  std::printf("(medians of %d runs; saves include the flush of file and folder)\n", kRuns);
  // Only the folder made here is removed; one named on the command line keeps its files.
  if (argc <= 1) std::filesystem::remove_all(folder);
  return 0;
}
