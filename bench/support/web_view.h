#pragma once

// Main-loop helpers for the benchmarks that drive real web views.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/timing.h"

namespace tov::bench {

// A fresh data and configuration folder for a benchmark that opens windows, and GTK started
// on the display. Answers the folder, or none (with a line saying why) without a display.
inline std::optional<std::filesystem::path> start_gui_bench(const std::string& name) {
  auto root = std::filesystem::temp_directory_path() / ("tovrelin-" + name);
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  if (gtk_init_check(nullptr, nullptr)) return root;
  std::fprintf(stderr, "no display: run under scripts/with-session.sh\n");
  return std::nullopt;
}

// Runs the default main context until `done` or the timeout; idles `idle_us` between empty
// iterations.
inline bool spin_until(const std::function<bool()>& done, std::chrono::seconds timeout,
                       unsigned long idle_us = 200) {
  auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(idle_us);
  }
  return true;
}

// Runs `body` as an async function in the view and answers its value as JSON text (none on
// an error or after the timeout).
inline std::optional<std::string> run_js(WebKitWebView* view, const std::string& body,
                                         std::chrono::seconds timeout,
                                         unsigned long idle_us = 200) {
  struct Out {
    bool done = false;
    std::optional<std::string> json;
  } out;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Out*>(data);
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) {
          char* text = jsc_value_to_json(value, 0);
          if (text) out->json = text;
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &out);
  spin_until([&] { return out.done; }, timeout, idle_us);
  return out.json;
}

}  // namespace tov::bench
