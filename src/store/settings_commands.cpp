// The settings commands: one view of the settings, one setter per value, the first-run flag
// and the download folder.

#include <functional>
#include <string>

#include "core/args.h"
#include "core/shell.h"
#include "store/autofill_tabs.h"
#include "store/dialog_answer.h"
#include "store/settings_view.h"
#include "store/store.h"
#include "store/store_commands.h"

namespace tov::store {

namespace {

// Both events are emitted with a null payload, so a window that hears one has to ask for the
// values it needs, for instance with get_browser_settings.
constexpr std::string_view kSettingsChanged = "settings-changed";
constexpr std::string_view kBuiCompleted = "bui-completed";

Store& store_of(const Call& call) {
  return call.app.state<Store>();
}

// Every setter stores its value even when it equals the stored one, and saves the file.
void apply_setting(const Call& call, const std::function<void(SettingsFile&)>& change) {
  // The change runs under the settings lock before this returns, so setters may capture their
  // locals by reference, but it must not call the Store's settings methods, which take the same
  // lock. change_settings returns nothing: a failed save is not reported, and the setter still
  // answers with the new value from memory.
  store_of(call).change_settings(change);
}

// The common tail of every setter: the windows are told and the whole view is answered.
CommandResult answer_view(const Call& call) {
  // Emitted only after the change has been applied and the settings lock released, so a window
  // that reads the settings back on this event finds the new value.
  call.app.emit(kSettingsChanged, nullptr);
  return to_answer(browser_settings(store_of(call)));
}

// Parses the named argument with from_name and stores it in the given field; both must use the
// same enum E or the template does not deduce. An unknown name is refused before anything is
// stored or emitted: engine "foo" answers "unknown search engine `foo`", which is why each refusal
// text ends in a space.
template <typename E>
CommandResult set_choice(const Call& call, std::string_view key, std::string_view refusal,
                         std::optional<E> (*from_name)(std::string_view), E SettingsFile::*field) {
  auto text = Args(call).text(key);
  if (!text) return text.error();
  auto value = from_name(*text);
  if (!value) return make_error(std::string(refusal) + "`" + *text + "`");
  apply_setting(call, [&](SettingsFile& s) { s.*field = *value; });
  return answer_view(call);
}

CommandResult set_switch(const Call& call, std::string_view key, bool SettingsFile::*field) {
  auto on = Args(call).flag(key);
  if (!on) return on.error();
  apply_setting(call, [&](SettingsFile& s) { s.*field = *on; });
  return answer_view(call);
}

// The handler keeps the bare key pointer for as long as the table holds it, so key has to be a
// string literal or live equally long.
void add_switch(CommandTable& table, const char* name, const char* key, bool SettingsFile::*field) {
  table.add(name, RunMode::AtOnce,
            [key, field](const Call& call) { return set_switch(call, key, field); });
}

// Not registered through add_switch because the new value must also be passed on to AutofillTabs.
// That state is optional: without it, or with an empty apply, the setting is still stored and
// answered.
CommandResult set_autofill(const Call& call) {
  auto on = Args(call).flag("enabled");
  if (!on) return on.error();
  apply_setting(call, [&](SettingsFile& s) { s.autofill = *on; });
  if (auto tabs = call.app.try_state<AutofillTabs>(); tabs && tabs->apply) {
    tabs->apply(call.app, *on);
  }
  return answer_view(call);
}

CommandResult set_homepage(const Call& call) {
  auto homepage = Args(call).text_or_none("homepage");
  if (!homepage) return homepage.error();
  // Blank text clears the homepage: "  " is stored as none, and the answered view then shows null.
  auto value = normalize_homepage(*homepage);
  apply_setting(call, [&](SettingsFile& s) { s.homepage = value; });
  return answer_view(call);
}

CommandResult set_default_zoom(const Call& call) {
  auto zoom = Args(call).number("zoom");
  if (!zoom) return zoom.error();
  // Out-of-range values are adjusted, not refused: 7.0 is stored as 5.0 and 0.1 as 0.25. The
  // answered view carries the stored value, so the interface should take the zoom from there.
  double value = clamp_default_zoom(*zoom);
  apply_setting(call, [&](SettingsFile& s) { s.default_zoom = value; });
  return answer_view(call);
}

// Marks first-run setup complete from the setup window: the flag is saved, the windows are
// told, the setup window gives way to the main window. What was done before a failing step
// stays done.
CommandResult complete_bui(const Call& call) {
  Shell* shell = call.app.shell();
  // A copy, captured by value below, because the posted work may run after this call has ended.
  const std::string calling = call.caller.window_label;
  // Checked before the flag is saved, so a call without a usable window leaves setup unfinished.
  if (!shell || calling.empty() || !shell->has_window(calling)) {
    return make_error("the calling window is unavailable");
  }
  store_of(call).complete_bui();
  call.app.emit(kBuiCompleted, nullptr);
  call.app.post_main([shell, calling] { shell->hide_window(calling); });
  if (!shell->has_window("main")) return make_error("main window is unavailable");
  call.app.post_main([shell] {
    shell->show_window("main");
    shell->focus_window("main");
  });
  // Closing runs the setup window's own close handling too.
  call.app.post_main([shell, calling] { shell->close_window(calling); });
  return Json(nullptr);
}

// Answered when the person closes the folder picker; nothing waits for them meanwhile.
void pick_download_dir(const Call& call, Reply reply) {
  DialogRequest request;
  request.kind = DialogKind::SelectFolder;
  // The handler copies call and reply, since it runs after this function has returned.
  when_dialog_answers(call.app, std::move(request), std::string(kFolderPickerClosedText),
                      [call, reply](DialogAnswer chosen) {
                        Store& store = store_of(call);
                        if (!chosen) return reply(chosen.error());
                        // No folder was chosen: the setting stays as it is, nothing is saved, and
                        // the current folder (or null) is answered.
                        if (!*chosen) return reply(json_or_null(store.download_dir_setting()));
                        // Answers what was really stored, which is null for a blank path. Unlike
                        // the setters above, this emits no settings-changed event and does not
                        // answer the whole view.
                        reply(json_or_null(store.set_download_dir(**chosen)));
                      });
}

}  // namespace

void register_settings_commands(CommandTable& table) {
  table.add("get_browser_settings", RunMode::AtOnce, [](const Call& call) -> CommandResult {
    return to_answer(browser_settings(store_of(call)));
  });
  // For the three choice commands, the names that from_name accepts and the option lists in
  // browser_settings are kept separately; a new choice has to be added to both before the
  // interface can offer it.
  table.add("set_search_engine", RunMode::AtOnce, [](const Call& call) {
    return set_choice(call, "engine", "unknown search engine ", search_engine_from_name,
                      &SettingsFile::search_engine);
  });
  table.add("set_startup", RunMode::AtOnce, [](const Call& call) {
    return set_choice(call, "startup", "unknown startup behaviour ", startup_from_name,
                      &SettingsFile::startup);
  });
  table.add("set_chrome_behaviour", RunMode::AtOnce, [](const Call& call) {
    return set_choice(call, "behaviour", "unknown chrome behaviour ", chrome_behaviour_from_name,
                      &SettingsFile::chrome_behaviour);
  });
  table.add("set_homepage", RunMode::AtOnce, set_homepage);
  table.add("set_default_zoom", RunMode::AtOnce, set_default_zoom);
  // The argument key differs between the switches: the first two read "show", the other three
  // "enabled".
  add_switch(table, "set_new_tab_recents", "show", &SettingsFile::new_tab_recents);
  add_switch(table, "set_show_bookmarks_bar", "show", &SettingsFile::show_bookmarks_bar);
  add_switch(table, "set_memory_saver", "enabled", &SettingsFile::memory_saver);
  add_switch(table, "set_energy_saver", "enabled", &SettingsFile::energy_saver);
  add_switch(table, "set_password_save_offers", "enabled", &SettingsFile::password_save_offers);
  table.add("set_autofill", RunMode::AtOnce, set_autofill);

  table.add("bui_complete", RunMode::AtOnce,
            [](const Call& call) -> CommandResult { return Json(store_of(call).bui_complete()); });
  table.add("complete_bui", RunMode::AtOnce, complete_bui);

  table.add("get_download_dir", RunMode::AtOnce, [](const Call& call) -> CommandResult {
    return json_or_null(store_of(call).download_dir_setting());
  });
  table.add("clear_download_dir", RunMode::AtOnce, [](const Call& call) -> CommandResult {
    store_of(call).set_download_dir(std::nullopt);
    return Json(nullptr);
  });
  // Registered apart from the others because its answer goes through a Reply once the dialog
  // closes, not through a return value.
  table.add_answered_later("pick_download_dir", pick_download_dir);
}

}  // namespace tov::store
