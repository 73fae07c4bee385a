#include "platform/shell/content_view_end.h"

namespace tov::platform {

void end_view_engine_state(WebKitWebView* view) {
  // An open inspector outlives the view it inspects: its own view and web process stay until
  // the program ends. Only a view with developer extras on can have one.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (settings && webkit_settings_get_enable_developer_extras(settings)) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
  }
}

}  // namespace tov::platform
