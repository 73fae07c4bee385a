/*
 * Reads the release manifest in two passes. TreeBuilder takes the parser's events and builds a
 * tree of Nodes that keeps repeated names and the byte offset where each value and name ended. The
 * read functions then walk that tree from the manifest down to its files and throw ReadFault at
 * the first thing they refuse, using those offsets as positions. read_release_manifest runs both
 * passes and turns a failure of either into an error result.
 */
#include "update/manifest.h"

#include <cstddef>
#include <limits>
#include <memory>

#include "base/json.h"
#include "base/json_position.h"
#include "base/strict_json.h"

namespace tov::update {

namespace {

// A JSON value with where reading it ended, and with an object's members in their written
// order, repeated names included: a repeated platform or branch replaces the earlier one, a
// repeated record member is an error, so the reader must see both.
struct Node {
  Json scalar;  // null, boolean, number or string; unused for containers
  enum class Kind { Scalar, Array, Object } kind = Kind::Scalar;
  std::vector<Node> items;
  std::vector<std::pair<std::string, Node>> members;
  // Runs parallel to members: key_ends[m] belongs to members[m], so both must grow together.
  std::vector<std::size_t> key_ends;  // where each member's name ended
  std::size_t end = 0;
};

std::string describe(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Array:
      return "sequence";
    case Node::Kind::Object:
      return "map";
    default:
      return describe_json(node.scalar);
  }
}

// Builds the Node tree from nlohmann's parse events; returning false from an event stops the
// parse. m_stack holds the open containers, innermost last, as pointers into their parents'
// vectors. A vector grows only while its owner is on top, when none of its own elements is open,
// so a reallocation leaves no dangling pointer on the stack.
class TreeBuilder : public nlohmann::json_sax<Json> {
 public:
  TreeBuilder(std::string_view text, const char** last_read) : m_text(text), m_last_read(last_read) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(std::move(value))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Node::Kind::Object); }
  // The name waits in m_key until place() moves it into the parent. A container's name is used up
  // when it opens, before its own members overwrite m_key.
  bool key(string_t& key) override {
    m_key = std::move(key);
    m_key_end = offset();
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node::Kind::Array); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    std::string message = error.what();
    if (!message.empty() && message.front() == '[') {
      auto cut = message.find("] ");
      if (cut != std::string::npos) message.erase(0, cut + 2);
    }
    // Past the value it is trailing text.
    if (message.find("expected end of input") != std::string::npos) {
      m_error = "trailing characters" + line_column(m_text, offset() - 1);
      return false;
    }
    // nlohmann puts its position in front ("parse error at line 1, column 2: "); every reading
    // error of the manifest ends with it instead, in one form.
    const auto colon = message.find(": ");
    // Only the first ": " is cut, so later colons in the message stay. A message with another
    // start, such as a number overflow, is kept whole.
    if (message.rfind("parse error", 0) == 0 && colon != std::string::npos) {
      message.erase(0, colon + 2);
    }
    // nlohmann counts the bytes read, so position 5 is index 4; the test for zero keeps the
    // subtraction from wrapping.
    m_error = message + line_column(m_text, position > 0 ? position - 1 : 0);
    return false;
  }

  Node take_root() { return std::move(m_root); }
  const std::string& error() const { return m_error; }

 private:
  // The number of bytes read so far: the pointer is at the last byte read, so index 0 gives 1.
  // Null means nothing was read yet and gives 0.
  std::size_t offset() const {
    return *m_last_read ? static_cast<std::size_t>(*m_last_read - m_text.data()) + 1 : 0;
  }

  // Returns the node's address inside the tree, because open() must put the stored node on the
  // stack, not the one passed in.
  Node* place(Node&& node) {
    if (m_stack.empty()) {
      m_root = std::move(node);
      return &m_root;
    }
    Node& parent = *m_stack.back();
    if (parent.kind == Node::Kind::Array) {
      parent.items.push_back(std::move(node));
      return &parent.items.back();
    }
    parent.members.emplace_back(std::move(m_key), std::move(node));
    parent.key_ends.push_back(m_key_end);
    return &parent.members.back().second;
  }

  // In "[12," the comma has already been read when the event for 12 comes, so offset() is 4 and
  // end becomes 3. A string's event comes right after its closing quote and needs no correction.
  bool put(Json&& value) {
    Node node;
    // The lexer reads one byte past a number to see where it ends.
    node.end = value.is_number() ? offset() - 1 : offset();
    node.scalar = std::move(value);
    place(std::move(node));
    return true;
  }

  bool open(Node::Kind kind) {
    // The root opens on an empty stack, so kStrictJsonMaxDepth containers may be nested and the
    // next one is refused. The limit also bounds the recursion when the tree is destroyed.
    if (m_stack.size() >= kStrictJsonMaxDepth) {
      m_error = "recursion limit exceeded" + line_column(m_text, offset());
      return false;
    }
    Node node;
    node.kind = kind;
    m_stack.push_back(place(std::move(node)));
    return true;
  }

  bool close() {
    m_stack.back()->end = offset();
    m_stack.pop_back();
    return true;
  }

  std::string_view m_text;
  const char** m_last_read;
  Node m_root;
  std::vector<Node*> m_stack;
  std::string m_key;
  std::size_t m_key_end = 0;
  std::string m_error;
};

