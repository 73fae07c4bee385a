#include "permissions/permission_file.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/json_position.h"
#include "base/strict_json.h"
#include "base/utf8.h"

namespace tov::permissions {

namespace {

// Reads the file event by event: the DOM would hide a repeated `sites` member, and the
// decisions inside it are allowed to repeat (the last one counts). A kind or state this version
// does not know (a newer version's) is kept aside as it was, value and all, to be written back:
// neither the file nor that decision is lost.
class PermissionFileReader : public nlohmann::json_sax<Json> {
 public:
  PermissionFileReader(std::string_view text, const char** last_read)
      : m_text(text), m_last_read(last_read) {}

  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool value) override { return scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
  bool binary(binary_t&) override { return scalar(Json("binary")); }
  bool string(string_t& value) override {
    if (m_keep_depth || m_skip_depth || m_next != Next::State) return scalar(Json(value));
    if (auto state = state_from_name(value)) {
      m_sites[m_origin][m_kind] = *state;
      kept_of_site().erase(m_kind_name);
    } else {
      keep(Json(value));
    }
    m_next = Next::None;
    return true;
  }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    if (m_keep_depth) {
      m_keep_key = key;
      return true;
    }
    if (m_skip_depth) return true;
    switch (m_depth) {
      case 1:
        if (key == "sites") {
          if (m_seen_sites) return fail("duplicate field `sites`");
          m_seen_sites = true;
          m_next = Next::Sites;
        } else {
          m_next = Next::Skip;
        }
        return true;
      case 2:
        m_origin = key;
        m_next = Next::Site;
        return true;
      default: {
        m_kind_name = key;
        auto kind = kind_from_name(key);
        if (!kind) {
          // Whatever a newer version keeps under a kind of its own is kept whole.
          m_next = Next::Keep;
          return true;
        }
        m_kind = *kind;
        m_next = Next::State;
        return true;
      }
    }
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (m_error.empty()) {
      // nlohmann says "... at line L, column C: <what>"; keep the what, with our position.
      std::string message = error.what();
      if (auto colon = message.find(": "); colon != std::string::npos) {
        message.erase(0, colon + 2);
      }
      fail(message);
    }
    return false;
  }

  const std::string& error() const { return m_error; }
  PermissionFileContent take_content() {
    PermissionFileContent content{std::move(m_sites), {}};
    for (auto& [origin, decisions] : m_kept) {
      if (!decisions.empty()) content.kept.emplace(origin, std::move(decisions));
    }
    return content;
  }

 private:
  enum class Next { Root, None, Skip, Keep, Sites, Site, State };

  Json& kept_of_site() {
    Json& site = m_kept[m_origin];
    if (!site.is_object()) site = Json::object();
    return site;
  }

  // A decision of a kind or state this version does not know, under its own name; a later
  // decision of the same name replaces it, as for every other repeat.
  void keep(Json value) {
    auto& decisions = m_sites[m_origin];
    if (auto kind = kind_from_name(m_kind_name)) decisions.erase(*kind);
    kept_of_site()[m_kind_name] = std::move(value);
  }

  // Puts a value met inside a kept decision into the container being built.
  Json* keep_inside(Json value) {
    Json& parent = *m_keep_stack.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[m_keep_key];
    slot = std::move(value);
    return &slot;
  }

  bool fail(std::string message) {
    if (m_error.empty()) m_error = std::move(message) + position_text(m_text, *m_last_read);
    return false;
  }

  bool type_fault(const std::string& found, std::string_view expected) {
    return fail("invalid type: " + found + ", expected " + std::string(expected));
  }

  bool scalar(const Json& value) {
    if (m_keep_depth) {
      keep_inside(value);
      return true;
    }
    if (m_skip_depth) return true;
    switch (m_next) {
      case Next::Keep:
        keep(value);
        m_next = Next::None;
        return true;
      case Next::Root:
      case Next::Sites:
      case Next::Site:
        return type_fault(describe_json(value), "a map");
      case Next::State:
        return type_fault(describe_json(value), "one of `ask`, `allow`, `block`");
      case Next::None:
      case Next::Skip:
        break;
    }
    m_next = Next::None;
    return true;
  }

