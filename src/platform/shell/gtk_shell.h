#pragma once

// The GTK implementation of the native services (tov::Shell), and the seams for the platform
// files that need the toolkit objects themselves: the GtkWindow of a label, the WebKitWebView
// of a label, attaching a content view made elsewhere, and the factory that makes content views
// for `create_content_view`.

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/shell.h"
#include "platform/desktop/desktop_dialogs.h"
#include "platform/desktop/desktop_opener.h"
#include "platform/ground/context.h"
#include "platform/interface/interface_view.h"
#include "platform/shell/chrome_keys.h"
#include "platform/windows/native_window.h"

namespace tov::platform {

class ShellApp;
class WindowStateKeeper;

// Makes the web view of a content view (a new reference, or a floating one). It must have its
// own user content manager and must not be related to any interface view.
using ContentViewFactory = std::function<WebKitWebView*(const ContentViewSpec& spec)>;

class GtkShell final : public Shell {
 public:
  struct Options {
    std::string interface_data_dir;
    bool automation = false;
    std::string window_state_file;  // empty: no window-state keeping
  };

  GtkShell(ShellApp& app, const AppContext& context, Options options);
  ~GtkShell() override;

  // ---- Seams for other platform files (main thread) ----
  GtkWindow* gtk_window(std::string_view window_label) const;
  // The interface view of a window (label = window label) or a content view.
  WebKitWebView* web_view(std::string_view view_label) const;
  // Whether the window's interface has said it is ready to draw (its keys have a listener).
  bool interface_drawn(std::string_view window_label) const;
  // The label of a web view this shell knows.
  std::optional<std::string> label_of(WebKitWebView* view) const;
  // Places a web view made elsewhere (a popup's related view, a tab of a profile context) over
  // the window. Takes a reference; the shell keeps it until the view is closed or its window
  // goes.
  Status attach_content_view(std::string_view window_label, std::string_view view_label,
                             WebKitWebView* view, const Rect& rect, bool visible);
  void set_content_view_factory(ContentViewFactory factory);
  // The window's last button press (owned by the window), or null.
  GdkEvent* last_button_press(std::string_view window_label) const;
  // Sends a script to the interface view of a window (no result).
  void evaluate_in_interface(std::string_view view_label, const std::string& script);
  // A native move of the window from the last primary press on its interface.
  Status start_dragging(std::string_view window_label);
  // Takes the state of every open window and writes the window-state file.
  void save_window_state();
  // The user asks for the window's close (its close button, the desktop's close): the guard
  // may keep it for now (true), to close it later with close_window. A close the program makes
  // itself (close_window) is not guarded.
  void close_window_as_user(std::string_view label);
  void set_close_guard(std::function<bool(const std::string& label)> guard) {
    m_close_guard = std::move(guard);
  }
  // Where the windows' keys and clicks go while what they are for is still coming.
  ChromeKeys& keys() { return *m_keys; }
  // Whether the window's interface may still act on what the user did: a call of its is still
  // being answered, or a key handed to it has yet to reach its document.
  bool interface_busy(std::string_view window_label) const;
  // The interface views' web context, which the default profile's tabs share.
  InterfaceContext& interface_context() { return *m_interface; }
  // The views a test driver's session is given (automation on only).
  void set_automation_view(std::function<WebKitWebView*(AutomationRequest)> provider) {
    m_interface->set_automation_view(std::move(provider));
  }