// Thrown inside the typed reading only; turned into the error text at the top.
struct ReadFault {
  std::string message;
  std::size_t at;
};

[[noreturn]] void fault(std::string message, std::size_t at) { throw ReadFault{std::move(message), at}; }

// The position is the end of the refused value, since a Node does not record its start.
[[noreturn]] void type_fault(const Node& node, std::string_view expected) {
  fault("invalid type: " + describe(node) + ", expected " + std::string(expected), node.end);
}

std::string read_string(const Node& node) {
  if (node.kind != Node::Kind::Scalar || !node.scalar.is_string()) type_fault(node, "a string");
  return node.scalar.get<std::string>();
}

// Null and a member left out come to the same: null gives nullopt here, and for a missing member
// read_record does not call the reader.
std::optional<std::string> read_optional_string(const Node& node) {
  if (node.kind == Node::Kind::Scalar && node.scalar.is_null()) return std::nullopt;
  return read_string(node);
}

bool read_bool(const Node& node) {
  if (node.kind != Node::Kind::Scalar || !node.scalar.is_boolean()) type_fault(node, "a boolean");
  return node.scalar.get<bool>();
}

// Accepts whole numbers from 0 to max. A fraction such as 5.0, or a number too large for 64 bits,
// which nlohmann reads as a float, is a type fault; a negative number or one above max is an
// invalid value.
std::uint64_t read_unsigned(const Node& node, std::string_view expected, std::uint64_t max) {
  if (node.kind != Node::Kind::Scalar ||
      !(node.scalar.is_number_integer() || node.scalar.is_number_unsigned())) {
    type_fault(node, expected);
  }
  // Has to come before the conversion below: as uint64_t, -1 would become 18446744073709551615 and
  // pass the u64 limit.
  if (node.scalar.is_number_integer() && !node.scalar.is_number_unsigned() &&
      node.scalar.get<std::int64_t>() < 0) {
    fault("invalid value: " + describe(node) + ", expected " + std::string(expected), node.end);
  }
  const auto value = node.scalar.get<std::uint64_t>();
  if (value > max) fault("invalid value: " + describe(node) + ", expected " + std::string(expected), node.end);
  return value;
}

Version read_version(const Node& node) {
  const std::string text = read_string(node);
  auto version = parse_version(text);
  if (!version) fault(version.message(), node.end);
  return *version;
}

std::optional<Version> read_optional_version(const Node& node) {
  if (node.kind == Node::Kind::Scalar && node.scalar.is_null()) return std::nullopt;
  return read_version(node);
}

// One record given as an object or as an array of its members in declared order. `fields`
// lists the members; `read(index, node)` reads one; `required` tells which must be present.
template <typename ReadMember>
void read_record(const Node& node, std::string_view name, const std::vector<std::string_view>& fields,
                 const std::vector<bool>& required, ReadMember&& read) {
  const std::string expected = "struct " + std::string(name);
  // The array form goes by position, so the order of fields is part of the format. Fields after
  // the last element keep their defaults: an array holding only a version is a complete Release
  // with rollout 100.
  if (node.kind == Node::Kind::Array) {
    for (std::size_t i = 0; i < node.items.size(); ++i) {
      if (i >= fields.size()) {
        fault("invalid length " + std::to_string(node.items.size()) + ", expected fewer elements in array",
              node.end);
      }
      read(i, node.items[i]);
    }
    // Checks the fields a short array did not reach. Three values for a ReleaseFile stop at sig
    // with "invalid length 3, expected struct ReleaseFile with 7 elements".
    for (std::size_t i = node.items.size(); i < fields.size(); ++i) {
      if (required[i]) {
        fault("invalid length " + std::to_string(node.items.size()) + ", expected " + expected + " with " +
                  std::to_string(fields.size()) + " elements",
              node.end);
      }
    }
    return;
  }
  if (node.kind != Node::Kind::Object) type_fault(node, expected);
  std::vector<bool> seen(fields.size(), false);
  for (std::size_t m = 0; m < node.members.size(); ++m) {
    const auto& [key, value] = node.members[m];
    // A name that matches no field is passed over unread, whatever its value, and may repeat.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (key != fields[i]) continue;
      // Tested before the read, so a second value is not looked at and the error points to the
      // repeated name.
      if (seen[i]) fault("duplicate field `" + key + "`", node.key_ends[m]);
      seen[i] = true;
      read(i, value);
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (required[i] && !seen[i]) fault("missing field `" + std::string(fields[i]) + "`", node.end);
  }
}