  bool open(bool object) {
    const char* found = object ? "map" : "sequence";
    if (m_keep_depth) {
      m_keep_stack.push_back(keep_inside(object ? Json::object() : Json::array()));
      ++m_keep_depth;
      return true;
    }
    if (m_skip_depth) {
      ++m_skip_depth;
      return true;
    }
    switch (m_next) {
      case Next::Keep:
        m_keep_value = object ? Json::object() : Json::array();
        m_keep_stack = {&m_keep_value};
        m_keep_depth = 1;
        m_next = Next::None;
        return true;
      case Next::Skip:
        m_skip_depth = 1;
        m_next = Next::None;
        return true;
      case Next::State:
        return type_fault(found, "one of `ask`, `allow`, `block`");
      case Next::Root:
      case Next::Sites:
      case Next::Site:
        if (!object) return type_fault(found, "a map");
        if (m_next == Next::Site) {
          m_sites[m_origin] = {};
          m_kept.erase(m_origin);
        }
        ++m_depth;
        m_next = Next::None;
        return true;
      case Next::None:
        break;
    }
    return fail("unexpected value");
  }

  bool close() {
    if (m_keep_depth) {
      m_keep_stack.pop_back();
      if (--m_keep_depth == 0) keep(std::move(m_keep_value));
      return true;
    }
    if (m_skip_depth) {
      --m_skip_depth;
      return true;
    }
    --m_depth;
    return true;
  }

  std::string_view m_text;
  const char** m_last_read;
  Next m_next = Next::Root;
  int m_depth = 0;       // objects of the file's own structure that are open
  int m_skip_depth = 0;  // containers open inside a skipped member
  int m_keep_depth = 0;  // containers open inside a kept decision
  Json m_keep_value;     // the kept decision being read
  std::vector<Json*> m_keep_stack;
  std::string m_keep_key;
  bool m_seen_sites = false;
  std::string m_origin;
  std::string m_kind_name;
  PermissionKind m_kind = PermissionKind::Unknown;
  SiteMap m_sites;
  KeptDecisions m_kept;
  std::string m_error;
};

}  // namespace

Result<PermissionFileContent> parse_permission_file(std::string_view text) {
  const char* last_read = nullptr;
  PermissionFileReader reader(text, &last_read);
  TrackingIterator first(text.data(), &last_read);
  TrackingIterator last(text.data() + text.size(), &last_read);
  bool ok = Json::sax_parse(first, last, &reader, Json::input_format_t::json, true);
  if (!ok) {
    if (reader.error().empty()) return make_error("the text is not valid JSON");
    return make_error(reader.error());
  }
  return reader.take_content();
}

std::string permission_file_text(const SiteMap& sites, const KeptDecisions& kept) {
  std::map<std::string, Json> by_origin;
  for (const auto& [origin, decisions] : sites) {
    Json& site = by_origin[origin];
    site = Json::object();
    for (const auto& [kind, state] : decisions)
      site[std::string(kind_name(kind))] = state_name(state);
  }
  for (const auto& [origin, decisions] : kept) {
    Json& site = by_origin[origin];
    if (!site.is_object()) site = Json::object();
    for (const auto& [name, value] : decisions.items()) {
      // A decision made here since wins over what another version left under the same name.
      if (!site.contains(name)) site[name] = value;
    }
  }
  Json members = Json::object();
  for (auto& [origin, site] : by_origin) members[origin] = std::move(site);
  Json file = Json::object();
  file["sites"] = std::move(members);
  // Names are valid UTF-8 (only such a file is read); the writer must never throw all the same.
  return file.dump(2, ' ', false, Json::error_handler_t::replace);
}

LoadedPermissionFile load_permission_file(const std::filesystem::path& data_dir) {
  const auto path = data_dir / kPermissionFileName;
  LoadedPermissionFile loaded;
  auto bytes = read_file_bytes(path);
  if (!bytes || (bytes->has_value() && !utf8_is_valid(**bytes))) {
    loaded.unreadable = true;
  } else if (bytes->has_value()) {
    if (auto parsed = parse_permission_file(**bytes)) {
      loaded.sites = std::move(parsed->sites);
      loaded.kept = std::move(parsed->kept);
    } else {
      loaded.unreadable = true;
      std::fprintf(stderr,
                   "[PERMISSION] %s could not be parsed (%s); every decision is back to Ask\n",
                   path.c_str(), parsed.message().c_str());
    }
  }
  std::fprintf(stderr, "[PERMISSION] loaded %zu site(s) from the permission store\n",
               loaded.sites.size());
  return loaded;
}

}  // namespace tov::permissions
