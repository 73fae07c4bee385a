/*
 * Keeps one process-wide table of hooks and runs the filled ones, in slot order, on a new content
 * view. Setters and appliers share the table under one mutex. A view gets the hooks set before its
 * apply call; later ones do not reach it. The script helpers build a WebKit user script and add it
 * to a content manager.
 */
#include "platform/pages/content_hooks.h"

#include <array>
#include <mutex>

namespace tov::platform {

namespace {

struct Slots {
  std::mutex mutex;
  // Both sizes must match the enumerator counts of the slot enums: a slot past the end makes at()
  // throw std::out_of_range.
  std::array<ContentScriptHook, 2> scripts;
  std::array<ContentHandlerHook, 7> handlers;
};

Slots& slots() {
  static Slots instance;
  return instance;
}

}  // namespace

void set_content_script_hook(ContentScriptSlot slot, ContentScriptHook hook) {
  std::lock_guard lock(slots().mutex);
  slots().scripts.at(static_cast<std::size_t>(slot)) = std::move(hook);
}

void set_content_handler_hook(ContentHandlerSlot slot, ContentHandlerHook hook) {
  std::lock_guard lock(slots().mutex);
  slots().handlers.at(static_cast<std::size_t>(slot)) = std::move(hook);
}

void apply_content_script_hooks(WebKitUserContentManager* content, const ContentViewInfo& info) {
  // Copied under the lock, called outside it: a hook that sets a slot would otherwise lock the
  // same mutex twice.
  std::array<ContentScriptHook, 2> hooks;
  {
    std::lock_guard lock(slots().mutex);
    hooks = slots().scripts;
  }
  for (const auto& hook : hooks) {
    if (hook) hook(content, info);
  }
}

void apply_content_handler_hooks(App& app, WebKitWebView* view, const ContentViewInfo& info) {
  std::array<ContentHandlerHook, 7> hooks;
  {
    std::lock_guard lock(slots().mutex);
    hooks = slots().handlers;
  }
  for (const auto& hook : hooks) {
    if (hook) hook(app, view, info);
  }
}

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The manager holds its own reference, so this one is dropped.
  webkit_user_script_unref(script);
}

void add_top_frame_script_in_world(WebKitUserContentManager* content, const std::string& source,
                                   const std::string& world) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace tov::platform
