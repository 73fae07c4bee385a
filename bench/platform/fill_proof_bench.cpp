// What proving a fill costs: a real web view shows a login form (at the page's zoom of 100%,
// 200% and 500%, with fields of 900 by 120 CSS pixels at 150%, larger than a piece may be, and
// with the form below the fold of a page 3000 CSS pixels tall, proved in the rendering of the
// whole page, at 100% and 200%); a round writes the proof's blank text into the fields, has the engine render the
// page in its own process (the main thread does not wait meanwhile), lets a worker cut the
// fields' pieces out of the rendering, writes the proof's letters, renders and cuts again, writes
// the blank once more, renders and cuts a third time, and judges the three pieces of each field
// on the main thread. Measured natively: the time from the first write to the verdict, and the
// main thread's own work on it by its CPU time (handing the renderings on, judging the pieces).
//   bash scripts/with-session.sh build-test/bench/platform/fill_proof_bench

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/bridge/written_text.h"
#include "platform/pages/page_tools_gtk.h"
#include "support/web_view.h"

using namespace tov;
using bench::Clock;

namespace {

std::string page(int width, int height, int above) {
  const std::string size = "width:" + std::to_string(width) + "px;height:" + std::to_string(height) + "px";
  return R"page(<!doctype html><html><body style="margin:0;background:#f0f0f0">
<div style="margin:40px;margin-top:)page" + std::to_string(above) + R"page(px;padding:24px;background:#fff;display:inline-block;filter:drop-shadow(0 2px 6px #0004)">
<input id="u" style="display:block;box-sizing:border-box;)page" + size + R"page(">
<input id="p" type="password" style="display:block;box-sizing:border-box;margin-top:12px;)page" + size + R"page(">
</div><div style="height:)page" + std::to_string(above) + R"page(px"></div></body></html>)page";
}

// Writes `text` into both fields and answers where their insides stand in the viewport.
std::string write_script(const char* text) {
  return std::string("(function(){var out=[];for(const id of ['u','p']){const el=document.getElementById(id);"
                     "el.value='") + text + "';const b=el.getBoundingClientRect(),cs=getComputedStyle(el);"
         "const l=parseFloat(cs.borderLeftWidth),t=parseFloat(cs.borderTopWidth);"
         "out.push([b.left+l,b.top+t,b.width-2*l,b.height-2*t,parseFloat(cs.fontSize)]);}"
         "return JSON.stringify(out);})()";
}

double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

GThreadPool* workers() {
  static GThreadPool* pool = g_thread_pool_new(
      +[](gpointer work, gpointer) {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(work));
        (*run)();
      },
      nullptr, 1, FALSE, nullptr);
  return pool;
}

struct Round {
  WebKitWebView* view = nullptr;
  double zoom = 1;
  bool whole_page = false;
  std::vector<browser::WrittenField> fields;
  std::vector<browser::ViewPixels> blank;
  std::vector<browser::ViewPixels> ink;
  int stage = 0;
  bool done = false;
  int plain = 0;
  double cpu_us = 0;
};

void next_stage(Round* round);

void on_pieces(Round* round, std::optional<std::vector<browser::ViewPixels>> pieces) {
  const double cpu = thread_cpu_us();
  if (!pieces || pieces->size() != round->fields.size()) {
    round->done = true;
    return;
  }
  if (round->stage < 2) {
    (round->stage == 0 ? round->blank : round->ink) = std::move(*pieces);
    ++round->stage;
    round->cpu_us += thread_cpu_us() - cpu;
    return next_stage(round);
  }
  for (std::size_t i = 0; i < pieces->size(); ++i) {
    if (browser::judge_written_text({round->blank[i], round->ink[i], (*pieces)[i]}, round->fields[i]) ==
        browser::TextSight::Plain) {
      ++round->plain;
    }
  }
  round->cpu_us += thread_cpu_us() - cpu;
  round->done = true;
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  auto* round = static_cast<Round*>(data);
  const double cpu = thread_cpu_us();
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (!surface) {
    round->done = true;
    return;
  }
  std::vector<browser::PageRect> areas;
  for (const auto& f : round->fields) areas.push_back(f.box);
  const int width = round->whole_page ? cairo_image_surface_get_width(surface) /
                                            std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(source)))
                                      : gtk_widget_get_allocated_width(GTK_WIDGET(source));
  platform::cut_snapshot_off_main(
      surface, width, round->zoom, std::move(areas),
      [](std::function<void()> work) {
        g_thread_pool_push(workers(), new std::function<void()>(std::move(work)), nullptr);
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
      [round](std::optional<std::vector<browser::ViewPixels>> pieces) { on_pieces(round, std::move(pieces)); });
  round->cpu_us += thread_cpu_us() - cpu;
}

