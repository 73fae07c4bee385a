#include "platform/shell/chrome_keys.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys/keys_world.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"

// The checks of the running holds: whether what a hold waits for may still come, and the end of
// one whose target will not.

namespace tov::platform {

namespace {

// What a hold waits for comes on a busy machine too, seconds late: a hold never lets go while it
// may still come (a window whose interface has yet to draw itself or is busy, a call of its
// still being answered, a page still loading, a dialog of the window the person has yet to
// answer). Every so often a check looks; when nothing seems to be coming, the interface is asked
// once more to finish what it has to do (its next frames); only if it then said nothing either
// does the hold hand what it held to where the window's keyboard is.
constexpr guint kHoldCheckMs = 15000;
// The interface acts on a key in a frame of its own (its field takes the caret in the frame after
// the key): two frames after what it was given, it has said what it does.
constexpr const char* kInterfaceDoneBody =
    "return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() =>"
    " setTimeout(() => done(true)))));";

struct HoldCheck {
  ChromeKeys* keys;
  std::uint64_t number;
  bool asking = false;  // the interface is being asked to finish
};

// A hold waiting for the window's interface to act on what the user did.
bool waits_on_interface(const browser::HoldState& hold) {
  switch (hold.waits_for) {
    case browser::HoldFor::Field:
    case browser::HoldFor::NextTab:
      return true;
    case browser::HoldFor::Page:
      return hold.page_wait == browser::PageWait::Unnamed;
    case browser::HoldFor::Interface:
      return false;
  }
  return false;
}

}  // namespace

void ChromeKeys::check(std::uint64_t number) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, kHoldCheckMs, on_check, new HoldCheck{this, number},
                     [](gpointer p) { delete static_cast<HoldCheck*>(p); });
}

gboolean ChromeKeys::on_check(gpointer data) {
  auto* check = static_cast<HoldCheck*>(data);
  ChromeKeys& keys = *check->keys;
  const auto hold = keys.m_holds.state_of(check->number);
  if (!hold) return G_SOURCE_REMOVE;
  if (check->asking || keys.still_coming(*hold)) return G_SOURCE_CONTINUE;
  GtkShell* shell = keys.m_app.gtk_shell();
  WebKitWebView* interface = shell ? shell->web_view(hold->window) : nullptr;
  if (!waits_on_interface(*hold) || !interface) {
    keys.settle(keys.m_holds.end_unanswered(check->number));
    return G_SOURCE_REMOVE;
  }
  check->asking = true;
  struct Asked {
    ChromeKeys* keys;
    std::uint64_t number;
    HoldCheck* check;  // while the check runs
  };
  webkit_web_view_call_async_javascript_function(
      interface, kInterfaceDoneBody, -1, nullptr, kKeysWorld, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) g_object_unref(value);
        ChromeKeys& keys = *asked->keys;
        const auto hold = keys.m_holds.state_of(asked->number);
        if (!hold) return;
        asked->check->asking = false;
        if (keys.still_coming(*hold)) return;
        keys.settle(keys.m_holds.end_unanswered(asked->number));
      },
      new Asked{&keys, check->number, check});
  return G_SOURCE_CONTINUE;
}

namespace {

// Whether a dialog of the window is up (the page's "Leave page?", a file dialog): the person
// answers it in their own time.
bool dialog_up(GtkWindow* window) {
  GList* tops = gtk_window_list_toplevels();
  bool up = false;
  for (GList* it = tops; it && !up; it = it->next) {
    auto* top = GTK_WINDOW(it->data);
    up = top != window && gtk_window_get_transient_for(top) == window &&
         gtk_widget_get_visible(GTK_WIDGET(top));
  }
  g_list_free(tops);
  return up;
}

}  // namespace

// Whether what the hold waits for may still come. A hold waits only for its own window's things
// (and a new window's hold for the new window): another window still coming holds no other.
bool ChromeKeys::still_coming(const browser::HoldState& hold) const {
  GtkShell* shell = m_app.gtk_shell();
  if (!shell || !shell->has_window(hold.window)) return false;
  if (!shell->interface_drawn(hold.window)) return true;
  if (waits_on_interface(hold) && shell->interface_busy(hold.window)) return true;
  WebKitWebView* interface = shell->web_view(hold.window);
  if (interface && !webkit_web_view_get_is_web_process_responsive(interface)) return true;
  switch (hold.waits_for) {
    case browser::HoldFor::Interface:
      return false;
    case browser::HoldFor::Field: {
      if (hold.opening != browser::FieldOpening::NewWindow) return false;
      const auto labels = shell->window_labels();
      return std::any_of(labels.begin(), labels.end(), [&](const std::string& label) {
        return label != hold.window &&
               std::find(hold.open_windows.begin(), hold.open_windows.end(), label) ==
                   hold.open_windows.end() &&
               !shell->interface_drawn(label);
      });
    }
    case browser::HoldFor::NextTab:
      return dialog_up(shell->gtk_window(hold.window));
    case browser::HoldFor::Page: {
      // A document committed is handed what was held once it is drawn, a moment after its
      // process first ran for it, or once that process stops answering: a check that came
      // between would hand it over before its field had the focus.
      if (hold.page_wait == browser::PageWait::Committed) return true;
      if (hold.page_wait != browser::PageWait::Loading) return false;
      WebKitWebView* page = shell->web_view(hold.page);
      return page && (webkit_web_view_is_loading(page) ||
                      !webkit_web_view_get_is_web_process_responsive(page));
    }
  }
  return false;
}

}  // namespace tov::platform
