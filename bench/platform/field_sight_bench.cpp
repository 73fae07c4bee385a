// What judging a login field by the view's pixels costs: a real web view shows a login form (at
// the page's zoom of 100% and 200%); the engine renders the visible page in its own process
// (the main thread does not wait meanwhile), a worker cuts the fields' pieces out of the
// rendering, and the main thread then judges them and lets the rendering go. Measured natively:
// the time from asking to the answer, and the main thread's own work on the answer (handing the
// rendering on, then judging the pieces).
//   bash scripts/with-session.sh build-test/bench/platform/field_sight_bench

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <cstdio>
#include <vector>

#include "browser/bridge/field_sight.h"
#include "platform/pages/page_tools_gtk.h"
#include "support/web_view.h"

using namespace tov;
using bench::Clock;

namespace {

constexpr const char* kPage = R"page(<!doctype html><html><body style="margin:0;background:#f0f0f0">
<div style="margin:40px;padding:24px;background:#fff;width:320px;filter:drop-shadow(0 2px 6px #0004)">
<input id="u" style="display:block;box-sizing:border-box;width:240px;height:28px">
<input id="p" type="password" style="display:block;box-sizing:border-box;width:240px;height:28px;margin-top:12px">
</div><p>Sign in to continue.</p></body></html>)page";

// What the fields' styles draw: the engine's own white fields, their bevelled borders of 2 pixels
// drawn in the engine's own look (no colour to check).
browser::FieldMarks white_field() {
  browser::FieldMarks marks;
  marks.ground = browser::Rgb{255, 255, 255};
  marks.own = browser::Paint{browser::Rgb{255, 255, 255}, 1};
  marks.border_widths = {2, 2, 2, 2};
  marks.insets = {3, 4, 3, 4};
  return marks;
}

const std::vector<browser::FieldLook> kFields = {
    {{64, 64, 240, 28}, white_field()},
    {{64, 104, 240, 28}, white_field()},
};

struct Round {
  bool done = false;
  Clock::time_point asked;
  double answer_ms = 0;  // asking to the answer, the main thread free meanwhile
  double main_us = 0;    // the main thread's work on the answer, by the wall clock
  std::atomic<double> cut_us{0};  // the worker's cutting of the pieces, by its CPU time
  std::atomic<bool> cut{false};
  double cpu_us = 0;     // the main thread's work, by its own CPU time (the machine's load aside)
  int plain = 0;
  double zoom = 1;
};

double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// The worker: one thread of a pool, as the browser's task pool.
GThreadPool* workers() {
  static GThreadPool* pool = g_thread_pool_new(
      +[](gpointer work, gpointer) {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(work));
        (*run)();
      },
      nullptr, 1, FALSE, nullptr);
  return pool;
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  auto* round = static_cast<Round*>(data);
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  const auto start = Clock::now();
  const double cpu_start = thread_cpu_us();
  round->answer_ms = std::chrono::duration<double, std::milli>(start - round->asked).count();
  if (!surface) {
    round->done = true;
    return;
  }
  std::vector<browser::PageRect> areas;
  for (const auto& field : kFields) areas.push_back(browser::look_area(field));
  platform::cut_snapshot_off_main(
      surface, gtk_widget_get_allocated_width(GTK_WIDGET(source)), round->zoom, std::move(areas),
      [round](std::function<void()> work) {
        g_thread_pool_push(workers(),
                           new std::function<void()>([round, work = std::move(work)] {
                             const double cut_start = thread_cpu_us();
                             work();
                             round->cut_us = thread_cpu_us() - cut_start;
                             round->cut = true;
                           }),
                           nullptr);
      },
      [](std::function<void()> work) {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            +[](gpointer w) {
              (*static_cast<std::function<void()>*>(w))();
              return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(work)),
            +[](gpointer w) { delete static_cast<std::function<void()>*>(w); });
      },
      [round](std::optional<std::vector<browser::ViewPixels>> pieces) {
        const auto back = Clock::now();
        const double cpu_back = thread_cpu_us();
        for (std::size_t i = 0; pieces && i < pieces->size(); ++i) {
          if (browser::judge_look((*pieces)[i], kFields[i]) == browser::FieldSight::Plain) {
            ++round->plain;
          }
        }
        round->main_us += std::chrono::duration<double, std::micro>(Clock::now() - back).count();
        round->cpu_us += thread_cpu_us() - cpu_back;
        round->done = true;
      });
  round->main_us += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  round->cpu_us += thread_cpu_us() - cpu_start;
}

}  // namespace

int main() {
  if (!bench::start_gui_bench("field-sight-bench")) return 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  bool loaded = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(view, kPage, "http://bench.test/");
  if (!bench::spin_until([&] { return loaded; }, std::chrono::seconds(60))) return 1;
  for (double zoom : {1.0, 2.0}) {
    webkit_web_view_set_zoom_level(view, zoom);
    std::vector<double> answers, mains, cpus, cuts;
    int plain = 0, rounds = 0;
    for (int i = 0; i < 60; ++i) {
      Round round;
      round.zoom = zoom;
      round.asked = Clock::now();
      webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                   WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot, &round);
      if (!bench::spin_until([&] { return round.done && round.cut; }, std::chrono::seconds(30))) return 1;
      if (i < 5) continue;  // warming up
      answers.push_back(round.answer_ms);
      mains.push_back(round.main_us);
      cpus.push_back(round.cpu_us);
      cuts.push_back(round.cut_us);
      plain += round.plain;
      ++rounds;
    }
    std::printf("zoom %.0f%%: answer median %.2f ms (p95 %.2f), main thread median %.0f us "
                "(p95 %.0f), its CPU time median %.0f us (p95 %.0f), fields judged plain %d of %d\n",
                zoom * 100, bench::median(answers), bench::percentile(answers, 95),
                bench::median(mains), bench::percentile(mains, 95), bench::median(cpus),
                bench::percentile(cpus, 95), plain,
                rounds * static_cast<int>(kFields.size()));
    std::printf("  the worker's CPU time cutting the pieces: median %.0f us\n", bench::median(cuts));
  }
  gtk_widget_destroy(window);
  return 0;
}
