// The life of a page's crash count: the load whose process ended is tried once more, and ending
// again before another load starts shows the crashed-tab page; any later load starts over.

#include "browser/navigation/load_crashes.h"

#include <gtest/gtest.h>

#include <string>

namespace tov::browser {
namespace {

struct Row {
  const char* what;
  // In order: 's' a load starts, 'x' the process ends.
  const char* events;
  // For each 'x': 'A' loaded again, 'C' the crashed-tab page.
  const char* answers;
};

const Row kRows[] = {
    {"a first end loads again", "sx", "A"},
    {"an end before any load started loads again", "x", "A"},
    {"the load tried again ending too, as it loads or long after, shows the page", "sxsx", "AC"},
    {"ending twice before the load tried again started shows the page", "sxx", "AC"},
    {"a load after the one tried again starts over (a reload, the same address)", "sxssx", "AA"},
    {"a new load has one try of its own, spent like the first's", "sxssxsx", "AAC"},
    {"before the first page showed, the same", "xsx", "AC"},
    {"each new load has its one try", "sxssxssx", "AAA"},
};

TEST(LoadCrashes, AnswerEachEndOfTheProcessByTheLoadItBelongsTo) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    LoadCrashes crashes;
    std::string answers;
    for (const char* event = row.events; *event; ++event) {
      if (*event == 's') {
        crashes.load_started();
      } else {
        answers += crashes.process_ended() == CrashAnswer::LoadAgain ? 'A' : 'C';
      }
    }
    EXPECT_EQ(answers, row.answers);
  }
}

}  // namespace
}  // namespace tov::browser
