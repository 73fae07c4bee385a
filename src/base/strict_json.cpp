/*
 * Parses JSON text under stricter rules than the library's own and reads typed members from the
 * result. parse_strict_json checks the bytes, then runs a SAX parse whose events StrictDomBuilder
 * turns into a tree; a handler returning false stops the parse, with the reason kept in the
 * builder. JsonObjectReader wraps one object: on a fault its getters give a fallback or an empty
 * result and record only the first message. A caller can thus read all members in a row, but must
 * check finish() before relying on them.
 */
#include "base/strict_json.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "base/json_position.h"
#include "base/utf8.h"

namespace tov {

std::string line_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// Builds the value like nlohmann's own DOM parser, but refuses a key that is already present
// in the object being built and nesting beyond the bound.
class StrictDomBuilder : public nlohmann::json_sax<Json> {
 public:
  // Keeps only a view of the text and the address of the read position, so both must outlive the
  // builder.
  StrictDomBuilder(std::string_view text, const char** last_read, std::size_t max_depth)
      : m_text(text), m_last_read(last_read), m_max_depth(max_depth) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(std::move(value))); }
  // JSON text has no binary values; the SAX interface requires the method all the same.
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& key) override {
    Json& object = *m_stack.back();
    // A key event comes only inside an object, so the top of the stack is one. Without this check,
    // emplace in place() would keep the first value and silently drop the second.
    if (object.contains(key)) {
      return fail("duplicate key `" + key + "`");
    }
    // Held until the value's event, when place() moves it out. One field is enough for any depth,
    // because a nested object is placed before its own first key arrives.
    m_key = std::move(key);
    return true;
  }
  bool end_object() override {
    m_stack.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override {
    m_stack.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (m_error.empty()) {
      std::string message = error.what();
      // Drop nlohmann's "[json.exception.parse_error.101] " tag; keep its own position text.
      if (!message.empty() && message.front() == '[') {
        auto end = message.find("] ");
        if (end != std::string::npos) message.erase(0, end + 2);
      }
      m_error = std::move(message);
    }
    return false;
  }

  // Moves the tree out, so it is to be called once, after a successful parse.
  Json take_root() { return std::move(m_root); }
  const std::string& error() const { return m_error; }

 private:
  bool fail(std::string message) {
    std::size_t offset = *m_last_read ? static_cast<std::size_t>(*m_last_read - m_text.data()) : 0;
    m_error = std::move(message) + line_column(m_text, offset);
    return false;
  }

  // Places a value at the current spot; returns the stored value.
  Json* place(Json&& value) {
    // With no container open, the value is the root.
    if (m_stack.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    Json& parent = *m_stack.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    auto& object = parent.get_ref<Json::object_t&>();
    auto [it, inserted] = object.emplace(std::move(m_key), std::move(value));
    return &it->second;
  }

  bool put(Json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(Json&& container) {
    // Counts the containers already open, before the new one is placed. With a bound of 2, [[1]]
    // passes and the third bracket of [[[1]]] is refused; plain values add no level.
    if (m_stack.size() >= m_max_depth) {
      return fail("nesting deeper than " + std::to_string(m_max_depth) + " levels");
    }
    m_stack.push_back(place(std::move(container)));
    return true;
  }

  std::string_view m_text;
  const char** m_last_read;
  std::size_t m_max_depth;
  Json m_root;
  // The open containers, outermost first, pointing into m_root. A container gains members only
  // while it is on top, when none of its children are on the stack, so growth that moves its
  // elements leaves no dangling pointer here.
  std::vector<Json*> m_stack;
  std::string m_key;
  std::string m_error;
};

}  // namespace

Result<Json> parse_strict_json(std::string_view text, std::size_t max_depth) {
  if (!utf8_is_valid(text)) return make_error("the text is not valid UTF-8");
  // nlohmann's lexer would skip the mark without a word, so it is refused beforehand.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return make_error("a byte-order mark before the value at line 1 column 1");
  }
  // Shared by address: the parser's copies of the iterators write it and the builder reads it when
  // it fails.
  const char* last_read = nullptr;
  StrictDomBuilder builder(text, &last_read, max_depth);
  TrackingIterator first(text.data(), &last_read);
  TrackingIterator last(text.data() + text.size(), &last_read);
  // The last argument makes the parser refuse anything but whitespace after the value.
  bool ok = Json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true);
  if (!ok) {
    if (builder.error().empty()) return make_error("the text is not valid JSON");
    return make_error(builder.error());
  }
  return builder.take_root();
}

