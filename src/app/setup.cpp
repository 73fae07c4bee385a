#include "app/setup.h"

#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/browser_hooks.h"
#include "app/crashed_session.h"
#include "app/early_restore.h"
#include "app/run_events.h"
#include "app/session.h"
#include "app/staged_update.h"
#include "app/start_windows.h"
#include "app/window_events.h"
#include "base/clock.h"
#include "base/deferred_writer.h"
#include "base/paths.h"
#include "base/private_files.h"
#include "base/site_rule.h"
#include "browser/model/browser_state.h"
#include "browser/navigation/signin_handoff.h"
#include "browser/tabs/browser_tab_operations.h"
#include "kestrany_id/secret_service_keyring.h"
#include "kestrany_id/signin_callback.h"
#include "kofra/page/page_vault.h"
#include "kofra/vault_state.h"
#include "permission_engine/permission_requests.h"
#include "permissions/permission_file.h"
#include "permissions/permission_stores.h"
#include "store/history_cleared.h"
#include "store/run_state.h"
#include "store/store.h"
#include "update/update_check.h"
#include "update/update_runtime.h"

namespace tov {

namespace {

void print_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Addresses of the program's URL scheme, and its registration with the desktop.
// Every link (a second start's arguments arrive the same way) goes to the sign-in callback,
// which ignores what is not its own.
void set_up_deep_links(App& app, Shell& shell) {
  shell.on_deep_link([&app](const std::vector<std::string>& urls) {
    for (const auto& url : deep_link_urls_to_hand_on(urls)) {
      kestrany_id::handle_deep_link_url(app, url);
    }
  });
  for (const auto& url : deep_link_urls_to_hand_on(shell.current_deep_links())) {
    kestrany_id::handle_deep_link_url(app, url);
  }
  if (auto registered = shell.register_deep_link_schemes(); !registered) {
    print_line("[KESTRANY-ID] could not register app callback scheme: " + registered.message());
  }
}

// The system keyring (shared by the sign-in and the vault) and the tabs' road to the sign-in,
// in place before the first link is handed over.
void register_signin(App& app) {
  app.manage<keyring::Keyring>(std::make_shared<keyring::SecretServiceKeyring>());
  auto handoff = std::make_shared<browser::SigninHandoff>();
  handoff->hand_over = [](App& app, const std::string& url, browser::Gesture gesture) {
    kestrany_id::handle_page_callback(app, url,
                                      gesture == browser::Gesture::User
                                          ? kestrany_id::CallbackRoad::PageByUser
                                          : kestrany_id::CallbackRoad::PageOnItsOwn);
  };
  app.manage(std::move(handoff));
}

// The browser's own folder holds visited addresses and titles: only the user may read it.
// Older builds (and wide file-creation masks) left it and its files readable by everyone.
// The working folder, used when no data folder can be found, is not the browser's to change.
void keep_private(const std::filesystem::path& folder) {
  if (!folder.is_absolute()) return;
  if (auto tightened = tighten_private_folder(folder); !tightened) {
    print_line("tovrelin: " + tightened.message());
  }
}

// The exit events save the session and record the run as clean. Tabs kept from a crash were
// offered during this run: whether taken or not, they do not outlive it.
void install_exit_hook(const std::filesystem::path& session_file) {
  add_run_event_hook([session_file](App& app, const RunEvent&) {
    save_session(app);
    // Everything still waiting for the writer reaches the disk before the run counts as clean.
    if (auto writer = app.try_state<DeferredWriter>()) {
      drop_crashed_session(session_file, *writer);
      writer->flush();
    }
    record_clean_exit(app);
  });
}

// Tabs kept from a crash hold addresses and titles: they go with the history, and the windows
// that offered them stop offering them; nor does the crash banner speak of reopened tabs then.
void drop_crashed_session_with_history(App& app, const std::filesystem::path& session_file) {
  std::weak_ptr<DeferredWriter> weak = app.try_state<DeferredWriter>();
  store::on_history_cleared([&app, weak, session_file] {
    if (auto reopened = app.try_state<CrashedTabsReopened>(); reopened && reopened->forget()) {
      app.emit(kCrashedSessionChangedEvent, nullptr);
    }
    if (auto writer = weak.lock()) {
      drop_crashed_session(session_file, *writer,
                           [&app] { app.emit(kCrashedSessionChangedEvent, nullptr); });
    }
  });
}

// The managed states of site permissions, the updater and the vault, with their start-up lines.
void register_other_states(App& app, const std::filesystem::path& data_dir) {
  app.manage(std::make_shared<update::UpdateRuntime>());
  auto site_store = permissions::SitePermissionStore::from_file(
      data_dir, permissions::load_permission_file(data_dir));
  if (auto writer = app.try_state<DeferredWriter>()) site_store->use_writer(writer);
  app.manage(site_store);
  app.manage(std::make_shared<permissions::PrivateSitePermissions>());
  app.manage(std::make_shared<permissions::PermissionBroker>());
  permissions::install_permission_hooks(app);
  app.manage(std::make_shared<kofra::VaultState>());
  kofra::install_page_vault(app);
  // The system's public suffix list may be newer than the library's: read off the main thread.
  app.spawn_blocking([] { load_newest_public_suffixes(); });
  print_line("[PERMISSION] engine support: " +
             std::string(permissions::engine_support_name(permissions::kEngineSupport)) +
             " (this platform)");
  print_line("[USER-AGENT] content webviews present: the engine's own string");
  print_line("[PASSKEY] support: unverified - this platform has never been built or run");
}

// The main window, or on a profile that has not been through first-run setup the setup window.
Status bring_up_first_window(App& app, Shell& shell) {
  if (!shell.has_window("main")) fatal("main window must exist");
  if (app.state<store::Store>().bui_complete()) {
    // Shown once its interface can draw itself, never as an empty frame.
    app.post_main([&shell] { shell.show_window_when_drawn("main"); });
    return ok_status();
  }
  if (auto created = shell.create_window(setup_window_spec()); !created) return created.error();
  shell.show_window_when_drawn("setup");
  shell.add_window_listener([&app](const WindowEvent& event) {
    if (event.label == "setup" && event.kind == WindowEventKind::Destroyed) {
      on_setup_window_destroyed(app);
    }
  });
  return ok_status();
}

BrowserWindowEvent browser_event_of(WindowEventKind kind) {
  switch (kind) {
    case WindowEventKind::Resized:
      return BrowserWindowEvent::Resized;
    case WindowEventKind::ScaleChanged:
      return BrowserWindowEvent::ScaleChanged;
    case WindowEventKind::Destroyed:
      return BrowserWindowEvent::Destroyed;
    default:
      return BrowserWindowEvent::Other;
  }
}

// The main window's size, scale and end reach the browser-window handler.
void watch_main_window(App& app, Shell& shell) {
  shell.add_window_listener([&app](const WindowEvent& event) {
    if (event.label != "main") return;
    browser::BrowserTabOperations ops(app);
    on_browser_window_event(app, ops, "main", browser_event_of(event.kind));
  });
}

}  // namespace

WindowSpec setup_window_spec() {
  WindowSpec spec;
  spec.label = "setup";
  spec.title = "Welcome to Tovrelin";
  spec.width = 900;
  spec.height = 660;
  spec.min_width = 760;
  spec.min_height = 600;
  spec.decorated = true;
  spec.resizable = false;
  return spec;
}

std::vector<std::string> deep_link_urls_to_hand_on(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) return {};
  }
  return urls;
}