void on_written(GObject* source, GAsyncResult* result, gpointer data) {
  auto* round = static_cast<Round*>(data);
  const double cpu = thread_cpu_us();
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (!value) {
    round->done = true;
    return;
  }
  char* text = jsc_value_to_string(value);
  round->fields.clear();
  double v[2][5] = {};
  std::sscanf(text, "[[%lf,%lf,%lf,%lf,%lf],[%lf,%lf,%lf,%lf,%lf]]", &v[0][0], &v[0][1], &v[0][2],
              &v[0][3], &v[0][4], &v[1][0], &v[1][1], &v[1][2], &v[1][3], &v[1][4]);
  for (auto& f : v) round->fields.push_back({{f[0], f[1], f[2], f[3]}, f[4]});
  g_free(text);
  g_object_unref(value);
  round->cpu_us += thread_cpu_us() - cpu;
  webkit_web_view_get_snapshot(round->view,
                               round->whole_page ? WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT
                                                 : WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot, round);
}

void next_stage(Round* round) {
  const std::string script = write_script(round->stage == 1 ? "MwQ0HdGb8N" : "\\u200b");
  webkit_web_view_evaluate_javascript(round->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      on_written, round);
}

}  // namespace

int main() {
  if (!bench::start_gui_bench("fill-proof-bench")) return 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  struct Setting {
    const char* name;
    int width, height;
    double zoom;
    int above = 40;
  };
  const Setting settings[] = {{"240x28 at 100%", 240, 28, 1},
                              {"240x28 at 200%", 240, 28, 2},
                              {"240x28 at 500%", 240, 28, 5},
                              {"900x120 at 150%", 900, 120, 1.5},
                              {"240x28 below the fold at 100%", 240, 28, 1, 1500},
                              {"240x28 below the fold at 200%", 240, 28, 2, 1500}};
  for (const auto& setting : settings) {
    bool loaded = false;
    const gulong id = g_signal_connect(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
          if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
        }),
        &loaded);
    webkit_web_view_load_html(view, page(setting.width, setting.height, setting.above).c_str(),
                              "http://bench.test/");
    if (!bench::spin_until([&] { return loaded; }, std::chrono::seconds(60))) return 1;
    g_signal_handler_disconnect(view, id);
    webkit_web_view_set_zoom_level(view, setting.zoom);
    std::vector<double> totals, cpus;
    int plain = 0, rounds = 0;
    for (int i = 0; i < 45; ++i) {
      Round round;
      round.view = view;
      round.zoom = setting.zoom;
      round.whole_page = setting.above > 100;
      const auto start = Clock::now();
      next_stage(&round);
      if (!bench::spin_until([&] { return round.done; }, std::chrono::seconds(30))) return 1;
      if (i < 5) continue;  // warming up
      totals.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      cpus.push_back(round.cpu_us);
      plain += round.plain;
      ++rounds;
    }
    std::printf("%s: proof median %.1f ms (p95 %.1f), main thread CPU median %.0f us (p95 %.0f), "
                "fields shown %d of %d\n",
                setting.name, bench::median(totals), bench::percentile(totals, 95),
                bench::median(cpus), bench::percentile(cpus, 95), plain, rounds * 2);
  }
  gtk_widget_destroy(window);
  return 0;
}
