#include "browser/navigation/popups.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "browser/model/web_address.h"
#include "browser/navigation/address_log.h"
#include "browser/navigation/page_handlers.h"
#include "browser/navigation/page_load_host.h"
#include "browser/navigation/signin_address.h"
#include "browser/navigation/signin_handoff.h"
#include "browser/tabs/tab_command_operations.h"
#include "browser/tabs/tab_view_host.h"
#include "store/store.h"

namespace tov::browser {

namespace {

double clamp_side(double value, double low, double high) {
  if (!std::isfinite(value)) return low;
  return std::clamp(value, low, high);
}

Result<std::string> open_popup_window(App& app, const PopupRequest& request) {
  std::optional<WindowRequest> window;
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

// Where a page's new tab opens: the opener's own window when it takes tabs; a popup's goes to
// the window the popup was opened from (through popups of popups), and when that is gone, to a
// new window of the same kind (a private one stays private).
std::variant<std::string, WindowRequest> tab_home(App& app, const PopupRequest& request) {
  return app.state<BrowserState>().window_manager.with(
      [&](WindowManager& manager) -> std::variant<std::string, WindowRequest> {
        const WindowEntry* entry = manager.find_entry(request.opener_window);
        if (!entry) return request.opener_window;
        const WindowEntry* at = entry;
        for (std::size_t steps = 0; at && steps <= manager.entries.size(); ++steps) {
          if (at->chrome == ChromeStyle::Full) return at->label;
          if (!at->opener) break;
          const std::uint64_t number = at->opener->window_number;
          auto found = std::find_if(manager.entries.begin(), manager.entries.end(),
                                    [&](const WindowEntry& e) { return e.number == number; });
          at = found == manager.entries.end() ? nullptr : &*found;
        }
        return *window_mode_of(manager, entry->label, request.opener_view);
      });
}

}  // namespace

PopupSize clamp_popup_size(PopupSize requested) {
  return {clamp_side(requested.width, kPopupMinWidth, kPopupMaxWidth),
          clamp_side(requested.height, kPopupMinHeight, kPopupMaxHeight)};
}

bool new_window_is_web(std::string_view address) {
  auto url = parse_url(address);
  return url && (url->scheme == "http" || url->scheme == "https");
}

void on_new_window(App& app, std::string_view window_label, std::string_view view_label,
                   std::string_view address, std::optional<PopupSize> requested, Gesture gesture) {
  auto url = parse_url(address);
  if (!url) {
    print_refusal(app, window_label, address);
    return;
  }
  // Nothing opens for the sign-in's addresses: the callback goes to the sign-in.
  if (auto callback = signin_callback_from_redirect(*url)) {
    hand_to_signin(app, callback->serialized, gesture);
    return;
  }
  if (is_signin_callback(*url)) {
    hand_to_signin(app, url->serialized, gesture);
    return;
  }
  if (is_external_scheme(url->scheme)) {
    if (gesture == Gesture::User) {
      open_externally(app, window_label, url->serialized);
    } else {
      print_refusal(app, window_label, url->serialized);
    }
    return;
  }
  // Nor does a page open a window or tab but on the user's own action, one for each action.
  if ((url->scheme != "http" && url->scheme != "https") || gesture != Gesture::User) {
    print_refusal(app, window_label, url->serialized);
    return;
  }
  PopupRequest request;
  request.opener_view = std::string(view_label);
  request.opener_window = std::string(window_label);
  request.url = url->serialized;
  request.gesture = gesture;
  if (requested) request.size = clamp_popup_size(*requested);
  print_diagnostic(std::string("[POPUP] ") + (request.size ? "window " : "tab ") +
                   loggable_address_in(app.state<BrowserState>(), window_label, request.url));
  app.spawn_task([&app, request = std::move(request)] { open_popup(app, request); });
}

void open_popup(App& app, const PopupRequest& request) {
  if (!request.size) {
    auto home = tab_home(app, request);
    if (auto* fresh = std::get_if<WindowRequest>(&home)) {
      SessionTab tab;
      tab.url = request.url;
      tab.active = true;
      auto label = open_browser_window(app, *fresh, {tab});
      if (!label) {
        print_diagnostic(
            "tovrelin: could not open a tab for `" +
            loggable_address_in(app.state<BrowserState>(), request.opener_window, request.url) +
            "`: " + label.message());
      }
      return;
    }
    const std::string& window = std::get<std::string>(home);
    const std::optional<std::uint64_t> predecessor =
        last_visit_of_tab(app.state<store::Store>(), request.opener_view);
    Json payload = Json::object();
    payload["url"] = request.url;
    payload["predecessorVisitId"] = json_or_null(predecessor);
    // The tab remembers the page that opened it: only such a tab may be closed by its script.
    payload["openedBy"] = request.opener_view;
    app.emit_to(window, "popup-requested", payload);
    // The tab opens behind the popup otherwise; the user asked for it (the page bridge lets no
    // new window through without the user's gesture).
    if (window != request.opener_window && request.gesture == Gesture::User) {
      TabViewHost& host = view_host(app);
      if (host.window_exists(window)) host.present_window(window);
    }
    return;
  }
  auto label = open_popup_window(app, request);
  if (!label) {
    print_diagnostic(
        "tovrelin: could not open a popup for `" +
        loggable_address_in(app.state<BrowserState>(), request.opener_window, request.url) +
        "`: " + label.message());
    return;
  }
  app.state<PageHost>().size_popup_window(*label, request.size->width, request.size->height);
}

}  // namespace tov::browser