void on_setup_window_destroyed(App& app) {
  app.state<store::Store>().complete_bui();
  app.emit("bui-completed", nullptr);
  Shell* shell = app.shell();
  if (!shell || !shell->has_window("main")) return;
  app.post_main([shell] { shell->show_window("main"); });
  app.post_main([shell] { shell->focus_window("main"); });
}

Status app_setup(App& app) {
  Shell* shell = app.shell();
  if (!shell) return Error{"the native shell is not running"};

  register_signin(app);
  set_up_deep_links(app, *shell);

  const std::filesystem::path data_dir = app_data_dir();
  keep_private(data_dir);
  keep_private(app_config_dir());
  app.manage(store::Store::load(data_dir));
  keep_unreadable_session(data_dir / "session.json");

  // From here on profile, session and run files are written by a thread of their own, a moment
  // after each change, so the main thread never waits on the disk.
  auto writer = std::make_shared<DeferredWriter>(std::chrono::milliseconds(300));
  app.manage(writer);
  const PreviousRun previous = begin_run_record(data_dir, *writer);
  confirm_staged_update(data_dir, app.state<store::Store>());
  app.state<store::Store>().use_writer(writer);
  register_run_state(app, data_dir, previous);
  // After an unclean end, the tabs this start does not reopen are kept aside for the crash
  // banner, before anything of this run can save over them.
  const bool reopens = app.state<store::Store>().startup() == store::StartupBehaviour::Restore;
  if (previous.outcome == RunOutcome::Unclean && !reopens) {
    keep_crashed_session_aside(data_dir / "session.json", *writer);
  }
  app.manage(
      std::make_shared<CrashedTabsReopened>(previous.outcome == RunOutcome::Unclean && reopens));
  app.manage(std::make_shared<StartWindows>());
  install_exit_hook(data_dir / "session.json");
  drop_crashed_session_with_history(app, data_dir / "session.json");
  install_browser_hooks(app);

  register_other_states(app, data_dir);

  if (auto shown = bring_up_first_window(app, *shell); !shown) return shown;

  app.state<browser::BrowserState>().window_manager.lock()->register_main_window(data_dir);
  print_line("[WINDOW] main window registered: kind=Main profile=default");

  update::start_update_check_if_due(app);
  watch_main_window(app, *shell);
  // The main window's first tabs are made now, beside its loading interface, rather than once
  // it reports ready (it learns of them then); behind the setup window it waits as before.
  app.manage(std::make_shared<EarlyRestores>());
  if (app.state<store::Store>().bui_complete()) app.state<EarlyRestores>().start(app, "main");
  return ok_status();
}

}  // namespace tov
