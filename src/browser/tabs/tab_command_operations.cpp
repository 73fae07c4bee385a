/*
 * Keeps two things in step: the window and tab records in BrowserState and the content web views
 * that TabViewHost owns. Creating, activating and splitting take the same path: the record changes
 * under the windows lock, labels come out of it, and the host then hides, builds, places or shows
 * those views with the lock released. Content views are built through build_tab_webview, which
 * takes its storage from the window's entry and its rectangle from the layout code here. Creating
 * and activating a tab end by sending the tab list and saving the session; split view and
 * add_unloaded_tabs do neither.
 */
#include "browser/tabs/tab_command_operations.h"

#include "base/clock.h"
#include "browser/model/tab_json.h"
#include "browser/model/web_address.h"
#include "browser/model/address_resolver.h"
#include "browser/model/search_engines.h"
#include "browser/tabs/browser_tab_operations.h"
#include "browser/tabs/session_hooks.h"
#include "browser/tabs/split_view.h"
#include "store/store.h"

namespace tov::browser {

TabViewHost& view_host(App& app) {
  return app.state<TabViewHost>();
}

TabSettings read_tab_settings(App& app) {
  auto& store = app.state<store::Store>();
  TabSettings settings;
  // The stored engine choice becomes a query prefix here, so address_to_target is handed a ready
  // string and needs no access to the store.
  settings.search_prefix = std::string(search_prefix(store.search_engine()));
  settings.autofill = store.autofill();
  settings.default_zoom = store.default_zoom();
  settings.memory_saver = store.memory_saver() ? MemorySaver::On : MemorySaver::Off;
  settings.energy_saver = store.energy_saver() ? EnergySaver::On : EnergySaver::Off;
  return settings;
}

// ---- Tab list event --------------------------------------------------------------------------

void emit_tabs_changed(App& app, std::string_view window_label) {
  auto& state = app.state<BrowserState>();
  // The snapshot also creates the window's record, as every lookup of a label does.
  std::vector<Tab> tabs = window_tabs_snapshot(state, window_label);
  // Asked before the list is turned into JSON, so a window that nobody listens in costs a snapshot
  // and no more.
  if (!app.window_listens(window_label, "tabs-changed")) return;
  app.emit_to(window_label, "tabs-changed", Json(tabs_to_ordered_json(tabs)));
}

// Searches the strips for the view's label and copies the window's label out. The inner scope ends
// the windows lock before emit_tabs_changed, which must not run while that lock is held. A label
// that no strip holds ends without an event.
void emit_tabs_changed_for_webview(App& app, std::string_view view_label) {
  auto& state = app.state<BrowserState>();
  std::optional<std::string> window_label;
  {
    auto windows = state.windows.lock();
    for (auto& window : *windows) {
      if (find_tab_by_label(window.tabs, view_label)) {
        window_label = window.label;
        break;
      }
    }
  }
  if (window_label) emit_tabs_changed(app, *window_label);
}

// ---- Layout -----------------------------------------------------------------------------------

namespace {

// Answers a copy of the measures, so the rectangle arithmetic and the host calls that follow run
// without the lock.
LayoutMeasures read_measures(BrowserState& state, std::string_view window_label) {
  auto windows = state.windows.lock();
  return measures_of(window_record(*windows, window_label));
}

}  // namespace

// The metrics come from the host before the windows lock is taken for the measures. The window's
// existence is not tested here: layout_window, create_tab_in_window and activate_tab_in_window
// test it before they get this far.
Rect webview_bounds(App& app, std::string_view window_label) {
  const WindowMetrics metrics = view_host(app).window_metrics(window_label);
  return content_rect(metrics, read_measures(app.state<BrowserState>(), window_label));
}

void layout_window(App& app, std::string_view window_label) {
  auto& state = app.state<BrowserState>();
  TabViewHost& host = view_host(app);
  if (!host.window_exists(window_label)) return;
  const bool split = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    return window_record(windows, window_label).split_view;
  });

  // In single view each tab of the strip gets the same rectangle, the hidden ones too, so a view
  // shown later already has the window's current size. The labels are copied first because
  // set_view_rect is called with the lock released.
  if (!split) {
    const Rect rect = webview_bounds(app, window_label);
    std::vector<std::string> labels;
    state.windows.with([&](std::vector<BrowserWindow>& windows) {
      for (const auto& tab : window_record(windows, window_label).tabs) labels.push_back(tab.label);
    });
    for (const auto& label : labels) host.set_view_rect(label, rect);
    return;
  }

  const WindowMetrics metrics = host.window_metrics(window_label);
  const LayoutMeasures measures = read_measures(state, window_label);
  // Either pane may be missing, and is then skipped. Views outside the two panes are not touched:
  // they keep their old rectangle until the window is laid out as a single view or their tab is
  // activated.
  auto [left, right] = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    return split_view_labels(window_record(windows, window_label));
  });
  const SplitPanes panes = split_panes(metrics, measures);
  if (left) host.set_view_rect(*left, panes.left);
  if (right) host.set_view_rect(*right, panes.right);
}

