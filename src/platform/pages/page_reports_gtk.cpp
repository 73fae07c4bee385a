#include "platform/pages/page_reports_gtk.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/site_rule.h"
#include "browser/bridge/page_bridge_script.h"
#include "browser/bridge/page_report_handling.h"
#include "browser/bridge/page_reports.h"
#include "browser/bridge/site_report_budgets.h"
#include "browser/page_tools/page_tools_host.h"
#include "platform/pages/page_signals.h"
#include "platform/shell/shell_app.h"
#include "platform/site_icons/site_icon_fetcher.h"

namespace tov::platform {

namespace {

// Main thread.
browser::SiteReportBudgets& report_budgets() {
  static browser::SiteReportBudgets budgets;
  return budgets;
}

// Whether the user is working in the view: it is shown, in the focused window.
browser::ViewStanding standing_of(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  const bool in_front = gtk_widget_get_mapped(widget) && GTK_IS_WINDOW(window) &&
                        gtk_window_is_active(GTK_WINDOW(window));
  return in_front ? browser::ViewStanding::InFront : browser::ViewStanding::Behind;
}

// Takes from the view's budget and the cap of the site of the page it shows: the views of one
// site, popups its page opened among them, share the cap.
bool take_report(WebKitWebView* view, PageViewData& data, browser::ReportWeight weight) {
  if (data.report_site_of != data.shown_address) {
    data.report_site = site_of_address(data.shown_address);
    data.report_site_of = data.shown_address;
  }
  return report_budgets().take(data.report_site, data.is_private, data.view_label,
                               standing_of(view), weight);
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
  // A page posting reports in a loop spends its budgets, not the main thread.
  if (!take_report(view, *data, browser::ReportWeight::Plain)) return;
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
  if (auto* icon = std::get_if<browser::IconReport>(&sent->report)) {
    want_site_icon(*data->app, view, data->view_label, icon->address, *document);
    return;
  }
  if (browser::report_weight(sent->report) == browser::ReportWeight::Vault &&
      !take_report(view, *data, browser::ReportWeight::Vault)) {
    return;
  }
  browser::ReportSource source{current_window(*data), data->view_label, std::move(*document)};
  browser::on_page_report(*data->app, source, std::move(sent->report));
}

}  // namespace

void attach_page_reports(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info) {
  page_view_data(app, view, info).is_private = info.is_private;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const std::string world(browser::kToolsWorld);
  const std::string signal = std::string("script-message-received::") + browser::kPageReportChannel;
  // Connected before registering, and only for as long as the view lives.
  g_signal_connect_object(content, signal.c_str(), G_CALLBACK(on_report), view, G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, browser::kPageReportChannel, world.c_str());
  track_site_icons(view, info.view_label, info.is_private);
}

}  // namespace tov::platform
