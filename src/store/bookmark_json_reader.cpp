/*
 * Parses bookmark JSON through nlohmann's event interface, so that depth and repeated keys are
 * checked while the value grows. A counting iterator feeds the bytes, the parser turns them into
 * events, and the event handler adds each value to a root owned by the entry function, which
 * returns it only when the parse succeeds. The iterators share one counter with that function,
 * which turns it into the place added to an error.
 */
#include "store/bookmark_json_reader.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace tov::store {

namespace {

// A byte iterator that remembers how far the parser has read, so that faults found by the
// handler (depth, repeated keys) can be placed like the parser's own.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, const char* base, std::size_t* furthest)
      : m_at(at), m_base(base), m_furthest(furthest) {}

  // The count rises on reading, not on stepping, and never falls, so every copy of the iterator
  // can share it. Reading offset 4 raises it to at least 5.
  reference operator*() const {
    auto read = static_cast<std::size_t>(m_at - m_base) + 1;
    if (read > *m_furthest) *m_furthest = read;
    return *m_at;
  }
  CountingIterator& operator++() {
    ++m_at;
    return *this;
  }
  CountingIterator operator++(int) {
    auto copy = *this;
    ++m_at;
    return copy;
  }
  bool operator==(const CountingIterator& other) const { return m_at == other.m_at; }

 private:
  const char* m_at = nullptr;
  const char* m_base = nullptr;
  std::size_t* m_furthest = nullptr;
};

// Line and column (both from 1) of the last byte read, counting bytes like the parser does.
std::string place(std::string_view text, std::size_t bytes_read) {
  if (bytes_read > text.size()) bytes_read = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i + 1 < bytes_read; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::size_t column = bytes_read == 0 ? 0 : bytes_read - line_start;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// nlohmann's messages start with "[json.exception...] parse error at line L, column C: ";
// keep only the description after that prefix.
std::string describe(const std::string& what) {
  auto marker = what.find(", column ");
  if (marker != std::string::npos) {
    auto colon = what.find(": ", marker);
    if (colon != std::string::npos) return what.substr(colon + 2);
  }
  // Messages without a position lose just the bracketed tag; text with neither form comes back
  // whole.
  auto bracket = what.find("] ");
  return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

// Returning false from an event stops the parser. m_stack holds the open containers, outermost
// first; its pointers stay valid because only the innermost container gains elements, and an outer
// array grows again only after the inner one is popped.
class DomBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  DomBuilder(Json& root, RepeatedKeys repeated, std::size_t max_depth)
      : m_root(root), m_repeated(repeated), m_max_depth(max_depth) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(number_integer_t value) { return put(value); }
  bool number_unsigned(number_unsigned_t value) { return put(value); }
  bool number_float(number_float_t value, const string_t&) {
    // JSON has no form for infinity or NaN, and nlohmann would later write them as null.
    if (!std::isfinite(value)) return fail("number out of range");
    return put(value);
  }
  bool string(string_t& value) { return put(std::move(value)); }
  bool binary(binary_t&) { return fail("unexpected binary value"); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() {
    m_stack.pop_back();
    return true;
  }
  bool end_array() {
    m_stack.pop_back();
    return true;
  }

  bool key(string_t& name) {
    Json& object = *m_stack.back();
    // Tested before operator[] below, which would itself create the key.
    if (m_repeated == RepeatedKeys::Refuse && object.contains(name)) {
      return fail("duplicate field `" + name + "`");
    }
    // Under LastWins a repeated key finds its old slot again and the next value overwrites it:
    // {"a":1,"a":2} leaves 2.
    m_slot = &object[name];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    m_error = describe(ex.what());
    m_parser_error = true;
    return false;
  }

  const std::string& error() const { return m_error; }
  bool parser_error() const { return m_parser_error; }

 private:
  bool fail(std::string message) {
    m_error = std::move(message);
    return false;
  }

  // Returns where the value came to rest, so that open can push that address and not the
  // moved-from argument's.
  Json* place_value(Json value) {
    if (m_stack.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    Json& top = *m_stack.back();
    if (top.is_array()) {
      top.push_back(std::move(value));
      return &top.back();
    }
    *m_slot = std::move(value);
    return m_slot;
  }

  bool put(Json value) {
    place_value(std::move(value));
    return true;
  }

  bool open(Json container) {
    // Tested before the container is placed: with a limit of 128 the 128th open container passes,
    // with 127 on the stack, and the 129th is refused. A limit of 0 admits only scalars.
    if (m_stack.size() >= m_max_depth) return fail("recursion limit exceeded");
    m_stack.push_back(place_value(std::move(container)));
    return true;
  }

  Json& m_root;
  RepeatedKeys m_repeated;
  std::size_t m_max_depth;
  std::vector<Json*> m_stack;
  Json* m_slot = nullptr;
  std::string m_error;
  bool m_parser_error = false;
};

}  // namespace

Result<Json> read_bookmark_json(std::string_view text, RepeatedKeys repeated,
                                std::size_t max_depth) {
  Json root;
  DomBuilder builder(root, repeated, max_depth);
  std::size_t furthest = 0;
  const char* base = text.data();
  CountingIterator first(base, base, &furthest);
  CountingIterator last(base + text.size(), base, &furthest);
  bool ok = false;
  try {
    ok = Json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& ex) {
    // The builder never throws; this keeps any library fault a refusal, never a crash.
    return Error{std::string(ex.what()) + place(text, furthest)};
  }
  if (ok) return root;
  // An error found after the parser read past the end names the last byte.
  return Error{builder.error() + place(text, furthest)};
}

}  // namespace tov::store