void set_layout_measure(App& app, std::string_view window_label, Measure measure, double value) {
  const double stored = stored_measure(value);
  app.state<BrowserState>().windows.with([&](std::vector<BrowserWindow>& windows) {
    BrowserWindow& window = window_record(windows, window_label);
    switch (measure) {
      case Measure::ChromeHeight:
        window.chrome_height = stored;
        break;
      case Measure::PanelWidth:
        window.panel_width = stored;
        break;
      case Measure::FindHeight:
        window.find_height = stored;
        break;
    }
  });
  // Has to follow the locked block: layout_window takes the windows lock itself and reads back the
  // measure just stored.
  layout_window(app, window_label);
}

// ---- Content web views ---------------------------------------------------------------------

TabViewSpec view_spec_of_window(App& app, std::string_view window_label) {
  // A window without an entry yields a spec that holds its label alone. The private branch comes
  // first and sets no data folder, so a private window's spec never points at a profile's folder.
  // An ordinary window gets its profile's folder only while both the profile and the session named
  // by its entry are found.
  TabViewSpec spec;
  spec.window_label = std::string(window_label);
  auto manager = app.state<BrowserState>().window_manager.lock();
  if (const WindowEntry* entry = manager->find_entry(window_label)) {
    if (manager->entry_is_private(*entry)) {
      spec.privacy = ViewPrivacy::Private;
      spec.private_session = private_session_key(*manager->find_session(entry->session));
    } else if (const ProfileRecord* profile = manager->find_profile(entry->profile)) {
      if (manager->find_session(entry->session)) spec.data_folder = profile->folder;
    }
  }
  return spec;
}

// Finds or builds the view, in this order: storage fields from the window's entry, then label,
// address, rectangle and autofill, then the host's build, then placement and zoom. The tab's
// record is not touched, so callers clear `sleeping` or add the tab themselves once this succeeds.
Result<ViewBuild> build_tab_webview(App& app, std::string_view window_label,
                                    std::string_view view_label, std::string_view url) {
  auto& state = app.state<BrowserState>();
  TabViewHost& host = view_host(app);
  // A view that exists is left as it is: the address, rectangle and zoom are not applied to it. A
  // caller that needs it placed does so itself, as activate_tab_in_window does.
  if (host.view_exists(view_label)) return ViewBuild::Existing;

  TabViewSpec spec = view_spec_of_window(app, window_label);
  spec.view_label = std::string(view_label);
  spec.url = std::string(url);
  spec.rect = webview_bounds(app, window_label);
  const TabSettings settings = read_tab_settings(app);
  spec.autofill = settings.autofill;

  auto built = host.build_view(spec);
  if (!built) return built.error();
  // The host can still answer Existing after the check above, and then too the view keeps the
  // rectangle and zoom it has.
  if (*built == ViewBuild::Existing) return ViewBuild::Existing;
  host.set_view_rect(view_label, spec.rect);

  const double window_zoom = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    return window_record(windows, window_label).zoom;
  });
  // The window's own zoom wins over the default from the settings, and 1.0 counts as having none.
  // With a window zoom of 1.25 and a default of 1.5 the view gets 1.25; with 1.0 and 1.5 it gets
  // 1.5; with 1.0 and 1.0 the host is not called.
  if (window_zoom != 1.0) {
    host.set_view_zoom(view_label, window_zoom);
  } else if (settings.default_zoom != 1.0) {
    host.set_view_zoom(view_label, settings.default_zoom);
  }
  return ViewBuild::Created;
}

// ---- Creating and activating tabs ----------------------------------------------------------

