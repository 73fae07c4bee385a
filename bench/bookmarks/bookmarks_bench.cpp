// Times of the bookmark import on large and hostile files, as medians of several runs at
// doubling sizes: a linear pass shows times that roughly double from one size to the next.
//   bookmarks_bench [runs, default 5]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "store/bookmark_edit.h"
#include "store/bookmark_export.h"
#include "store/bookmark_import.h"
#include "store/bookmark_tree.h"
#include "support/timing.h"

using namespace tov::store;
using tov::bench::median_ms;

namespace {

// A Chromium-family file: n bookmarks spread over folders ten to a folder, nested 3 deep.
std::string chromium_file(std::size_t n) {
  std::string out = R"({"roots":{"bookmark_bar":{"name":"Bar","children":[)";
  for (std::size_t i = 0; i < n; i += 10) {
    if (i) out += ",";
    out += R"({"name":"F)" + std::to_string(i) + R"(","children":[{"name":"G","children":[)";
    for (std::size_t j = i; j < std::min(n, i + 10); ++j) {
      if (j != i) out += ",";
      out += R"({"name":"page )" + std::to_string(j) + R"(","url":"https://example.com/)" +
             std::to_string(j) + R"(","date_added":"13300000000000000"})";
    }
    out += "]}]}";
  }
  return out + "]}}}";
}

// An export document whose every entry names its own folder path.
std::string wide_document(std::size_t n) {
  std::vector<ImportEntry> entries;
  for (std::size_t i = 0; i < n; ++i) {
    entries.push_back({"https://example.com/" + std::to_string(i), "t",
                       FolderPath("A/B" + std::to_string(i % 997) + "/C" + std::to_string(i)), 1});
  }
  return serialize_import_document(entries);
}

// One entry whose folder path has n pieces (a hostile file of a few hundred kilobytes).
std::string deep_document(std::size_t n) {
  std::string path;
  for (std::size_t i = 0; i < n; ++i) path += (i ? "/" : "") + std::to_string(i % 10);
  return serialize_import_document({{"https://deep/", "t", FolderPath(path), 1}});
}

// n bookmarks in one folder whose name is 100 KB long: the path is held once, not n times.
std::string long_name_file(std::size_t n) {
  std::string out =
      R"({"roots":{"other":{"name":")" + std::string(100000, 'n') + R"(","children":[)";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ",";
    out += R"({"url":"https://example.com/)" + std::to_string(i) + R"("})";
  }
  return out + "]}}}";
}

void row(const char* name, std::size_t n, double ms) {
  std::printf("%-44s n=%-7zu median %9.2f ms\n", name, n, ms);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  for (std::size_t n : {10000u, 20000u, 40000u}) {
    auto text = chromium_file(n);
    row("parse chromium file", n, median_ms(runs, [&] { (void)parse_bookmarks_file(text); }));
    auto entries = *parse_bookmarks_file(text);
    row("import into empty profile", n, median_ms(runs, [&] {
          BookmarksFile file;
          import_bookmark_entries(file, entries, 1);
        }));
    BookmarksFile full;
    import_bookmark_entries(full, entries, 1);
    row("import again (all duplicates)", n, median_ms(runs, [&] {
          BookmarksFile file = full;
          import_bookmark_entries(file, entries, 1);
        }));
    row("export", n,
        median_ms(runs, [&] { (void)serialize_import_document(collect_export_entries(full)); }));
    auto wide = *parse_bookmarks_file(wide_document(n));
    row("import one folder path per entry", n, median_ms(runs, [&] {
          BookmarksFile file;
          import_bookmark_entries(file, wide, 1);
        }));
    auto long_name = long_name_file(n);
    row("parse and import under a 100 KB folder name", n, median_ms(runs, [&] {
          BookmarksFile file;
          import_bookmark_entries(file, *parse_bookmarks_file(long_name), 1);
        }));
    auto deep = *parse_bookmarks_file(deep_document(n));
    row("import one entry with a deep folder path", n, median_ms(runs, [&] {
          BookmarksFile file;
          import_bookmark_entries(file, deep, 1);
        }));
  }
  return 0;
}
