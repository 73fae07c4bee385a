#include "platform/page_reports_gtk.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "browser/page_bridge_script.h"
#include "browser/page_report_handling.h"
#include "browser/page_reports.h"
#include "browser/page_tools_host.h"
#include "platform/page_signals.h"
#include "platform/shell_app.h"

namespace tov::platform {

namespace {

// The tab strip draws icons at 13 to 16 logical pixels; 32 keeps them sharp at twice the scale.
constexpr int kIconSize = 32;

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<std::string> favicon_data_url(cairo_surface_t* icon) {
  if (!icon || cairo_surface_status(icon) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_t* probe = cairo_create(icon);
  cairo_clip_extents(probe, &x1, &y1, &x2, &y2);
  cairo_destroy(probe);
  const double width = x2 - x1;
  const double height = y2 - y1;
  if (width < 1 || height < 1) return std::nullopt;
  // Never larger than the strip needs: the interface gets a small image of its own, and a page
  // cannot hand it a huge one.
  const double scale = std::min(1.0, kIconSize / std::max(width, height));
  const int out_width = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int out_height = std::max(1, static_cast<int>(std::lround(height * scale)));
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out_width, out_height);
  cairo_t* cr = cairo_create(small);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, icon, -x1, -y1);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  const bool written =
      cairo_surface_write_to_png_stream(small, append_bytes, &png) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(small);
  if (!written || png.empty()) return std::nullopt;
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  std::string url = std::string("data:image/png;base64,") + encoded;
  g_free(encoded);
  return url;
}

namespace {

void read_favicon(WebKitWebView* view) {
  auto* data = find_page_view_data(view);
  if (!data) return;
  browser::set_tab_favicon(*data->app, data->view_label,
                           favicon_data_url(webkit_web_view_get_favicon(view)));
}

void on_favicon(WebKitWebView* view, GParamSpec*, gpointer) {
  read_favicon(view);
}

// A report of the view's top document, from the bridge's world: the only place the channel
// exists. What the page's own world does can never reach here.
void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user) {
  auto* view = WEBKIT_WEB_VIEW(user);
  auto* data = find_page_view_data(view);
  JSCValue* value = result ? webkit_javascript_result_get_js_value(result) : nullptr;
  if (!data || !value || !jsc_value_is_string(value)) return;
  // A view that has shown no document yet has nobody to report for.
  if (data->shown_address.empty()) return;
  // A page posting reports in a loop spends its view's budget, not the main thread.
  if (!data->report_budget.take(browser::ReportWeight::Plain)) return;
  char* text = jsc_value_to_string(value);
  if (!text) return;
  std::optional<browser::SentReport> sent;
  const std::string_view view_text(text);
  if (view_text.size() <= browser::kMaxReportBytes) sent = browser::read_sent_report(view_text);
  g_free(text);
  if (!sent) return;
  // Sent by the page the view showed before its last commit: it speaks for nobody now. The page
  // being loaded may report before its commit is seen here.
  const char* loading = data->load_committed ? nullptr : webkit_web_view_get_uri(view);
  auto document =
      browser::report_document(sent->origin, data->shown_address, loading ? loading : "");
  if (!document) return;
  if (std::holds_alternative<browser::IconReport>(sent->report)) {
    read_favicon(view);
    return;
  }
  if (browser::report_weight(sent->report) == browser::ReportWeight::Vault &&
      !data->report_budget.take(browser::ReportWeight::Vault)) {
    return;
  }
  browser::ReportSource source{current_window(*data), data->view_label, std::move(*document)};
  browser::on_page_report(*data->app, source, std::move(sent->report));
}

}  // namespace

void attach_page_reports(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info) {
  (void)page_view_data(app, view, info);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const std::string world(browser::kToolsWorld);
  const std::string signal = std::string("script-message-received::") + browser::kPageReportChannel;
  // Connected before registering, and only for as long as the view lives.
  g_signal_connect_object(content, signal.c_str(), G_CALLBACK(on_report), view, G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, browser::kPageReportChannel, world.c_str());
  g_signal_connect(view, "notify::favicon", G_CALLBACK(on_favicon), nullptr);
}

}  // namespace tov::platform