namespace {

// Undoes what a failed creation did to its window: when the window still names the tab that
// was not made as its active one, the tab active before becomes so again and its view shows.
void restore_previous_active(App& app, std::string_view window_label, const std::string& failed,
                             const std::optional<std::string>& previous) {
  std::optional<std::string> label;
  app.state<BrowserState>().windows.with([&](std::vector<BrowserWindow>& windows) {
    BrowserWindow& window = window_record(windows, window_label);
    // The windows lock was free while the view was being built, so another tab may have become
    // active since. That newer choice stands and nothing is undone.
    if (window.active_tab != failed) return;
    window.active_tab = previous;
    if (!previous) return;
    if (Tab* tab = find_tab(window.tabs, *previous)) {
      tab->active = true;
      label = tab->label;
    }
  });
  // Shown after the lock is released. `label` is set only when the earlier tab is still in the
  // strip, so a tab closed in the meantime is not shown.
  if (label) view_host(app).show_view(*label);
}

// A tab record for the target, neither active nor loading.
Tab new_tab(const std::string& id, const TabTarget& target, std::uint64_t now) {
  Tab tab;
  tab.id = id;
  // The web view's label is the tab's id, which is why create_tab_in_window can build, focus and
  // look up the view by `id` before the record exists.
  tab.label = id;
  tab.url = target_to_url(target);
  tab.title = target_title(target).value_or(tab.url);
  // Internal addresses are ruled out first; after that either the address or the title may mark
  // the tab as a PDF.
  tab.pdf =
      !strip_internal_scheme(tab.url) && (looks_like_pdf(tab.url) || looks_like_pdf(tab.title));
  // The history starts with the one target, and `entry_index` points at it, so `target` and the
  // current entry agree from the start.
  tab.entries = {target};
  tab.entry_index = 0;
  tab.target = target;
  tab.last_active = now;
  return tab;
}

}  // namespace

std::vector<std::optional<Tab>> add_unloaded_tabs(App& app, std::string_view window_label,
                                                  const std::vector<std::string>& addresses) {
  auto& state = app.state<BrowserState>();
  // One slot per address, in the same order, so a caller can match answers to requests by index.
  // Three addresses of which the second resolves to nothing give tab, none, tab, while the strip
  // grows by two.
  std::vector<std::optional<Tab>> added(addresses.size());
  if (!view_host(app).window_exists(window_label)) return added;
  const TabSettings settings = read_tab_settings(app);
  const std::uint64_t now = now_ms();
  std::vector<Tab> strip_tail;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    auto target = address_to_target(resolve_address(addresses[i]), settings.search_prefix);
    if (!target) continue;
    Tab tab = new_tab(next_tab_id(state), *target, now);
    // Without its web view, as a tab the memory saver let go: its first activation builds it.
    tab.sleeping = std::holds_alternative<WebTarget>(*target);
    // The strip's copy has to be taken before the next line moves the record into the answer.
    strip_tail.push_back(tab);
    added[i] = std::move(tab);
  }
  // The whole batch goes in under one lock, so its tabs stay side by side and no reader sees half
  // of them.
  state.windows.with([&](std::vector<BrowserWindow>& windows) {
    auto& tabs = window_record(windows, window_label).tabs;
    tabs.insert(tabs.end(), std::make_move_iterator(strip_tail.begin()),
                std::make_move_iterator(strip_tail.end()));
  });
  return added;
}

Result<Tab> create_tab_in_window(App& app, std::string_view window_label,
                                 std::string_view address) {
  auto& state = app.state<BrowserState>();
  TabViewHost& host = view_host(app);
  const TabSettings settings = read_tab_settings(app);
  std::optional<TabTarget> target =
      address_to_target(resolve_address(address), settings.search_prefix);
  // Both refusals come before an id is drawn or the window record changes, so the tab that was
  // active stays active and shown.
  if (!target) return make_error("empty address");
  if (!host.window_exists(window_label)) return make_error("window unavailable");

  const std::string id = next_tab_id(state);
  std::optional<std::string> previous;
  std::optional<std::string> previous_label;
  {
    auto windows = state.windows.lock();
    BrowserWindow& window = window_record(*windows, window_label);
    // The window names the new tab as active before that tab is in the strip. Until the record is
    // added below, a lookup of the active tab finds nothing, and restore_previous_active uses the
    // id to tell whether this creation still holds the window.
    previous = std::exchange(window.active_tab, id);
    if (previous) {
      if (Tab* tab = find_tab(window.tabs, *previous)) {
        tab->active = false;
        previous_label = tab->label;
      }
    }
  }
  if (previous_label) {
    // The host hears that the tab is being left while its view still shows, and hides it after
    // that. activate_tab_in_window keeps the same order.
    host.tab_left(window_label, *previous_label);
    host.hide_view(*previous_label);
  }

  bool loading = false;
  // Only a web target whose address parses as an absolute URL gets a view. Any other target still
  // becomes a tab, with `loading` false, and is shown by the interface.
  if (const auto* web = std::get_if<WebTarget>(&*target)) {
    if (auto url = parse_absolute_url(web->url)) {
      // Keys typed after the address field's Return (a row opened in a new tab) wait for it.
      host.keys_for_shown_page(window_label, id);
      auto built = build_tab_webview(app, window_label, id, *url);
      if (!built) {
        // No tab was made: the window keeps the tab it had active, shown as it was.
        restore_previous_active(app, window_label, id, previous);
        return built.error();
      }
      host.focus_view(id);
      loading = true;
    }
  }
  // The new tab shows in the interface: the keyboard goes there rather than to nothing (the
  // page it had is hidden now).
  if (!loading) {
    host.focus_interface(window_label);
    host.keys_for_shown_page(window_label, std::nullopt);
  }

  // The record is made only after the view was built, so a failed build leaves no tab behind in
  // the strip.
  Tab tab = new_tab(id, *target, now_ms());
  tab.active = true;
  tab.loading = loading;

  state.windows.with([&](std::vector<BrowserWindow>& windows) {
    window_record(windows, window_label).tabs.push_back(tab);
  });
  emit_tabs_changed(app, window_label);
  save_session(app);
  return tab;
}

