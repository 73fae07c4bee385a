#pragma once

// What happened to a browser window, as the shell reports it to the window-event handler.

namespace tov {

enum class BrowserWindowEvent { Resized, ScaleChanged, Destroyed, Other };

}  // namespace tov