// Wording for error messages: plain values are shown with their content, arrays and objects only
// by kind, so a large container does not fill the message.
std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: {
      std::string text = value.dump();
      // Keeps a whole floating-point number from reading like an integer.
      if (text.find_first_of(".eE") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case Json::value_t::string:
      // The replace handler matters for values built elsewhere: by default dump throws on text
      // that is not valid UTF-8.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// -1 is an invalid value, while 1.0 is an invalid type even though it is whole. The message holds
// no path, as none is known here.
Result<std::uint64_t> json_to_u64(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Also true for unsigned numbers, which were handled above. The parser stores non-negative
  // integers as unsigned, so a signed one that passes comes from a Json built in code.
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    return make_error("invalid value: " + describe_json(value) + ", expected u64");
  }
  return make_error("invalid type: " + describe_json(value) + ", expected u64");
}

// The reader keeps a pointer to `value`, which must outlive it. Anything but an object is recorded
// as a fault at once, and every later lookup then returns null.
JsonObjectReader::JsonObjectReader(const Json& value, std::string path) : m_path(std::move(path)) {
  if (value.is_object()) {
    m_object = &value;
  } else {
    m_error = "invalid type: " + describe_json(value) + ", expected a map" +
              (m_path.empty() ? std::string() : " at `" + m_path + "`");
  }
}

// Under the path `items[2]`, the key `name` becomes `items[2].name`; at the root the key stands
// alone.
std::string JsonObjectReader::path_of(std::string_view key) const {
  return m_path.empty() ? std::string(key) : m_path + "." + std::string(key);
}

std::string JsonObjectReader::element_path(const std::string& array_path, std::size_t index) {
  return array_path + "[" + std::to_string(index) + "]";
}

// The first fault wins; later ones would hide where the trouble began.
void JsonObjectReader::fail(std::string message) {
  if (!m_error) m_error = std::move(message);
}

// The message is taken over unchanged, so the nested reader must have been given its full path for
// the text to name the right place.
void JsonObjectReader::absorb(const JsonObjectReader& nested) {
  if (nested.m_error) fail(*nested.m_error);
}

Status JsonObjectReader::finish() const {
  if (m_error) return make_error(*m_error);
  return ok_status();
}

// Null means the key is absent; a member holding JSON null gives a pointer to that null value.
// Records no fault.
const Json* JsonObjectReader::member(std::string_view key) const {
  if (!m_object) return nullptr;
  auto it = m_object->find(key);
  return it == m_object->end() ? nullptr : &*it;
}

// After a fault nothing more is looked up, so the getters fall through to their defaults.
const Json* JsonObjectReader::lookup(std::string_view key, bool required) {
  if (m_error) return nullptr;
  const Json* value = member(key);
  if (!value && required) fail("missing field `" + path_of(key) + "`");
  return value;
}

const Json* JsonObjectReader::required_member(std::string_view key) {
  return lookup(key, true);
}

// For a value of the wrong kind; value_fault is for the right kind outside the allowed range.
void JsonObjectReader::type_fault(std::string_view key, const Json& found,
                                  std::string_view expected) {
  fail("invalid type: " + describe_json(found) + ", expected " + std::string(expected) + " at `" +
       path_of(key) + "`");
}

void JsonObjectReader::value_fault(std::string_view key, const Json& found,
                                   std::string_view expected) {
  fail("invalid value: " + describe_json(found) + ", expected " + std::string(expected) + " at `" +
       path_of(key) + "`");
}

std::string JsonObjectReader::text(std::string_view key) {
  const Json* value = lookup(key, true);
  if (!value) return {};
  if (!value->is_string()) {
    type_fault(key, *value, "a string");
    return {};
  }
  return value->get<std::string>();
}

// The fallback stands in for an absent key only. An explicit null is a type fault here, whereas
// optional_text takes it as absent.
std::string JsonObjectReader::text_or(std::string_view key, std::string fallback) {
  const Json* value = lookup(key, false);
  if (!value) return fallback;
  if (!value->is_string()) {
    type_fault(key, *value, "a string");
    return fallback;
  }
  return value->get<std::string>();
}

std::optional<std::string> JsonObjectReader::optional_text(std::string_view key) {
  const Json* value = lookup(key, false);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) {
    type_fault(key, *value, "a string");
    return std::nullopt;
  }
  return value->get<std::string>();
}

