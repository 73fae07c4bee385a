#pragma once

// The engine signals of a content web view, each handed to its handler in the browser model.
// Main thread.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "browser/navigation/load_crashes.h"
#include "core/serial_queue.h"
#include "platform/pages/content_hooks.h"

namespace tov::platform {

class ShellApp;

// What every handler of one content view knows; owned by the view.
enum class OwnNavigation { None, HistoryStep, Reload };

struct PageViewData {
  ShellApp* app = nullptr;
  std::string window_label;  // the window the view was built in
  std::string view_label;
  // The address of the last navigation the policy let through. The engine reports its own
  // address for a navigation the page starts (a link, a script, a history step) only after the
  // load has started, so the start of a load takes its address from here.
  std::string allowed_address;
  // The address of the page the view shows, taken when its load committed: the engine's own
  // address already shows a load asked for next, even one the policy refuses.
  std::string shown_address;
  // Whether the running load has committed, so that its page is the one shown.
  bool load_committed = false;
  // The policy refused the load the browser itself asked the view for; once the engine is
  // idle again the tab is not loading.
  bool own_load_refused = false;
  // The navigation the browser itself asked the view for next, of a kind the engine does not mark
  // as the browser's (a history step, a reload): the page's own of that kind would look alike.
  OwnNavigation own_next = OwnNavigation::None;
  // The address of a navigation the user asked for (the browser's own load, a history step)
  // that has not committed yet, or that the page being left cancelled by starting one of its
  // own: the page's gives way to it.
  std::string user_load;
  // The running load was cancelled (by the next one, by a stop), not failed.
  bool load_cancelled = false;
  // The engine refused the running load's certificate; its failure is an untrusted connection.
  bool tls_refused = false;
  // The running load failed and the interface shows its failure page in the view's place.
  bool failure_shown = false;
  // The ends of the running load's web process: the first is loaded again, the next shows the
  // crashed-tab page.
  browser::LoadCrashes crashes;
  // Whether the view is of a private window.
  bool is_private = false;
  // The site whose report budget the shown page spends, and the address it is the site of.
  std::string report_site;
  std::string report_site_of;
  // The engine's reports of the view's state, applied one after another in the order it made
  // them: tasks of their own could overtake each other on the workers.
  std::shared_ptr<SerialQueue> engine_reports = SerialQueue::create();
};

// The view's data, made on first use.
PageViewData& page_view_data(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);
// The data of a view these handlers know; null for any other view.
PageViewData* find_page_view_data(WebKitWebView* view);
// The browser itself is about to ask the view for a navigation of that kind.
void expect_own_navigation(WebKitWebView* view, OwnNavigation kind);
// The window that hosts the view now (a tab may have moved), else the one it was built in.
std::string current_window(const PageViewData& data);

void attach_navigation(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);
void attach_page_load(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);
void attach_title(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);
void attach_new_window(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);
// Downloads are reported by the view's web context: its handler is connected once per context.
void attach_downloads(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);
// Downloads `url` in `context` again as the failed or cancelled download record `record`; the
// window `window_label` hears of its progress.
void start_download_again(ShellApp& app, WebKitWebContext* context, const std::string& window_label,
                          const std::string& url, std::uint64_t record);

}  // namespace tov::platform
