#pragma once

// The site icons of the tabs' pages. The engine's own icon database is left off: it decodes
// whatever image a page names in this process, at full size (a 20000 × 20000 PNG of a few hundred
// KiB is 1.6 GB), on the main thread, and keeps the raw bytes on disk. Here the address the page
// names is fetched from a worker, with a bound on the bytes (platform/site_icons/icon_fetch.h),
// decoded by a child process of bounded memory and time (platform/site_icons/icon_decode_child.h),
// and only the small image made of it is kept and becomes the tab's icon. Fetches run a few at a
// time, a few per site, one per view, and recent outcomes are kept per process. Main thread.

#include <webkit2/webkit2.h>

#include <string>

namespace tov::platform {

class ShellApp;

// Keeps the icon state of `view` (kept apart from other windows' when private) for as long as
// the view lives.
void track_site_icons(WebKitWebView* view, const std::string& view_label, bool is_private);

// The page the view shows, at `document`, named `address` as its icon: the tab gets the small
// icon made of it, or none when it is refused.
void want_site_icon(ShellApp& app, WebKitWebView* view, const std::string& view_label,
                    const std::string& address, const std::string& document);

// A new document is shown in the view: an icon named by the one before no longer counts.
void forget_page_icon(const std::string& view_label);

}  // namespace tov::platform
