#pragma once

// What the user makes after the address field's Return is for the page it opens, and goes to it
// as soon as that page is on the screen: once the document its view commits has first been
// drawn, or, where no frame comes (a page whose first screen waits on a script that never
// answers, a page with too little to show), a moment after its commit as its own process counts
// it, or once that process stops answering. Never at its parse or its load: a page drawn at once
// whose rest comes over seconds takes the keys at once. Main thread.

#include <webkit2/webkit2.h>

#include <string_view>

namespace tov::platform {

class ShellApp;

// The view committed a new document: when input waits for it, it is told once that document has
// been drawn (or the moment after the commit ran out).
void watch_first_drawing(ShellApp& app, WebKitWebView* view, std::string_view view_label);

}  // namespace tov::platform
