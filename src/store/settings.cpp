/*
 * Translates the settings record to and from its JSON text. One name table per enumeration serves
 * both directions and the public name functions, so the file and the commands use the same words.
 * Reading starts from a record of defaults and collects failures in a reader that is asked for its
 * verdict at the end. Writing puts out every member, with null for empty optionals.
 */
#include "store/settings.h"

#include <array>
#include <utility>

#include "base/json.h"
#include "base/strict_json.h"

namespace tov::store {

namespace {

// Scans the table for the value. One that has no row gets the first row's name, so the result is
// still a name the reader accepts.
template <typename E, std::size_t N>
std::string_view name_of(const std::array<std::pair<std::string_view, E>, N>& table, E value) {
  for (const auto& [name, v] : table)
    if (v == value) return name;
  return table[0].first;
}

// Compares exactly: "google" finds a row, "Google" finds none and gives an empty optional.
template <typename E, std::size_t N>
std::optional<E> value_of(const std::array<std::pair<std::string_view, E>, N>& table,
                          std::string_view name) {
  for (const auto& [n, v] : table)
    if (n == name) return v;
  return std::nullopt;
}

// These words are stored in the file. Changing one makes read_choice refuse existing files that
// contain the old word. A new engine needs a row here and a larger array size.
constexpr std::array<std::pair<std::string_view, SearchEngine>, 4> kEngines{{
    {"google", SearchEngine::Google},
    {"duckDuckGo", SearchEngine::DuckDuckGo},
    {"bing", SearchEngine::Bing},
    {"brave", SearchEngine::Brave},
}};
constexpr std::array<std::pair<std::string_view, StartupBehaviour>, 2> kStartups{{
    {"restore", StartupBehaviour::Restore},
    {"newTab", StartupBehaviour::NewTab},
}};
constexpr std::array<std::pair<std::string_view, ChromeBehaviour>, 2> kChromes{{
    {"always", ChromeBehaviour::Always},
    {"autoHide", ChromeBehaviour::AutoHide},
}};
constexpr std::array<std::pair<std::string_view, UpdateChannel>, 3> kChannels{{
    {"stable", UpdateChannel::Stable},
    {"preview", UpdateChannel::Preview},
    {"experimental", UpdateChannel::Experimental},
}};

// Reads a member that must be one of the table's names. An absent member gives the fallback
// without an error; a wrong type, null included, or an unknown name fails the reader. The fallback
// is returned then too, so the caller must consult the reader to tell the cases apart.
template <typename E, std::size_t N>
E read_choice(JsonObjectReader& reader, std::string_view key,
              const std::array<std::pair<std::string_view, E>, N>& table, E fallback) {
  const Json* value = reader.member(key);
  if (!value || !reader.ok()) return fallback;
  // Lists the allowed names for the error texts. The separator goes only before the second and
  // later names, so the startup table gives restore, newTab, each in backquotes.
  std::string expected;
  for (const auto& [name, v] : table)
    expected += (expected.empty() ? "`" : ", `") + std::string(name) + "`";
  if (!value->is_string()) {
    reader.fail("invalid type: " + describe_json(*value) + ", expected one of " + expected +
                " at `" + reader.path_of(key) + "`");
    return fallback;
  }
  if (auto v = value_of(table, value->get_ref<const std::string&>())) return *v;
  reader.fail("unknown variant `" + value->get<std::string>() + "`, expected one of " + expected +
              " at `" + reader.path_of(key) + "`");
  return fallback;
}

// An empty result has two meanings: no version was stored, or its text did not parse. Only the
// second fails the reader, and with it the whole file.
std::optional<Version> read_version(JsonObjectReader& reader, std::string_view key) {
  auto text = reader.optional_text(key);
  if (!text) return std::nullopt;
  auto version = parse_version(*text);
  if (!version) {
    reader.fail(version.message());
    return std::nullopt;
  }
  return *version;
}

UpdatePolicy read_update_policy(const Json& value, JsonObjectReader& parent) {
  UpdatePolicy policy;
  // The nested reader starts from the parent's path, so its error messages can name the place
  // within the whole document.
  JsonObjectReader reader(value, parent.path_of("update"));
  policy.auto_check = reader.flag_or("auto_check", policy.auto_check);
  policy.channel = read_choice(reader, "channel", kChannels, policy.channel);
  policy.last_checked = reader.optional_u64("last_checked");
  policy.skipped_version = read_version(reader, "skipped_version");
  policy.installed_version = read_version(reader, "installed_version");
  policy.installed_sha256 = reader.optional_text("installed_sha256");
  policy.device_id = reader.optional_text("device_id");
  // Passes nested failures up. Without this a bad policy would go unnoticed by the final check in
  // read_settings_file.
  parent.absorb(reader);
  return policy;
}

// Writes the text form, which read_version parses again at the next load.
OrderedJson version_or_null(const std::optional<Version>& version) {
  return version ? OrderedJson(version_text(*version)) : OrderedJson(nullptr);
}

}  // namespace

std::string_view search_engine_name(SearchEngine engine) {
  return name_of(kEngines, engine);
}
std::string_view startup_name(StartupBehaviour startup) {
  return name_of(kStartups, startup);
}
std::string_view chrome_behaviour_name(ChromeBehaviour behaviour) {
  return name_of(kChromes, behaviour);
}
std::string_view update_channel_name(UpdateChannel channel) {
  return name_of(kChannels, channel);
}
std::optional<SearchEngine> search_engine_from_name(std::string_view name) {
  return value_of(kEngines, name);
}
std::optional<StartupBehaviour> startup_from_name(std::string_view name) {
  return value_of(kStartups, name);
}
std::optional<ChromeBehaviour> chrome_behaviour_from_name(std::string_view name) {
  return value_of(kChromes, name);
}
std::optional<UpdateChannel> update_channel_from_name(std::string_view name) {
  return value_of(kChannels, name);
}

Result<SettingsFile> read_settings_file(std::string_view text) {
  auto document = parse_strict_json(text);
  if (!document) return document.error();
  SettingsFile settings;
  JsonObjectReader reader(*document);
  // Each fallback is the record's own current value, so the defaults are stated once, in the
  // struct.
  settings.bui_complete = reader.flag_or("bui_complete", settings.bui_complete);
  settings.download_dir = reader.optional_text("download_dir");
  settings.search_engine = read_choice(reader, "search_engine", kEngines, settings.search_engine);
  settings.startup = read_choice(reader, "startup", kStartups, settings.startup);
  settings.chrome_behaviour =
      read_choice(reader, "chrome_behaviour", kChromes, settings.chrome_behaviour);
  settings.homepage = reader.optional_text("homepage");
  // Any number, with no range check here: the zoom setter keeps it within its limits.
  settings.default_zoom = reader.number_or("default_zoom", settings.default_zoom);
  settings.new_tab_recents = reader.flag_or("new_tab_recents", settings.new_tab_recents);
  settings.show_bookmarks_bar = reader.flag_or("show_bookmarks_bar", settings.show_bookmarks_bar);
  settings.memory_saver = reader.flag_or("memory_saver", settings.memory_saver);
  settings.energy_saver = reader.flag_or("energy_saver", settings.energy_saver);
  settings.autofill = reader.flag_or("autofill", settings.autofill);
  settings.password_save_offers =
      reader.flag_or("password_save_offers", settings.password_save_offers);
  settings.whats_new_seen = reader.optional_text("whats_new_seen");
  // Without an update member the policy keeps its defaults. After an earlier failure it is not
  // read, as the file will be refused anyway.
  if (const Json* update = reader.member("update"); update && reader.ok()) {
    settings.update = read_update_policy(*update, reader);
  }
  // The only exit for member failures: a single bad value discards all the settings read above.
  if (auto status = reader.finish(); !status) return status.error();
  return settings;
}

bool has_bui_complete_member(std::string_view text) {
  // A lenient generic parse: only the presence of the member matters here.
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, malformed text yields a discarded value, which is not an object, so the
  // answer is false. An object whose bui_complete is null still answers true.
  return value.is_object() && value.contains("bui_complete");
}

std::string write_settings_file(const SettingsFile& s) {
  const UpdatePolicy& u = s.update;
  OrderedJson update = OrderedJson::object();
  update["auto_check"] = u.auto_check;
  update["channel"] = update_channel_name(u.channel);
  update["last_checked"] = json_or_null(u.last_checked);
  update["skipped_version"] = version_or_null(u.skipped_version);
  update["installed_version"] = version_or_null(u.installed_version);
  update["installed_sha256"] = json_or_null(u.installed_sha256);
  update["device_id"] = json_or_null(u.device_id);

  // Insertion order is kept, so the order of these assignments is the order of members in the
  // file.
  OrderedJson root = OrderedJson::object();
  root["bui_complete"] = s.bui_complete;
  root["download_dir"] = json_or_null(s.download_dir);
  root["search_engine"] = search_engine_name(s.search_engine);
  root["startup"] = startup_name(s.startup);
  root["chrome_behaviour"] = chrome_behaviour_name(s.chrome_behaviour);
  root["homepage"] = json_or_null(s.homepage);
  root["default_zoom"] = s.default_zoom;  // not finite: written as null
  root["new_tab_recents"] = s.new_tab_recents;
  root["show_bookmarks_bar"] = s.show_bookmarks_bar;
  root["memory_saver"] = s.memory_saver;
  root["energy_saver"] = s.energy_saver;
  root["autofill"] = s.autofill;
  root["password_save_offers"] = s.password_save_offers;
  root["whats_new_seen"] = json_or_null(s.whats_new_seen);
  root["update"] = std::move(update);
  // An indent of 2 gives the readable layout, and invalid UTF-8 in a text is replaced so that it
  // cannot make the dump throw.
  return root.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace tov::store
