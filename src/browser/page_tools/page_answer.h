#pragma once

// Asking a page a question: a script posted into the browser's script world of a content view
// and its answer awaited for a bounded time. Each question has its own one-shot slot, so an
// answer that comes after the wait gave up is dropped and can never be taken for the answer to
// a later question.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "browser/page_tools/page_tools_host.h"

namespace tov::browser {

inline constexpr std::chrono::milliseconds kPageAnswerWait{1500};

// The script's value as JSON text, or why there is none: the script could not be posted, or no
// usable answer came within the wait (counted from the post, evaluation included).
struct PageReply {
  enum class Kind { Answered, NotPosted, NoAnswer };
  Kind kind = Kind::NoAnswer;
  std::string text;
};

// Waits on the calling thread, which must not be the main thread.
PageReply ask_page(PageToolsHost& host, std::string_view view_label, std::string script,
                   std::chrono::milliseconds wait = kPageAnswerWait);

}  // namespace tov::browser