Status activate_tab_in_window(App& app, std::string_view tab_id, TabSwitch how) {
  auto& state = app.state<BrowserState>();
  TabViewHost& host = view_host(app);
  std::optional<std::string> window_label;
  state.windows.with([&](std::vector<BrowserWindow>& windows) {
    for (auto& window : windows) {
      if (find_tab(window.tabs, tab_id)) {
        window_label = window.label;
        return;
      }
    }
  });
  // Found under a lock of its own, because the rectangle and the settings are read before the
  // activation is applied. Nothing has changed yet when the id is unknown.
  if (!window_label) return make_error("unknown tab id");

  // Worked out ahead of the plan, since webview_bounds asks the host and takes the windows lock
  // itself. It stays empty when the window is gone, and the view is then not placed.
  std::optional<Rect> rect;
  if (host.window_exists(*window_label)) rect = webview_bounds(app, *window_label);
  const TabSettings settings = read_tab_settings(app);
  const std::uint64_t now = now_ms();

  // Changes the record in one locked step and answers with the work for the host. Views under
  // `sleep` are closed and must be built again later; views under `hide` stay alive and only stop
  // showing.
  const ActivationPlan plan = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    return apply_tab_activation(window_record(windows, *window_label), tab_id, now,
                                settings.memory_saver, settings.energy_saver);
  });
  for (const auto& label : plan.sleep) host.close_view(label);
  for (const auto& label : plan.hide) {
    host.tab_left(*window_label, label);
    host.hide_view(label);
  }

  bool has_view = plan.active_label && host.view_exists(*plan.active_label);
  bool rebuilt = false;
  if (plan.active_label && !has_view && plan.active_address) {
    if (!host.window_exists(*window_label)) return make_error("window unavailable");
    // A sleeping tab loads its page again: keys typed after the address field's Return that
    // switched to it wait for that page.
    host.keys_for_shown_page(*window_label, *plan.active_label);
    // A failed build is not returned as an error: the tab stays active, `has_view` is false, and
    // the branch for tabs shown in the interface takes the keyboard. `sleeping` is not cleared in
    // that case.
    has_view = build_tab_webview(app, *window_label, *plan.active_label, *plan.active_address).ok();
    rebuilt = has_view;
  }
  if (has_view) {
    const std::string& label = *plan.active_label;
    // Placed before it is shown, because a view hidden during split view may still have an
    // out-of-date rectangle.
    if (rect) host.set_view_rect(label, *rect);
    host.show_view(label);
    host.focus_shown_tab(*window_label, label, how);
    state.windows.with([&](std::vector<BrowserWindow>& windows) {
      // Looked up again by label, as the strip may have changed since the plan was made; a tab
      // that has gone is passed over.
      if (Tab* tab = find_tab_by_label(window_record(windows, *window_label).tabs, label)) {
        tab->sleeping = false;
      }
    });
  } else if (plan.active_label) {
    // Shown in the interface (an internal page): the keyboard goes there, or back to a field
    // of the chrome that had it when the tab was left.
    host.focus_shown_tab(*window_label, *plan.active_label, how);
  } else {
    host.focus_interface(*window_label);
  }
  // Only a page built just now is still worth waiting for. In the other cases, a failed build
  // included, the waiting is called off.
  if (!rebuilt) host.keys_for_shown_page(*window_label, std::nullopt);
  emit_tabs_changed(app, *window_label);
  save_session(app);
  return ok_status();
}

