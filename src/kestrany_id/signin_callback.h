#pragma once

// The sign-in callback tovrelin://auth/callback, from whichever road it arrives: checked
// against the pending login, then handed to the token exchange or reported as a failure with
// the event `kestrany-id-auth-result`.

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "core/app.h"

namespace tov::kestrany_id {

inline constexpr const char* kAuthResultEvent = "kestrany-id-auth-result";

// Where a callback address came from. The desktop's (a link opened outside the browser, a second
// start) is answered in full and brings the main window forward. A page's navigation is
// answered only while a sign-in waits (any page can navigate there), and brings no window
// forward unless the user's own gesture started it.
enum class CallbackRoad { Desktop, PageByUser, PageOnItsOwn };

// Starts the callback's handling as a task and returns at once. Any address may be handed
// over: one that is not the callback is ignored.
void handle_deep_link_url(App& app, const std::string& url);
// The same for an address a tab's page navigated to.
void handle_page_callback(App& app, const std::string& url, CallbackRoad road);

// The task itself (runs on the calling thread).
void handle_signin_callback(App& app, const std::string& url,
                            CallbackRoad road = CallbackRoad::Desktop);

// The callback's query as a map; a name given twice makes it ambiguous.
struct AmbiguousQuery {};
std::variant<std::map<std::string, std::string>, AmbiguousQuery> callback_parameters(
    std::string_view query);

// {"success": false, "message": text} to every window, then shows and focuses `main` when it
// exists and `raise` says so.
enum class RaiseMain { No, Yes };
void report_signin_result(App& app, const std::string& failure, RaiseMain raise = RaiseMain::Yes);
// {"success": true, "message": null} when `main` exists, then shows and focuses it.
void report_signin_success(App& app);

Json signin_result(bool success, const std::string* message);

}  // namespace tov::kestrany_id
