#pragma once

// Where a SAX reader is in its text, for error messages that name a line and a column.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace tov {

// An input iterator over the text that remembers the last byte the JSON lexer read, so a SAX
// handler can say where a repeated key or an over-deep value was met.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* at, const char** last_read) : m_at(at), m_last_read(last_read) {}
  reference operator*() const {
    *m_last_read = m_at;
    return *m_at;
  }
  TrackingIterator& operator++() {
    ++m_at;
    return *this;
  }
  TrackingIterator operator++(int) {
    auto copy = *this;
    ++m_at;
    return copy;
  }
  bool operator==(const TrackingIterator& other) const { return m_at == other.m_at; }
  bool operator!=(const TrackingIterator& other) const { return m_at != other.m_at; }

 private:
  const char* m_at;
  const char** m_last_read;
};

// " at line L column C" for a byte offset into the text (lines and columns from 1).
std::string line_column(std::string_view text, std::size_t offset);

// The same for a pointer into the text; null means its start.
inline std::string position_text(std::string_view text, const char* at) {
  return line_column(text, at ? static_cast<std::size_t>(at - text.data()) : 0);
}

}  // namespace tov
