#pragma once

// Hook points of the tab web views for the page scripts and the engine handlers that other
// parts of the browser attach. Every content view gets, in this fixed order, the scripts of the
// filled script slots (then, in private windows, the dark-mode shim) and the handlers of the
// filled handler slots. Slots are filled once at start-up, before the first tab opens; a slot
// filled again replaces its hook.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/app.h"

namespace tov::platform {

struct ContentViewInfo {
  std::string window_label;
  std::string view_label;
  bool is_private = false;
  bool autofill = true;  // the setting when the view was built
};

// Top-frame user scripts injected at document start, in slot order.
enum class ContentScriptSlot { PageBridge, Find };
using ContentScriptHook =
    std::function<void(WebKitUserContentManager* content, const ContentViewInfo& info)>;

// Engine handlers, attached in slot order.
enum class ContentHandlerSlot {
  Navigation,
  PageLoad,
  Title,
  NewWindow,
  Download,
  Permission,
  PageReports
};
using ContentHandlerHook =
    std::function<void(App& app, WebKitWebView* view, const ContentViewInfo& info)>;

void set_content_script_hook(ContentScriptSlot slot, ContentScriptHook hook);
void set_content_handler_hook(ContentHandlerSlot slot, ContentHandlerHook hook);

// Applies the filled slots to a new content view (main thread).
void apply_content_script_hooks(WebKitUserContentManager* content, const ContentViewInfo& info);
void apply_content_handler_hooks(App& app, WebKitWebView* view, const ContentViewInfo& info);

// A top-frame, document-start user script (the form every content script takes).
void add_top_frame_script(WebKitUserContentManager* content, const std::string& source);
// The same in a named script world, whose globals the page's own scripts cannot see.
void add_top_frame_script_in_world(WebKitUserContentManager* content, const std::string& source,
                                   const std::string& world);

}  // namespace tov::platform
