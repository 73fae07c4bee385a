#include "platform/ground/main_thread.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>

namespace tov::platform {

namespace {

std::atomic<std::thread::id> g_main_thread{};

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "work posted to the main thread failed: %s\n", e.what());
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_main_thread() {
  g_main_thread.store(std::this_thread::get_id());
}

bool is_main_thread() {
  return g_main_thread.load() == std::this_thread::get_id();
}

void post_to_main(std::function<void()> work) {
  if (is_main_thread()) {
    work();
    return;
  }
  // An idle source rather than g_main_context_invoke: from a thread that is not the main one,
  // invoke would run the work right there whenever it can acquire the context (for instance
  // before the loop runs). Sources of one priority are dispatched in the order attached.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new std::function<void()>(std::move(work)),
                        free_posted);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace tov::platform
