/*
 * Turns a script's callback answer into a blocking call with one deadline: the callback fills a
 * shared slot and wakes the waiting thread, which maps the outcome to a PageReply.
 */
#include "browser/page_tools/page_answer.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tov::browser {

namespace {

struct AnswerSlot {
  std::mutex mutex;
  std::condition_variable arrived;
  bool filled = false;
  std::optional<std::string> text;
};

}  // namespace

PageReply ask_page(PageToolsHost& host, std::string_view view_label, std::string script,
                   std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Shared with the callback, which can run after this call has timed out and returned.
  auto slot = std::make_shared<AnswerSlot>();
  const bool posted =
      host.evaluate(view_label, std::move(script), [slot](std::optional<std::string> text) {
        std::lock_guard lock(slot->mutex);
        if (slot->filled) return;
        slot->filled = true;
        slot->text = std::move(text);
        slot->arrived.notify_all();
      });
  if (!posted) return {PageReply::Kind::NotPosted, {}};
  std::unique_lock lock(slot->mutex);
  // The predicate also covers an answer that arrived before the wait began; an answer without text
  // counts as none.
  if (!slot->arrived.wait_until(lock, deadline, [&] { return slot->filled; }) || !slot->text) {
    // A late answer still lands in this slot, which nobody reads any more.
    return {PageReply::Kind::NoAnswer, {}};
  }
  return {PageReply::Kind::Answered, std::move(*slot->text)};
}

}  // namespace tov::browser
