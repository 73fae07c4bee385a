#include "platform/pages/page_tools_gtk.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/pages/print_dialog.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"
#include "store/dialog_answer.h"

namespace tov::platform {

namespace {

constexpr const char* kInspectorOpenKey = "tov-inspector-open";

// A content view of the shell (never a window's interface view).
WebKitWebView* content_view(GtkShell* shell, std::string_view label) {
  if (!shell || !shell->has_view(label) || shell->has_window(label)) return nullptr;
  return shell->web_view(label);
}

void answer_script(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<browser::ScriptAnswer> done(static_cast<browser::ScriptAnswer*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    if (error) g_error_free(error);
    (*done)(std::nullopt);
    return;
  }
  std::optional<std::string> text;
  if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) {
    text = "null";
  } else if (char* json = jsc_value_to_json(value, 0)) {
    text = json;
    g_free(json);
  }
  g_object_unref(value);
  (*done)(std::move(text));
}

// A snapshot asked of the engine: the areas wanted, and how many of the view's own pixels a CSS
// pixel of its page takes (its zoom).
struct SnapshotAsk {
  ShellApp* app = nullptr;
  browser::SnapshotAnswer done;
  std::vector<browser::PageRect> areas;
  double zoom = 1;
  browser::SnapshotRegion region = browser::SnapshotRegion::Visible;
};

// At most this many pixels make a piece, whatever the zoom and the screen's scale, so cutting
// and judging it take about as long at 500% as at 100%.
constexpr std::size_t kMostPiecePixels = 64 * 1024;

// How many of the rendering's pixels each way make one of the piece's: about one per CSS pixel
// (a border of the page's is never thinner), more for a piece past the bound.
int piece_stride(double scale, int width, int height) {
  int stride = std::max(1, static_cast<int>(std::floor(scale + 1e-6)));
  const auto pixels = [&](int s) {
    return static_cast<std::size_t>((width + s - 1) / s) * static_cast<std::size_t>((height + s - 1) / s);
  };
  while (pixels(stride) > kMostPiecePixels) ++stride;
  return stride;
}

// The piece of the rendering under `area` (CSS pixels), as opaque pixels: each pixel as it
// shows over the view's white, the mean of the rendering's pixels it stands for.
browser::ViewPixels piece_of(const unsigned char* data, int width, int height, int stride,
                             double scale, const browser::PageRect& area) {
  browser::ViewPixels out;
  const int x0 = std::clamp(static_cast<int>(std::floor(area.left * scale)), 0, width);
  const int y0 = std::clamp(static_cast<int>(std::floor(area.top * scale)), 0, height);
  const int x1 = std::clamp(static_cast<int>(std::ceil((area.left + area.width) * scale)), x0, width);
  const int y1 = std::clamp(static_cast<int>(std::ceil((area.top + area.height) * scale)), y0, height);
  const int step = piece_stride(scale, x1 - x0, y1 - y0);
  out.scale = scale / step;
  out.left = static_cast<double>(x0) / step;
  out.top = static_cast<double>(y0) / step;
  out.image.width = (x1 - x0 + step - 1) / step;
  out.image.height = (y1 - y0 + step - 1) / step;
  out.image.pixels.resize(static_cast<std::size_t>(out.image.width) * out.image.height);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(out.image.width) * 4);
  for (int j = 0; j < out.image.height; ++j) {
    std::fill(sums.begin(), sums.end(), 0);
    const int from_y = y0 + j * step;
    const int to_y = std::min(y1, from_y + step);
    for (int y = from_y; y < to_y; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
      for (int x = x0; x < x1; ++x) {
        // Premultiplied native-endian ARGB: over white, each channel gains what alpha leaves.
        const std::uint32_t p = row[x];
        const std::uint32_t left_over = 255 - (p >> 24);
        std::uint32_t* sum = &sums[static_cast<std::size_t>((x - x0) / step) * 4];
        sum[0] += std::min<std::uint32_t>(255, ((p >> 16) & 0xff) + left_over);
        sum[1] += std::min<std::uint32_t>(255, ((p >> 8) & 0xff) + left_over);
        sum[2] += std::min<std::uint32_t>(255, (p & 0xff) + left_over);
        sum[3] += 1;
      }
    }
    browser::Rgb* line = &out.image.pixels[static_cast<std::size_t>(j) * out.image.width];
    for (int i = 0; i < out.image.width; ++i) {
      const std::uint32_t* sum = &sums[static_cast<std::size_t>(i) * 4];
      const std::uint32_t n = std::max<std::uint32_t>(1, sum[3]);
      line[i] = browser::Rgb{static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                             static_cast<std::uint8_t>(sum[2] / n)};
    }
  }
  return out;
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotAsk> ask(static_cast<SnapshotAsk*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) g_error_free(error);
  if (!surface) return ask->done(std::nullopt);
  ShellApp* app = ask->app;
  // The visible part is as wide as the view; the whole page is as wide as the page, drawn in the
  // screen's pixels (the view's scale factor to its own).
  int width = gtk_widget_get_allocated_width(GTK_WIDGET(source));
  if (ask->region == browser::SnapshotRegion::Document) {
    width = cairo_image_surface_get_width(surface) / std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(source)));
  }
  cut_snapshot_off_main(
      surface, width, ask->zoom, std::move(ask->areas),
      [app](std::function<void()> work) { app->spawn_task(std::move(work)); },
      [app](std::function<void()> work) { app->post_main(std::move(work)); }, std::move(ask->done));
}

}  // namespace