namespace {
// Whole, non-negative and within 64 bits; fractions, exponents and larger numbers arrive from
// the parser as floating point and are refused as a type fault.
enum class U64Fault { None, Type, Value };
U64Fault check_u64(const Json& value) {
  if (value.is_number_unsigned()) return U64Fault::None;
  if (value.is_number_integer()) {
    return value.get<std::int64_t>() >= 0 ? U64Fault::None : U64Fault::Value;
  }
  return U64Fault::Type;
}
}  // namespace

std::uint64_t JsonObjectReader::u64(std::string_view key) {
  const Json* value = lookup(key, true);
  if (!value) return 0;
  // The lookup above has recorded a missing key, so 0 comes back from here only as the real value
  // or with a fault.
  return u64_or(key, 0);
}

std::uint64_t JsonObjectReader::u64_or(std::string_view key, std::uint64_t fallback) {
  const Json* value = lookup(key, false);
  if (!value) return fallback;
  switch (check_u64(*value)) {
    case U64Fault::None:
      return value->is_number_unsigned() ? value->get<std::uint64_t>()
                                         : static_cast<std::uint64_t>(value->get<std::int64_t>());
    case U64Fault::Value:
      value_fault(key, *value, "u64");
      return fallback;
    case U64Fault::Type:
      type_fault(key, *value, "u64");
      return fallback;
  }
  return fallback;
}

std::optional<std::uint64_t> JsonObjectReader::optional_u64(std::string_view key) {
  const Json* value = lookup(key, false);
  if (!value || value->is_null()) return std::nullopt;
  // Checked first because u64_or would answer a fault with 0, which would look like a value that
  // was present.
  if (check_u64(*value) != U64Fault::None) {
    u64_or(key, 0);  // records the fault
    return std::nullopt;
  }
  return u64_or(key, 0);
}

bool JsonObjectReader::flag(std::string_view key) {
  const Json* value = lookup(key, true);
  if (!value) return false;
  return flag_or(key, false);
}

bool JsonObjectReader::flag_or(std::string_view key, bool fallback) {
  const Json* value = lookup(key, false);
  if (!value) return fallback;
  // No conversion is made: 0, 1 and "true" are faults.
  if (!value->is_boolean()) {
    type_fault(key, *value, "a boolean");
    return fallback;
  }
  return value->get<bool>();
}

double JsonObjectReader::number_or(std::string_view key, double fallback) {
  const Json* value = lookup(key, false);
  if (!value) return fallback;
  // Integers are accepted too; beyond 2^53 they may be rounded as a double.
  if (!value->is_number()) {
    type_fault(key, *value, "f64");
    return fallback;
  }
  return value->get<double>();
}

// Null is returned both for an absent key, which is no fault, and for a value of another type,
// which is; only finish() tells them apart.
const Json* JsonObjectReader::array(std::string_view key) {
  const Json* value = lookup(key, false);
  if (!value) return nullptr;
  if (!value->is_array()) {
    type_fault(key, *value, "a sequence");
    return nullptr;
  }
  return value;
}

const Json* JsonObjectReader::required_array(std::string_view key) {
  // Records a missing key first, leaving array() to check the type.
  if (!lookup(key, true)) return nullptr;
  return array(key);
}

// Checks only that the member is text. `expected` merely words the message, so the returned text
// may be none of the choices; unknown_variant reports that case.
std::optional<std::string> JsonObjectReader::read_choice_text(std::string_view key, bool required,
                                                              std::string_view expected) {
  const Json* value = lookup(key, required);
  if (!value) return std::nullopt;
  if (!value->is_string()) {
    type_fault(key, *value, "one of " + std::string(expected));
    return std::nullopt;
  }
  return value->get<std::string>();
}

void JsonObjectReader::unknown_variant(std::string_view key, const std::string& text,
                                       std::string_view expected) {
  fail("unknown variant `" + text + "`, expected one of " + std::string(expected) + " at `" +
       path_of(key) + "`");
}

}  // namespace tov