  // ---- Shell ----
  Status create_window(const WindowSpec& spec) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  void show_window(std::string_view label) override;
  void show_window_when_drawn(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void focus_window(std::string_view label) override;
  void close_window(std::string_view label) override;
  void set_window_title(std::string_view label, std::string_view title) override;
  void toggle_maximize(std::string_view label) override;
  void minimize(std::string_view label) override;
  void set_fullscreen(std::string_view label, bool fullscreen) override;
  bool is_fullscreen(std::string_view label) const override;
  bool is_visible(std::string_view label) const override;
  bool is_focused(std::string_view label) const override;
  std::optional<InnerSize> inner_size(std::string_view label) const override;
  int add_window_listener(WindowListener listener) override;
  void remove_window_listener(int id) override;

  Status create_content_view(const ContentViewSpec& spec) override;
  bool has_view(std::string_view view_label) const override;
  std::optional<std::string> window_of_view(std::string_view view_label) const override;
  std::vector<std::string> content_view_labels(std::string_view window_label) const override;
  void close_content_view(std::string_view view_label) override;
  Status move_content_view(std::string_view view_label, std::string_view window_label) override;
  void set_view_rect(std::string_view view_label, const Rect& rect) override;
  void show_view(std::string_view view_label) override;
  void hide_view(std::string_view view_label) override;
  void focus_view(std::string_view view_label) override;
  void load_uri(std::string_view view_label, std::string_view uri) override;
  std::optional<std::string> view_uri(std::string_view view_label) const override;
  void evaluate_script(std::string_view view_label, std::string_view script,
                       ScriptCallback done) override;

  void show_dialog(const DialogRequest& request, DialogCallback done) override;
  // Brings the file dialog open over the window to the front. A dialog the desktop's portal
  // shows is kept above its window by the desktop itself.
  void raise_dialog(std::string_view parent_window);

  void open_uri(std::string_view uri, OpenerCallback done) override;
  void open_path(std::string_view path, OpenerCallback done) override;
  void reveal_path(std::string_view path, OpenerCallback done) override;
  void write_clipboard_text(std::string_view text) override;

  std::vector<std::string> current_deep_links() const override;
  int on_deep_link(DeepLinkCallback callback) override;
  void remove_deep_link_listener(int id) override;
  Status register_deep_link_schemes() override;

 private:
  struct WindowRecord {
    std::unique_ptr<NativeWindow> native;
    std::unique_ptr<InterfaceView> interface;
    bool drawn = false;          // its interface said it is ready to draw
    bool show_pending = false;   // shown once drawn
    bool focus_pending = false;  // focused as it is shown
    guint show_limit = 0;        // the time limit of a pending show
  };
  struct ContentRecord {
    std::string window_label;
    WebKitWebView* view = nullptr;  // our reference
  };

  NativeWindow* native(std::string_view label) const;
  const ContentRecord* content(std::string_view view_label) const;
  void notify(WindowEventKind kind, const std::string& label);
  void on_window_destroyed(const std::string& label);
  void on_interface_drawn(const std::string& label);
  // Ends a pending show of the window: shown, and focused when that was asked meanwhile.
  void reveal(const std::string& label, const char* why);
  void cancel_pending_show(WindowRecord& record);
  void on_interface_message(const std::string& label, std::string message, BridgeReply reply);
  void call_answered(const std::string& label);
  // Puts a new window cascaded beside `beside` (or the window last active), on its screen.
  void place_beside(GtkWindow* window, const std::string& beside);
  WebKitWebView* default_content_view(const ContentViewSpec& spec);

  ShellApp& m_app;
  const AppContext& m_context;
  Options m_options;
  std::unique_ptr<InterfaceContext> m_interface;
  std::unique_ptr<WindowStateKeeper> m_keeper;
  std::unique_ptr<ChromeKeys> m_keys;
  std::map<std::string, WindowRecord, std::less<>> m_windows;
  std::map<std::string, ContentRecord, std::less<>> m_contents;
  std::map<std::string, int, std::less<>> m_calls_in_flight;  // by window
  std::vector<std::pair<int, WindowListener>> m_window_listeners;
  int m_next_listener = 1;
  std::string m_last_active;  // the window that had the keyboard last
  std::function<bool(const std::string&)> m_close_guard;
  std::set<std::string, std::less<>> m_unguarded_closes;  // close_window's, on their way
  ContentViewFactory m_factory;
  WebKitWebContext* m_default_content_context = nullptr;
  GdkPixbuf* m_icon = nullptr;
  DesktopOpener m_opener;
  DesktopDialogs m_dialogs;
};

}  // namespace tov::platform
