/*
 * Sets up the shell's page services and fills the slots that give a content web view its scripts
 * and signal handlers. No view is touched here: the work happens later, when a stored hook is
 * called with a content manager or a view. The handler hooks share the one shell passed in, so it
 * must outlive them.
 */
#include "platform/pages/page_wiring.h"

#include <memory>

#include "browser/bridge/page_bridge_script.h"
#include "browser/downloads/download_control.h"
#include "browser/navigation/page_handlers.h"
#include "browser/page_tools/find_script.h"
#include "platform/desktop/desktop_host_gtk.h"
#include "platform/pages/content_hooks.h"
#include "platform/pages/page_host.h"
#include "platform/pages/page_reports_gtk.h"
#include "platform/pages/page_signals.h"
#include "platform/pages/page_tools_gtk.h"
#include "platform/pages/permission_requests.h"
#include "platform/shell/shell_app.h"

namespace tov::platform {

namespace {

using Attach = void (*)(ShellApp&, WebKitWebView*, const ContentViewInfo&);

// Adapts a plain attach function to the hook signature. The App& handed in by the caller is
// ignored in favour of the captured ShellApp pointer, because the attach functions need the
// derived shell type.
ContentHandlerHook hook(ShellApp& app, Attach attach) {
  return [shell_app = &app, attach](App&, WebKitWebView* view, const ContentViewInfo& info) {
    attach(*shell_app, view, info);
  };
}

}  // namespace

void install_page_handlers(ShellApp& app) {
  app.manage<browser::PageHost>(std::make_shared<PageHostGtk>(app));
  app.manage<browser::DesktopHost>(std::make_shared<DesktopHostGtk>(app));
  app.manage(std::make_shared<browser::DownloadTransfers>());
  // One object serves both interfaces below, so page tools and snapshots share its state.
  auto tools = std::make_shared<PageToolsGtk>(app);
  app.manage<browser::PageToolsHost>(tools);
  app.manage<browser::ViewSnapshots>(tools);
  browser::install_autofill_tabs(app);
  set_content_script_hook(ContentScriptSlot::PageBridge, [](WebKitUserContentManager* content,
                                                            const ContentViewInfo& info) {
    // Built anew on each call because the script depends on this view's autofill setting.
    add_top_frame_script_in_world(content, browser::page_bridge_script(info.autofill),
                                  std::string(browser::kToolsWorld));
    add_top_frame_script(content, browser::popup_gate_script());
  });
  set_content_script_hook(
      ContentScriptSlot::Find, [](WebKitUserContentManager* content, const ContentViewInfo&) {
        // Takes nothing from the view, so it is built on the first call and reused afterwards.
        static const std::string script = browser::find_script();
        add_top_frame_script_in_world(content, script, std::string(browser::kToolsWorld));
      });
  set_content_handler_hook(ContentHandlerSlot::Navigation, hook(app, attach_navigation));
  set_content_handler_hook(ContentHandlerSlot::PageLoad, hook(app, attach_page_load));
  set_content_handler_hook(ContentHandlerSlot::Title, hook(app, attach_title));
  set_content_handler_hook(ContentHandlerSlot::NewWindow, hook(app, attach_new_window));
  set_content_handler_hook(ContentHandlerSlot::Download, hook(app, attach_downloads));
  // Its decide-policy handler relies on the navigation handler being connected to the view first,
  // so that refused navigations are already settled.
  set_content_handler_hook(ContentHandlerSlot::Permission, hook(app, attach_permission_requests));
  set_content_handler_hook(ContentHandlerSlot::PageReports, hook(app, attach_page_reports));
}

}  // namespace tov::platform
