// What one bookmark change costs the main thread with a large bookmark list: the change command
// and, for every window, the re-read of both lists that its `bookmarks-changed` brings, as the
// command road runs them (an at-once command and the text of its answer on the main thread; a
// task's work, answer text included, on a worker, which is left out of the figure).
// With --all-at-once every bookmark command runs on the main thread, as they all did before
// they became tasks: the figure of the work that moved off it.
//   bookmark_change_bench [--all-at-once] [runs, default 9] [windows, default 3]

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/command.h"
#include "store/bookmark_commands.h"
#include "store/store.h"
#include "support/timing.h"

using namespace tov;
using namespace tov::store;
using tov::bench::Clock;

namespace {

// The main thread of the benchmark: tasks and blocking work are queued and run after the
// clock stops, as a worker would run them beside the main thread.
class BenchApp : public App {
 public:
  void emit(std::string_view, const Json&) override {}
  void emit_to(std::string_view, std::string_view, const Json&) override {}
  bool window_listens(std::string_view, std::string_view) const override { return true; }
  bool on_main_thread() const override { return true; }
  void post_main(std::function<void()> work) override { work(); }
  void spawn_task(std::function<void()> work) override { m_off_main.push_back(std::move(work)); }
  void spawn_blocking(std::function<void()> work) override {
    m_off_main.push_back(std::move(work));
  }
  void request_exit(int) override {}

  void run_workers() {
    while (!m_off_main.empty()) {
      auto work = std::move(m_off_main.front());
      m_off_main.pop_front();
      work();
    }
  }

 private:
  std::deque<std::function<void()>> m_off_main;
};

// A profile of n bookmarks, ten to a folder.
std::string bookmarks_file(std::size_t n) {
  const std::size_t folders = n / 10;
  std::string out = R"({"next_id":)" + std::to_string(n + folders) + R"(,"items":[)";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ",";
    out += R"({"id":)" + std::to_string(folders + 1 + i) + R"(,"url":"https://example.com/page/)" +
           std::to_string(i) + R"(","title":"A bookmarked page number )" + std::to_string(i) +
           R"(","added_at":1700000000000,"folder":)" + std::to_string(1 + i / 10) +
           R"(,"position":)" + std::to_string(i % 10) + "}";
  }
  out += R"(],"folders":[)";
  for (std::size_t f = 0; f < folders; ++f) {
    if (f) out += ",";
    out += R"({"id":)" + std::to_string(f + 1) + R"(,"name":"Folder )" + std::to_string(f) +
           R"(","parent":null,"added_at":1700000000000,"position":)" + std::to_string(f) + "}";
  }
  return out + "]}";
}

}  // namespace

int main(int argc, char** argv) {
  bool all_at_once = false;
  if (argc > 1 && std::string_view(argv[1]) == "--all-at-once") {
    all_at_once = true;
    --argc;
    ++argv;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int windows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  char pattern[] = "/tmp/tov-bookmark-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;

  CommandTable table;
  register_bookmark_commands(table);
  if (all_at_once) {
    CommandTable registered;
    register_bookmark_commands(registered);
    registered.for_each([&](const std::string& name, const CommandEntry& entry) {
      table.add(name, RunMode::AtOnce, entry.handler);
    });
  }

  for (std::size_t n : {5000u, 50000u}) {
    {
      std::FILE* f = std::fopen((dir / "bookmarks.json").c_str(), "wb");
      const std::string text = bookmarks_file(n);
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    BenchApp app;
    auto store = Store::load(dir);
    // The running browser writes through its writer thread; its writes are not timed here.
    store->use_writer(std::make_shared<DeferredWriter>(std::chrono::hours(1)));
    app.manage(store);

    // The main thread's part of one command: the dispatch and, for an at-once command, the
    // text of its answer, which the bridge makes on the thread that answers.
    auto on_main = [&](const std::string& name, Json args) {
      dispatch(table, Call{app, name, std::move(args)}, [](CommandResult r) {
        if (r) (void)r->dump();
      });
    };

    std::vector<double> changes, rereads;
    for (int r = 0; r < runs; ++r) {
      const std::string url = "https://example.com/new/" + std::to_string(r);
      auto start = Clock::now();
      on_main("add_bookmark", Json{{"url", url}, {"title", "New"}});
      auto changed = Clock::now();
      for (int w = 0; w < windows; ++w) {
        on_main("get_bookmarks", Json::object());
        on_main("get_bookmark_folders", Json::object());
      }
      auto reread = Clock::now();
      app.run_workers();
      changes.push_back(std::chrono::duration<double, std::milli>(changed - start).count());
      rereads.push_back(std::chrono::duration<double, std::milli>(reread - changed).count());
    }
    std::printf(
        "%sbookmark change, n=%-6zu main thread: change %8.2f ms, re-reads by %d windows "
        "%8.2f ms, total %8.2f ms (medians)\n",
        all_at_once ? "(all at once) " : "", n, bench::median(changes), windows,
        bench::median(rereads), bench::median(changes) + bench::median(rereads));
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
