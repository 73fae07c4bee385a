#include "permissions/permission_file.h"

#include <cstdio>
#include <iterator>
#include <optional>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/json_position.h"
#include "base/strict_json.h"
#include "base/utf8.h"

namespace tov::permissions {

namespace {

// Reads the file event by event: the DOM would hide a repeated `sites` member, and the
// decisions inside it are allowed to repeat (the last one counts). A kind or state this version
// does not know (a newer version's) drops that one decision, not the file: the decisions it
// does know stay.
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
    if (m_skip_depth || m_next != Next::State) return scalar(Json(value));
    if (auto state = state_from_name(value)) m_sites[m_origin][m_kind] = *state;
    m_next = Next::None;
    return true;
  }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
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
        auto kind = kind_from_name(key);
        if (!kind) {
          // Whatever a newer version keeps under a kind of its own is passed over whole.
          m_next = Next::Skip;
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
  SiteMap take_sites() { return std::move(m_sites); }

 private:
  enum class Next { Root, None, Skip, Sites, Site, State };

  bool fail(std::string message) {
    if (m_error.empty()) m_error = std::move(message) + position_text(m_text, *m_last_read);
    return false;
  }

  bool type_fault(const std::string& found, std::string_view expected) {
    return fail("invalid type: " + found + ", expected " + std::string(expected));
  }

  bool scalar(const Json& value) {
    if (m_skip_depth) return true;
    switch (m_next) {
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
    if (m_skip_depth) {
      ++m_skip_depth;
      return true;
    }
    switch (m_next) {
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
        if (m_next == Next::Site) m_sites[m_origin] = {};
        ++m_depth;
        m_next = Next::None;
        return true;
      case Next::None:
        break;
    }
    return fail("unexpected value");
  }

  bool close() {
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
  bool m_seen_sites = false;
  std::string m_origin;
  PermissionKind m_kind = PermissionKind::Unknown;
  SiteMap m_sites;
  std::string m_error;
};

}  // namespace

Result<SiteMap> parse_permission_file(std::string_view text) {
  const char* last_read = nullptr;
  PermissionFileReader reader(text, &last_read);
  TrackingIterator first(text.data(), &last_read);
  TrackingIterator last(text.data() + text.size(), &last_read);
  bool ok = Json::sax_parse(first, last, &reader, Json::input_format_t::json, true);
  if (!ok) {
    if (reader.error().empty()) return make_error("the text is not valid JSON");
    return make_error(reader.error());
  }
  return reader.take_sites();
}

std::string permission_file_text(const SiteMap& sites) {
  Json members = Json::object();
  for (const auto& [origin, decisions] : sites) {
    Json site = Json::object();
    for (const auto& [kind, state] : decisions)
      site[std::string(kind_name(kind))] = state_name(state);
    members[origin] = std::move(site);
  }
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
      loaded.sites = std::move(*parsed);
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
