/*
 * Decides what becomes of a page's request for a new window. `on_new_window` sorts the address:
 * sign-in callbacks and external schemes are handed on or refused, and only http and https go
 * further. Those become a `PopupRequest` that a spawned task passes to `open_popup`. Whether the
 * request carries a size then settles its form: without one the opener's window is asked to open a
 * tab, with one a popup window is opened and sized.
 */
#include "browser/popups.h"

#include <algorithm>
#include <cmath>

#include "browser/address_log.h"
#include "browser/page_handlers.h"
#include "browser/page_host.h"
#include "browser/signin_address.h"
#include "browser/signin_handoff.h"
#include "browser/tab_ops.h"
#include "browser/web_address.h"
#include "store/store.h"

namespace tov::browser {

namespace {

double clamp_side(double value, double low, double high) {
  // Infinity and NaN both become the lower bound; `std::clamp` alone would let NaN through.
  if (!std::isfinite(value)) return low;
  return std::clamp(value, low, high);
}

Result<std::string> open_popup_window(App& app, const PopupRequest& request) {
  std::optional<WindowRequest> window;
  // The opener's profile and session are copied while the manager is held, and the window is
  // opened only afterwards. An opener that is no longer known leaves `window` empty, which becomes
  // the error below.
  app.state<BrowserState>().window_manager.with([&](WindowManager& manager) {
    const WindowEntry* opener = manager.find_entry(request.opener_window);
    if (!opener) return;
    WindowRequest made;
    made.profile = opener->profile;
    made.session = opener->session;
    made.opener = WindowOpener{request.opener_view, opener->number};
    made.chrome = request.chrome;
    made.kind = WindowKind::Popup;
    window = std::move(made);
  });
  if (!window) return make_error("the window manager has no profile yet");

  SessionTab tab;
  tab.url = request.url;
  tab.active = true;
  return open_browser_window(app, *window, {tab});
}

}  // namespace

PopupSize clamp_popup_size(PopupSize requested) {
  return {clamp_side(requested.width, kPopupMinWidth, kPopupMaxWidth),
          clamp_side(requested.height, kPopupMinHeight, kPopupMaxHeight)};
}

void on_new_window(App& app, std::string_view window_label, std::string_view view_label,
                   std::string_view address, std::optional<PopupSize> requested, Gesture gesture) {
  auto url = parse_url(address);
  if (!url) {
    print_refusal(address);
    return;
  }
  // Nothing opens for the sign-in's addresses: the callback goes to the sign-in.
  if (auto callback = signin_callback_from_redirect(*url)) {
    hand_to_signin(app, callback->serialized);
    return;
  }
  if (is_signin_callback(*url)) {
    hand_to_signin(app, url->serialized);
    return;
  }
  if (is_external_scheme(url->scheme)) {
    // Another program is started only on a user gesture, so a page cannot launch one by itself.
    if (gesture == Gesture::User) {
      open_externally(app, url->serialized);
    } else {
      print_refusal(url->serialized);
    }
    return;
  }
  if (url->scheme != "http" && url->scheme != "https") {
    print_refusal(url->serialized);
    return;
  }
  PopupRequest request;
  // The labels arrive as views, so the request owns copies that outlive this call.
  request.opener_view = std::string(view_label);
  request.opener_window = std::string(window_label);
  request.url = url->serialized;
  // No size means a tab, so the field stays empty instead of getting a default.
  if (requested) request.size = clamp_popup_size(*requested);
  print_diagnostic(std::string("[POPUP] ") + (request.size ? "window " : "tab ") +
                   loggable_address(request.url));
  app.spawn_task([&app, request = std::move(request)] { open_popup(app, request); });
}

void open_popup(App& app, const PopupRequest& request) {
  if (!request.size) {
    const std::optional<std::uint64_t> predecessor =
        last_visit_of_tab(app.state<store::Store>(), request.opener_view);
    Json payload = Json::object();
    payload["url"] = request.url;
    payload["predecessorVisitId"] = json_or_null(predecessor);
    app.emit_to(request.opener_window, "popup-requested", payload);
    return;
  }
  auto label = open_popup_window(app, request);
  if (!label) {
    print_diagnostic("tovrelin: could not open a popup for `" + loggable_address(request.url) +
                     "`: " + label.message());
    return;
  }
  // The size is applied after opening, as it needs the new window's label.
  app.state<PageHost>().size_popup_window(*label, request.size->width, request.size->height);
}

}  // namespace tov::browser