// A map of names to records: the later of two equal names wins.
template <typename T, typename ReadValue>
std::map<std::string, T> read_map(const Node& node, ReadValue&& read) {
  if (node.kind != Node::Kind::Object) type_fault(node, "a map");
  std::map<std::string, T> out;
  // A replaced entry has still been read, so a fault in the earlier of two equal names refuses the
  // manifest too.
  for (const auto& [key, value] : node.members) out[key] = read(value);
  return out;
}

template <typename T, typename ReadValue>
std::vector<T> read_list(const Node& node, ReadValue&& read) {
  if (node.kind != Node::Kind::Array) type_fault(node, "a sequence");
  std::vector<T> out;
  out.reserve(node.items.size());
  for (const auto& item : node.items) out.push_back(read(item));
  return out;
}

// The case numbers are positions in the field list and the required flags run in the same order,
// so all three must change together.
ReleaseFile read_file(const Node& node) {
  ReleaseFile file;
  read_record(node, "ReleaseFile", {"path", "type", "sha256", "sig", "size", "from", "from_sha256"},
              {true, true, true, true, false, false, false}, [&](std::size_t i, const Node& value) {
                switch (i) {
                  case 0: file.path = read_string(value); break;
                  case 1: file.type = read_string(value); break;
                  case 2: file.sha256 = read_string(value); break;
                  case 3: file.sig = read_string(value); break;
                  case 4:
                    if (value.kind == Node::Kind::Scalar && value.scalar.is_null()) {
                      file.size.reset();
                    } else {
                      file.size = read_unsigned(value, "u64", std::numeric_limits<std::uint64_t>::max());
                    }
                    break;
                  case 5: file.from = read_optional_string(value); break;
                  case 6: file.from_sha256 = read_optional_string(value); break;
                }
              });
  return file;
}

// Only version is required. notes, released and min_from accept null; revoked, reboot, rollout and
// files refuse it, and keep the defaults of Release only when left out.
Release read_release(const Node& node) {
  Release release;
  read_record(node, "Release",
              {"version", "notes", "released", "revoked", "reboot", "rollout", "min_from", "files"},
              {true, false, false, false, false, false, false, false}, [&](std::size_t i, const Node& value) {
                switch (i) {
                  case 0: release.version = read_version(value); break;
                  case 1: release.notes = read_optional_string(value); break;
                  case 2: release.released = read_optional_string(value); break;
                  case 3: release.revoked = read_bool(value); break;
                  case 4: release.reboot = read_bool(value); break;
                  // read_unsigned refuses anything above 255, so the cast loses nothing: 256 is a
                  // fault, not 0.
                  case 5: release.rollout = static_cast<std::uint8_t>(read_unsigned(value, "u8", 255)); break;
                  case 6: release.min_from = read_optional_version(value); break;
                  case 7: release.files = read_list<ReleaseFile>(value, read_file); break;
                }
              });
  return release;
}

// With one field the index can only be 0 and is ignored. An empty object or array gives a Branch
// without releases.
Branch read_branch(const Node& node) {
  Branch branch;
  read_record(node, "Branch", {"releases"}, {false},
              [&](std::size_t, const Node& value) { branch.releases = read_list<Release>(value, read_release); });
  return branch;
}

Platform read_platform(const Node& node) {
  Platform platform;
  read_record(node, "Platform", {"branches"}, {false}, [&](std::size_t, const Node& value) {
    platform.branches = read_map<Branch>(value, read_branch);
  });
  return platform;
}

ReleaseManifest read_manifest(const Node& node) {
  ReleaseManifest manifest;
  read_record(node, "ReleaseManifest", {"platforms"}, {false}, [&](std::size_t, const Node& value) {
    manifest.platforms = read_map<Platform>(value, read_platform);
  });
  return manifest;
}

}  // namespace

Result<ReleaseManifest> read_release_manifest(std::string_view text) {
  // Written by the iterators and read by the builder, which takes its offsets from it, so it must
  // outlive the parse.
  const char* last_read = nullptr;
  TreeBuilder builder(text, &last_read);
  TrackingIterator first(text.data(), &last_read);
  TrackingIterator last(text.data() + text.size(), &last_read);
  if (!Json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true)) {
    // The builder has no message when an event stopped the parse without setting one, as binary()
    // does.
    if (builder.error().empty()) return make_error("the manifest is not JSON" + line_column(text, 0));
    return make_error(builder.error());
  }
  const Node root = builder.take_root();
  try {
    return read_manifest(root);
  } catch (const ReadFault& f) {
    return make_error(f.message + line_column(text, f.at));
  }
}

}  // namespace tov::update