std::optional<std::vector<browser::ViewPixels>> snapshot_pieces(
    cairo_surface_t* surface, int view_width, double zoom,
    const std::vector<browser::PageRect>& areas) {
  cairo_surface_flush(surface);
  const bool image = cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
                     (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 ||
                      cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24);
  const int width = image ? cairo_image_surface_get_width(surface) : 0;
  const int height = image ? cairo_image_surface_get_height(surface) : 0;
  if (!image || width < 1 || height < 1 || view_width < 1) return std::nullopt;
  // The rendering counts the screen's pixels; the page counts CSS pixels, shown zoomed.
  const double scale = zoom * width / view_width;
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<browser::ViewPixels> pieces;
  for (const auto& area : areas) pieces.push_back(piece_of(pixels, width, height, stride, scale, area));
  return pieces;
}

void cut_snapshot_off_main(cairo_surface_t* surface, int view_width, double zoom,
                           std::vector<browser::PageRect> areas, const WorkPoster& off_main,
                           WorkPoster to_main, browser::SnapshotAnswer done) {
  // The engine's surface is only read meanwhile, by one thread at a time; it is let go where it
  // was made.
  off_main([surface, view_width, zoom, areas = std::move(areas), to_main = std::move(to_main),
            done = std::move(done)]() mutable {
    auto pieces = snapshot_pieces(surface, view_width, zoom, areas);
    to_main([surface, pieces = std::move(pieces), done = std::move(done)]() mutable {
      cairo_surface_destroy(surface);
      done(std::move(pieces));
    });
  });
}

namespace {

void on_inspector_closed(WebKitWebInspector*, gpointer view) {
  g_object_set_data(G_OBJECT(view), kInspectorOpenKey, nullptr);
}

}  // namespace

bool PageToolsGtk::evaluate(std::string_view view_label, std::string script,
                            browser::ScriptAnswer done) {
  auto answer = std::make_shared<browser::ScriptAnswer>(std::move(done));
  m_app.post_main([this, label = std::string(view_label), script = std::move(script), answer] {
    WebKitWebView* view = content_view(m_app.gtk_shell(), label);
    if (!view) {
      (*answer)(std::nullopt);
      return;
    }
    const std::string world(browser::kToolsWorld);
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        world.c_str(), nullptr, nullptr, answer_script,
                                        new browser::ScriptAnswer(std::move(*answer)));
  });
  return true;
}

Status PageToolsGtk::print(std::string_view view_label) {
  m_app.post_main([this, label = std::string(view_label)] {
    if (WebKitWebView* view = content_view(m_app.gtk_shell(), label)) {
      show_print_dialog(view, nullptr);
    }
  });
  return ok_status();
}

std::optional<bool> PageToolsGtk::inspector_open(std::string_view view_label) {
  return m_app.run_main_sync([&]() -> std::optional<bool> {
    WebKitWebView* view = content_view(m_app.gtk_shell(), view_label);
    if (!view) return std::nullopt;
    return g_object_get_data(G_OBJECT(view), kInspectorOpenKey) != nullptr;
  });
}

