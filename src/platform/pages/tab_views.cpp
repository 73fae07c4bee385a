/*
 * Carries the browser's requests about windows and tab pages to the GTK shell, which is used on
 * the main thread. Requests that need an answer wait there through run_main_sync; the others go
 * through `post`, which copies their arguments because the caller may have gone on by the time
 * they run. Building a tab turns its spec into a context key, and the shell then calls back into
 * make_view, which turns the key into a web context and fits the scripts and handlers. The
 * installer at the end ties this together: it shares the interface's context, sets the factory,
 * and drops the data of private sessions after their windows close.
 */
#include "platform/pages/tab_views.h"

#include <cmath>

#include "browser/common/page_scripts.h"
#include "browser/model/browser_state.h"
#include "platform/pages/content_hooks.h"
#include "platform/pages/page_file_chooser.h"
#include "platform/pages/page_leave.h"
#include "platform/pages/page_signals.h"
#include "platform/shell/chrome_keys.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"
#include "store/store.h"

namespace tov::platform {

namespace {

// content_context_key writes these prefixes and context_of strips them again, so both must change
// together. A key with neither prefix stands for a window without a registered profile.
constexpr std::string_view kProfileKey = "profile:";
constexpr std::string_view kPrivateKey = "private:";

// Without a store to ask, autofill counts as on.
bool current_autofill(App& app) {
  auto store = app.try_state<store::Store>();
  return store ? store->autofill() : true;
}

}  // namespace

// Privacy is tested first, so a private window gets its session's key even when its spec also
// names a data folder. A session "s1" gives "private:s1"; a normal window with the folder /data/a
// gives "profile:/data/a".
std::string content_context_key(const browser::TabViewSpec& spec) {
  if (spec.privacy == browser::ViewPrivacy::Private) {
    return std::string(kPrivateKey) + spec.private_session;
  }
  if (spec.data_folder) return std::string(kProfileKey) + spec.data_folder->string();
  return {};
}

TabViews::TabViews(ShellApp& app) : m_app(app) {}

// Dereferences the shell without a test, so it is for code that runs while the shell exists. Work
// that may run during the wind-down goes through `post`, or tests gtk_shell() itself.
GtkShell& TabViews::shell() {
  return *m_app.gtk_shell();
}

template <typename F>
void TabViews::post(F&& work) {
  // Work posted while the application winds down finds no shell any more: it has nothing to do.
  m_app.post_main([this, work = std::forward<F>(work)]() mutable {
    if (GtkShell* gtk = m_app.gtk_shell()) work(*gtk);
  });
}

// A window's interface view carries the window's own label, so has_view alone is true for it as
// well. Excluding window labels keeps operations meant for pages off the interface.
bool TabViews::is_content_view(std::string_view view_label) {
  return shell().has_view(view_label) && !shell().has_window(view_label);
}

// ---- Windows ----------------------------------------------------------------------------------

bool TabViews::window_exists(std::string_view window_label) {
  return m_app.run_main_sync([&] { return shell().has_window(window_label); });
}

// A window of 800 by 600 logical pixels at scale 2 gives {2, 1600, 1200}. A window whose size
// can't be read gives default metrics.
browser::WindowMetrics TabViews::window_metrics(std::string_view window_label) {
  return m_app.run_main_sync([&]() -> browser::WindowMetrics {
    auto size = shell().inner_size(window_label);
    if (!size) return {};
    // The shell measures in logical pixels; the layout takes physical ones and the scale.
    return {size->scale_factor, size->width * size->scale_factor,
            size->height * size->scale_factor};
  });
}

Status TabViews::open_window(std::string_view window_label, std::string_view beside) {
  return m_app.run_main_sync([&]() -> Status {
    if (m_app.context().main_window.label.empty()) return make_error("no window configured");
    WindowSpec spec;
    spec.label = std::string(window_label);
    spec.beside = std::string(beside);
    if (auto created = shell().create_window(spec); !created) return created.error();
    shell().show_window_when_drawn(window_label);
    return ok_status();
  });
}

void TabViews::watch_window(std::string_view window_label,
                            browser::BrowserWindowListener listener) {
  post([label = std::string(window_label), listener = std::move(listener)](GtkShell& shell) {
    // The listener's id is known only once add_window_listener has returned, yet the listener
    // needs it to remove itself. Both sides share this cell, which is filled right after the
    // registration.
    auto id = std::make_shared<int>(0);
    *id = shell.add_window_listener([&shell, label, listener, id](const WindowEvent& event) {
      // The shell reports the events of its other windows here too.
      if (event.label != label) return;
      switch (event.kind) {
        case WindowEventKind::Resized:
          listener(browser::BrowserWindowEvent::Resized);
          break;
        case WindowEventKind::ScaleChanged:
          listener(browser::BrowserWindowEvent::ScaleChanged);
          break;
        case WindowEventKind::Destroyed:
          shell.remove_window_listener(*id);
          listener(browser::BrowserWindowEvent::Destroyed);
          break;
        default:
          break;
      }
    });
  });
}

void TabViews::focus_window(std::string_view window_label) {
  post([label = std::string(window_label)](GtkShell& shell) { shell.focus_window(label); });
}

bool TabViews::window_has_focus(std::string_view window_label) {
  return m_app.run_main_sync([&] {
    // Tests the shell itself instead of calling shell(): with no shell, or no such window, the
    // answer is false.
    GtkShell* gtk = m_app.gtk_shell();
    GtkWindow* window = gtk ? gtk->gtk_window(window_label) : nullptr;
    return window && gtk_window_is_active(window);
  });
}

void TabViews::close_window(std::string_view window_label) {
  post([label = std::string(window_label)](GtkShell& shell) { shell.close_window(label); });
}

void TabViews::present_window(std::string_view window_label) {
  post([label = std::string(window_label)](GtkShell& shell) {
    // A minimized window is restored first, then shown and given the focus.
    if (GtkWindow* window = shell.gtk_window(label)) gtk_window_deiconify(window);
    shell.show_window(label);
    shell.focus_window(label);
  });
}

void TabViews::focus_interface(std::string_view window_label) {
  post([label = std::string(window_label)](GtkShell& shell) {
    if (shell.has_window(label)) shell.focus_view(label);
  });
}

void TabViews::field_took_caret(std::string_view window_label, browser::ChromeField field) {
  post([label = std::string(window_label), field](GtkShell& shell) {
    shell.keys().field_took_caret(label, field);
  });
}

void TabViews::keyboard_back_to_page(std::string_view window_label, browser::ChromeField field,
                                     std::optional<std::string> view) {
  post([this, label = std::string(window_label), field, view = std::move(view)](GtkShell& shell) {
    // The question comes first because ending the hold below changes what ChromeKeys knows of the
    // field. The focus moves before that hold ends, so the window's keyboard is already in its new
    // place when the held input is settled.
    if (shell.keys().page_takes_keyboard_from(label, field)) {
      // A tab without a view of its own shows in the interface.
      if (view && is_content_view(*view)) {
        shell.focus_view(*view);
      } else if (shell.has_window(label)) {
        shell.focus_view(label);
      }
    }
    // Runs even when the page didn't take the keyboard: the field has given it back either way,
    // and its hold must end.
    shell.keys().field_gave_keyboard_back(label, field);
  });
}

void TabViews::hold_keys_for_field(std::string_view window_label) {
  // Keys typed after the click may be on their way already: the hold starts before the next.
  if (m_app.on_main_thread()) {
    // Calls straight through, since a posted hold could start after the next key.
    shell().keys().hold_keys_for_field(window_label);
    return;
  }
  post([label = std::string(window_label)](GtkShell& shell) {
    shell.keys().hold_keys_for_field(label);
  });
}

void TabViews::release_keys_without_field(std::string_view window_label) {
  post([label = std::string(window_label)](GtkShell& shell) {
    shell.keys().release_keys_without_field(label);
  });
}

void TabViews::keys_for_shown_page(std::string_view window_label,
                                   std::optional<std::string> view) {
  post([label = std::string(window_label), view = std::move(view)](GtkShell& shell) {
    // A view label means that page is still coming, and the keys wait for it. No label means the
    // page is shown, and the hold is settled.
    shell.keys().keys_for_shown_page(label, view);
  });
}

void TabViews::address_field_left(std::string_view window_label) {
  post([label = std::string(window_label)](GtkShell& shell) {
    shell.keys().address_field_left(label);
  });
}

// ---- Content web views ---------------------------------------------------------------------

bool TabViews::view_exists(std::string_view view_label) {
  return m_app.run_main_sync([&] { return is_content_view(view_label); });
}

// Runs as one step on the main thread, so no other work there comes between the test for the label
// and the creation of the view.
Result<browser::ViewBuild> TabViews::build_view(const browser::TabViewSpec& spec) {
  return m_app.run_main_sync([&]() -> Result<browser::ViewBuild> {
    // An existing view is left as it is: its rectangle isn't changed and the spec's address isn't
    // loaded.
    if (shell().has_view(spec.view_label)) return browser::ViewBuild::Existing;
    if (spec.privacy == browser::ViewPrivacy::Private) prune_private_sessions();
    ContentViewSpec content;
    content.window_label = spec.window_label;
    content.view_label = spec.view_label;
    content.context_key = content_context_key(spec);
    content.rect = spec.rect;
    content.visible = true;
    // The shell calls make_view while it creates the view, and ContentViewSpec isn't given the
    // autofill choice here. The full spec waits under its label for that call and is erased
    // whether or not the creation succeeded.
    m_pending[spec.view_label] = spec;
    auto created = shell().create_content_view(content);
    m_pending.erase(spec.view_label);
    if (!created) return created.error();
    // Loaded only now, when make_view has already put the scripts and handlers in place, so they
    // are there for the first page.
    shell().load_uri(spec.view_label, spec.url);
    return browser::ViewBuild::Created;
  });
}

// The reverse of content_context_key: "private:s1" asks for the session "s1", and
// "profile:/data/a" for the folder /data/a. Any other key, the empty one included, gets the
// unregistered context.
WebKitWebContext* TabViews::context_of(std::string_view key) {
  if (key.starts_with(kPrivateKey)) {
    return m_contexts.for_private_session(std::string(key.substr(kPrivateKey.size())));
  }
  if (key.starts_with(kProfileKey)) {
    return m_contexts.for_profile(std::string(key.substr(kProfileKey.size())));
  }
  return m_contexts.unregistered();
}

WebKitWebView* TabViews::make_view(const ContentViewSpec& spec) {
  ContentViewInfo info;
  info.window_label = spec.window_label;
  info.view_label = spec.view_label;
  if (auto it = m_pending.find(spec.view_label); it != m_pending.end()) {
    info.autofill = it->second.autofill;
  } else {
    // No build is pending under this label, so the view wasn't asked for through build_view: it
    // takes the setting as it stands now.
    info.autofill = current_autofill(m_app);
  }

  info.is_private = std::string_view(spec.context_key).starts_with(kPrivateKey);
  WebKitWebContext* context = context_of(spec.context_key);
  serve_page_leave(context);

  // Its own content manager: no message handler, so a page can never reach the bridge.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  apply_content_script_hooks(content, info);
  if (info.is_private) add_top_frame_script(content, browser::dark_mode_shim_script());
  // Both properties can be set only at construction, so the context and the content manager must
  // be ready before the view is made.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  // The view holds its own reference to the manager; this drops the one from its creation.
  g_object_unref(content);
  // Ahead of every other handler: the navigation that asks the page is no page's.
  attach_page_leave(m_app, view, info);
  attach_page_file_chooser(view);
  apply_content_handler_hooks(m_app, view, info);
  return view;
}

void TabViews::prune_private_sessions() {
  auto state = m_app.try_state<browser::BrowserState>();
  // Without the browser's state nobody can tell which sessions are live, so none is dropped.
  if (!state) return;
  // The live keys are collected under the window manager's access and used after it is released.
  const auto live = state->window_manager.with(
      [](browser::WindowManager& manager) { return browser::live_private_session_keys(manager); });
  m_contexts.keep_private_sessions(live);
}

// Decides where the keyboard goes when a tab is shown, in this order: it stays with a field being
// typed in, returns to the field the tab was left with, or goes to the page.
void TabViews::focus_shown_tab(std::string_view window_label, std::string_view view_label,
                               browser::TabSwitch how) {
  post([this, window = std::string(window_label), label = std::string(view_label),
        how](GtkShell& shell) {
    GtkWindow* top = shell.gtk_window(window);
    WebKitWebView* interface = shell.web_view(window);
    // The caret flag alone isn't enough: it is what the interface last reported, while the focus
    // may have moved to a page's view since. Both must agree before the field keeps the keys.
    const bool field_has_keys = shell.keys().field_has_caret(window) && top && interface &&
                                gtk_window_get_focus(top) == GTK_WIDGET(interface);
    if (field_has_keys) {
      // The caret stays in the field across this switch, so the window's record of tabs left with
      // a caret is cleared.
      shell.keys().forget_tabs_left(window);
      return;
    }
    // When this returns true, the interface has already been given the focus.
    if (shell.keys().keys_back_to_field(window, label, how)) return;
    // A tab without a view of its own shows in the interface.
    if (is_content_view(label)) {
      shell.focus_view(label);
    } else if (shell.has_window(window)) {
      shell.focus_view(window);
    }
  });
}

void TabViews::tab_left(std::string_view window_label, std::string_view view_label) {
  post([window = std::string(window_label), label = std::string(view_label)](GtkShell& shell) {
    // Has to run before the focus moves to the next tab: the tab is recorded only while the
    // interface still has the keyboard and a field has the caret.
    shell.keys().note_tab_left(window, label);
  });
}

void TabViews::set_new_tab_buttons(std::string_view window_label,
                                   std::vector<browser::Rect> buttons) {
  std::vector<GdkRectangle> rects;
  for (const auto& b : buttons) {
    // Positions round down and sizes round up, each by itself: x 10.6 with width 20.2 becomes 10
    // and 21.
    rects.push_back(
        GdkRectangle{static_cast<int>(std::floor(b.x)), static_cast<int>(std::floor(b.y)),
                     static_cast<int>(std::ceil(b.width)), static_cast<int>(std::ceil(b.height))});
  }
  // Said before the press that follows it: in place by the time the press is handled.
  auto note = [this, window = std::string(window_label), rects = std::move(rects)]() mutable {
    shell().keys().set_new_tab_buttons(window, std::move(rects));
  };
  if (m_app.on_main_thread()) {
    note();
  } else {
    m_app.post_main(std::move(note));
  }
}

void TabViews::note_field_caret(std::string_view window_label, bool has_caret) {
  // Said before the action that shows another tab, it counts for that tab.
  auto note = [this, window = std::string(window_label), has_caret] {
    shell().keys().note_field_caret(window, has_caret);
  };
  // On the main thread the flag is set before this returns, so a focus_shown_tab that follows
  // reads the new value.
  if (m_app.on_main_thread()) {
    note();
  } else {
    m_app.post_main(std::move(note));
  }
}

void TabViews::set_view_rect(std::string_view view_label, const browser::Rect& rect) {
  post([label = std::string(view_label), rect = rect](GtkShell& shell) {
    shell.set_view_rect(label, rect);
  });
}

void TabViews::set_view_zoom(std::string_view view_label, double zoom) {
  post([this, label = std::string(view_label), zoom](GtkShell& shell) {
    // Looked up when the work runs, so a view closed meanwhile is skipped, and a window's label
    // can't zoom the interface.
    if (!is_content_view(label)) return;
    webkit_web_view_set_zoom_level(shell.web_view(label), zoom);
  });
}

void TabViews::show_view(std::string_view view_label) {
  post([label = std::string(view_label)](GtkShell& shell) { shell.show_view(label); });
}

void TabViews::hide_view(std::string_view view_label) {
  post([label = std::string(view_label)](GtkShell& shell) { shell.hide_view(label); });
}

void TabViews::focus_view(std::string_view view_label) {
  post([this, label = std::string(view_label)](GtkShell& shell) {
    if (is_content_view(label)) shell.focus_view(label);
  });
}

void TabViews::close_view(std::string_view view_label) {
  post([this, label = std::string(view_label)](GtkShell& shell) {
    // The key handling forgets the label before the view goes, so that no window returns to this
    // tab's field and no hold goes on waiting for its page.
    shell.keys().forget_tab(label);
    shell.keys().page_view_gone(label);
    shell.close_content_view(label);
  });
}

// Now means nothing stands in the way; Later means the page's answer is still to come. `leave` is
// run from the answer, and only when that is Leave; with any other answer it is dropped.
browser::PageLeave TabViews::ask_to_leave(std::string_view view_label,
                                          std::function<void()> leave) {
  return m_app.run_main_sync([&]() -> browser::PageLeave {
    // Without a page there is nobody to ask, and `leave` isn't called.
    if (!is_content_view(view_label)) return browser::PageLeave::Now;
    auto agreed = ask_page_to_leave(m_app, shell().web_view(view_label),
                                    [leave = std::move(leave)](LeaveAnswer answer) {
                                      if (answer == LeaveAnswer::Leave && leave) leave();
                                    });
    return agreed ? browser::PageLeave::Now : browser::PageLeave::Later;
  });
}

void TabViews::set_view_muted(std::string_view view_label, bool muted) {
  post([this, label = std::string(view_label), muted](GtkShell& shell) {
    if (!is_content_view(label)) return;
    if (WebKitWebView* view = shell.web_view(label)) webkit_web_view_set_is_muted(view, muted);
  });
}

void TabViews::run_page_script(std::string_view view_label, std::string script) {
  post([this, label = std::string(view_label), script = std::move(script)](GtkShell& shell) {
    if (is_content_view(label)) shell.evaluate_script(label, script, [](Result<Json>) {});
  });
}

void TabViews::step_history(std::string_view view_label, int step) {
  post([this, label = std::string(view_label), step](GtkShell& shell) {
    if (!is_content_view(label)) return;
    // Announced before the script runs, because the script is what starts the navigation.
    expect_own_navigation(shell.web_view(label), OwnNavigation::HistoryStep);
    // Only the sign of `step` counts: -3 goes back one entry, while 0 and 2 both go forward one.
    shell.evaluate_script(label, step < 0 ? "history.back()" : "history.forward()",
                          [](Result<Json>) {});
  });
}

// ---- Installation ----------------------------------------------------------------------------

std::shared_ptr<TabViews> install_tab_views(ShellApp& app) {
  auto views = std::make_shared<TabViews>(app);
  TabViews* raw = views.get();
  // The interface keeps its data in the default profile's folder: that profile's tabs use the
  // interface's context, so one network process serves them both.
  InterfaceContext& interface = app.gtk_shell()->interface_context();
  // Done before the factory is set, so the first view of that profile already finds the shared
  // context. An interface without a data folder shares nothing.
  if (!interface.data_dir().empty())
    views->contexts().share_profile(interface.data_dir(), interface.get());
  // The factory holds a plain pointer, so the TabViews must live for as long as the shell may call
  // it.
  app.gtk_shell()->set_content_view_factory(
      [raw](const ContentViewSpec& spec) { return raw->make_view(spec); });
  // A private session ends with its last window: its web data goes once the window's
  // bookkeeping (run by other listeners of the same event) is done.
  std::weak_ptr<TabViews> weak = views;
  // Holds the views weakly: the idle work may run after they are gone, and then does nothing.
  app.gtk_shell()->add_window_listener([weak](const WindowEvent& event) {
    if (event.kind != WindowEventKind::Destroyed) return;
    // Each run gets its own heap copy of the weak pointer. The last function frees it when the
    // source is removed, whether or not the work ran.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          if (auto views = static_cast<std::weak_ptr<TabViews>*>(data)->lock()) {
            views->prune_private_sessions();
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<TabViews>(weak),
        [](gpointer data) { delete static_cast<std::weak_ptr<TabViews>*>(data); });
  });
  // The user's close of a window asks the pages of its tabs first.
  app.gtk_shell()->set_close_guard([shell_app = &app](const std::string& label) {
    return hold_window_close(*shell_app, label);
  });
  // Registered under the interface type, the one content_context_for looks up before casting back.
  app.manage<browser::TabViewHost>(views);
  return views;
}

WebKitWebContext* content_context_for(ShellApp& app, const browser::TabViewSpec& spec) {
  auto host = app.try_state<browser::TabViewHost>();
  // The cast gives null both when no host is managed and when the host is of another type, and the
  // caller then gets a null context.
  auto* views = dynamic_cast<TabViews*>(host.get());
  return views ? views->context_of(content_context_key(spec)) : nullptr;
}

}  // namespace tov::platform
