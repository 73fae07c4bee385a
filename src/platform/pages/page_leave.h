#pragma once

// A page is asked before the user closes it: its tab, its window, or the browser with its last
// window. The engine runs the page's beforeunload; a page that wants to keep what was typed asks
// the person once, in a dialog that holds only its own window ("Leave page?"), and their answer
// is final. The engine lets a page ask only after the user has acted in it. A page that neither
// agrees nor asks within a short time goes all the same. A crash, a signal and the session's
// restore never come here. Main thread.
//
// A page without a beforeunload agrees within the engine's close request. Any other page is not
// taken at the engine's word: the engine gives a page 50 ms to answer and then closes it, and a
// page whose process was slower than that went without its question. Such a page is asked by a
// load of the browser's own, to an address of the browser's that never answers: the engine runs
// the page's beforeunload first and waits for it however long its process takes. A page that lets
// itself go is seen by the request for that address; the load then stays unfinished, so the page
// is still there, as it was, should the close be called off. Nothing the browser keeps hears of
// that load.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/pages/content_hooks.h"

namespace tov::platform {

class ShellApp;

enum class LeaveAnswer { Leave, Stay };
using LeaveDone = std::function<void(LeaveAnswer)>;

// Asks the view's page whether it may go. Leave at once when it agrees at once (`done` is not
// called then); otherwise none, and `done` runs once, later, with the answer. A page already
// being asked is not asked again: `done` waits for that answer.
std::optional<LeaveAnswer> ask_page_to_leave(ShellApp& app, WebKitWebView* view, LeaveDone done);

// The page's own window.close(): true when the user's close of the view is under way already
// (taken here: it is no request of the page's), false otherwise.
bool take_asked_close(WebKitWebView* view);

// The view's before-unload dialog goes through the browser's asking, and the asking navigation
// is hidden from the browser's other handlers: attached before any of them.
void attach_page_leave(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);

// The context serves the address the asking navigations go to. Once per context; before its
// first content view.
void serve_page_leave(WebKitWebContext* context);

// The user closes the window: the pages of its tabs are asked in turn, in strip order, then
// those of tabs opened in it meanwhile. False when every page agreed at once (the window closes
// now); true when the close waits for a page: the window then closes once they have all agreed,
// and stays when the person says Cancel.
bool hold_window_close(ShellApp& app, const std::string& window_label);

// The browser is to end with every window (a restart into an update): the pages of all tabs are
// asked in turn, window after window, as for a window's close, then those of tabs opened
// meanwhile (while a page asks the person), which go with the rest. `done` runs once, with
// Leave when they all agreed (at once, within the call, when none had to ask) and Stay when the
// person kept a page; the pages that let themselves go before it stay as they were then.
void ask_every_page_to_leave(ShellApp& app, LeaveDone done);

// The end all pages agreed to did not come after all: every page that let itself go stays.
void call_back_every_page(ShellApp& app);

}  // namespace tov::platform