std::optional<std::string> active_tab_view(App& app, std::string_view window_label) {
  const std::optional<std::string> label =
      app.state<BrowserState>().windows.with([&](std::vector<BrowserWindow>& windows) {
        // Goes through the windows by hand instead of calling window_record, which would create a
        // record for an unknown label.
        for (auto& window : windows) {
          if (window.label != window_label) continue;
          if (!window.active_tab) return std::optional<std::string>();
          const Tab* tab = find_tab(window.tabs, *window.active_tab);
          return tab ? std::optional<std::string>(tab->label) : std::nullopt;
        }
        return std::optional<std::string>();
      });
  // The host is asked once the lock is released. A sleeping tab has a label but no view, so it
  // answers none as well.
  if (label && view_host(app).view_exists(*label)) return label;
  return std::nullopt;
}

// ---- Windows ---------------------------------------------------------------------------------

namespace {

// Translates the event enum of this namespace into the one of the same name in the outer
// namespace, which handle_window_event takes. A value outside the three cases becomes Other.
tov::BrowserWindowEvent shell_event(BrowserWindowEvent event) {
  switch (event) {
    case BrowserWindowEvent::Resized:
      return tov::BrowserWindowEvent::Resized;
    case BrowserWindowEvent::ScaleChanged:
      return tov::BrowserWindowEvent::ScaleChanged;
    case BrowserWindowEvent::Destroyed:
      return tov::BrowserWindowEvent::Destroyed;
  }
  return tov::BrowserWindowEvent::Other;
}

}  // namespace

WindowRequest default_window_request(WindowKind kind) {
  WindowRequest request;
  request.profile = ProfileId{std::string(kDefaultProfile)};
  request.chrome = ChromeStyle::Full;
  request.kind = kind;
  return request;
}

Result<std::string> open_browser_window(App& app, const WindowRequest& request,
                                        std::vector<SessionTab> start_tabs) {
  auto& state = app.state<BrowserState>();
  TabViewHost& host = view_host(app);
  // Reserving fixes the label before any window exists, so the start tabs can be queued under it
  // and are in place when the window opens.
  auto reservation = state.window_manager.with(
      [&](WindowManager& manager) { return manager.reserve_window(request); });
  if (!reservation) return reservation.error();
  const std::string label = reservation->label;
  if (!start_tabs.empty()) queue_window_start_tabs(state, label, std::move(start_tabs));

  // A window opened from another (a popup) opens beside it; any other beside the window the
  // user was last in.
  std::string beside;
  if (request.opener) {
    state.window_manager.with([&](WindowManager& manager) {
      for (const auto& entry : manager.entries) {
        // When the opener's window has no entry any more, `beside` stays empty and the window is
        // placed as one without an opener.
        if (entry.number == request.opener->window_number) beside = entry.label;
      }
    });
  }
  if (auto opened = host.open_window(label, beside); !opened) return opened.error();
  // The entry is added only after the host has opened the window, so a failed opening leaves no
  // entry. It comes before watch_window, so events find the window registered.
  state.window_manager.with(
      [&](WindowManager& manager) { manager.add_entry(request, *reservation); });

  // The callback outlives this call: it holds its own copy of the label but only a reference to
  // `app`, which must last as long as the window is watched.
  host.watch_window(label, [&app, label](BrowserWindowEvent event) {
    BrowserTabOperations ops(app);
    handle_window_event(app, ops, label, shell_event(event));
  });
  host.focus_window(label);
  return label;
}

// ---- Split view ------------------------------------------------------------------------------

Result<bool> toggle_split_view(App& app, std::string_view window_label,
                               const std::optional<std::string>& requested) {
  auto& state = app.state<BrowserState>();
  TabViewHost& host = view_host(app);
  auto plan = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    return apply_split_request(window_record(windows, window_label), requested);
  });
  if (!plan) return plan.error();

  if (plan->split) {
    // Views that already exist move into their panes before the loop shows them.
    layout_window(app, window_label);
    bool built_any = false;
    for (const auto& pane : plan->show) {
      if (!host.view_exists(pane.label)) {
        auto built = build_tab_webview(app, window_label, pane.label, pane.address);
        if (!built) return built.error();
        built_any = true;
        state.windows.with([&](std::vector<BrowserWindow>& windows) {
          if (Tab* tab = find_tab_by_label(window_record(windows, window_label).tabs, pane.label))
            tab->sleeping = false;
        });
      }
      host.show_view(pane.label);
    }
    // A view built just now was placed at the single-view rectangle, over both panes: put it
    // into its own pane at once rather than at the next resize.
    if (built_any) layout_window(app, window_label);
    return true;
  }
  // Hidden before the layout, which gives every view of the strip the full content rectangle; the
  // other way round, a view about to go could cover the remaining one.
  for (const auto& label : plan->hide) host.hide_view(label);
  layout_window(app, window_label);
  return false;
}

}  // namespace tov::browser