void PageToolsGtk::set_inspector_open(std::string_view view_label, bool open) {
  m_app.post_main([this, label = std::string(view_label), open] {
    WebKitWebView* view = content_view(m_app.gtk_shell(), label);
    if (!view) return;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (!open) {
      webkit_web_inspector_close(inspector);
      g_object_set_data(G_OBJECT(view), kInspectorOpenKey, nullptr);
      return;
    }
    // The inspector exists only while developer extras are on; pages carry them only once asked.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
    if (!g_object_get_data(G_OBJECT(inspector), "tov-closed-watched")) {
      g_object_set_data(G_OBJECT(inspector), "tov-closed-watched", GINT_TO_POINTER(1));
      g_signal_connect_object(inspector, "closed", G_CALLBACK(on_inspector_closed), view,
                              G_CONNECT_DEFAULT);
    }
    g_object_set_data(G_OBJECT(view), kInspectorOpenKey, GINT_TO_POINTER(1));
    webkit_web_inspector_show(inspector);
  });
}

Result<bool> PageToolsGtk::is_fullscreen(std::string_view window_label) {
  return m_app.run_main_sync([&]() -> Result<bool> {
    GtkShell* shell = m_app.gtk_shell();
    if (!shell || !shell->has_window(window_label)) return make_error("window unavailable");
    const bool reported = shell->is_fullscreen(window_label);
    auto it = m_fullscreen.find(window_label);
    if (it == m_fullscreen.end() || it->second.reported != reported) return reported;
    return it->second.wanted;
  });
}

Status PageToolsGtk::set_fullscreen(std::string_view window_label, bool fullscreen) {
  m_app.post_main([this, label = std::string(window_label), fullscreen] {
    GtkShell* shell = m_app.gtk_shell();
    if (!shell || !shell->has_window(label)) return;
    m_fullscreen[label] = FullscreenRequest{fullscreen, shell->is_fullscreen(label)};
    shell->set_fullscreen(label, fullscreen);
  });
  return ok_status();
}

void PageToolsGtk::ask_save_path(const browser::SaveFileRequest& request,
                                 browser::SaveAnswer done) {
  DialogRequest dialog;
  dialog.kind = DialogKind::SaveFile;
  dialog.title = request.title;
  dialog.parent_window = request.parent_window;
  dialog.ends_with_view = request.page_view;
  dialog.start_folder = request.start_folder;
  dialog.file_name = request.file_name;
  FileFilter filter;
  filter.name = request.filter_name;
  for (const auto& extension : request.extensions) filter.patterns.push_back("*." + extension);
  dialog.filters.push_back(std::move(filter));
  store::when_dialog_answers(m_app, std::move(dialog), "the file dialog closed without an answer",
                             [done = std::move(done)](store::DialogAnswer answer) {
                               if (!answer) return done(answer.error());
                               done(browser::SaveChoice{std::move(*answer)});
                             });
}

void PageToolsGtk::snapshot(std::string_view view_label, browser::SnapshotRegion region,
                            std::vector<browser::PageRect> areas, browser::SnapshotAnswer done) {
  m_app.post_main([this, label = std::string(view_label), region, areas = std::move(areas),
                   done = std::move(done)]() mutable {
    WebKitWebView* view = content_view(m_app.gtk_shell(), label);
    if (!view || !gtk_widget_get_mapped(GTK_WIDGET(view))) return done(std::nullopt);
    // What the user sees of the page, or the whole page, as the engine draws it: rendered in the
    // web process without scrolling, the page none the wiser.
    auto* ask = new SnapshotAsk{&m_app, std::move(done), std::move(areas),
                                webkit_web_view_get_zoom_level(view), region};
    webkit_web_view_get_snapshot(view,
                                 region == browser::SnapshotRegion::Document
                                     ? WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT
                                     : WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot, ask);
  });
}

void PageToolsGtk::raise_save_dialog(std::string_view window_label) {
  m_app.post_main([this, label = std::string(window_label)] {
    if (GtkShell* shell = m_app.gtk_shell()) shell->raise_dialog(label);
  });
}

}  // namespace tov::platform
