#pragma once

// How `set_autofill` reaches the open tabs. The browser registers this as managed state: it
// evaluates the page hook with the new value in every tab's content web view and empties each
// tab's detected autofill fields, sending `tabs-changed` for every tab that had some. Without
// it (no browser windows in this process) there is nothing to tell.

#include <functional>

namespace tov {
class App;
}

namespace tov::store {

struct AutofillTabs {
  std::function<void(App& app, bool enabled)> apply;
};

// The page script that switches the injected autofill hook on or off.
inline const char* autofill_script(bool enabled) {
  return enabled ? "window.__tovrelinSetAutofill && window.__tovrelinSetAutofill(true);"
                 : "window.__tovrelinSetAutofill && window.__tovrelinSetAutofill(false);";
}

}  // namespace tov::store
