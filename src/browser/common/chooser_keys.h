#pragma once

// What the login chooser does with a key while it is up: its entries, the one highlighted (what
// Return picks) and how that came to be. It opens with none highlighted, so the field's caret is
// the focus shown and a Return then is the page's own (the form's submit). Down comes to the
// first entry from none, Up to the last; past either end, to the other. A Return picks the
// entry highlighted by the user's own key at once: that key came after the chooser was shown.
// One highlighted by the pointer's passing picks only once the chooser takes choices (its
// arming), so a Return meant for the page as the chooser appears under the pointer picks
// nothing. Escape closes it; any other key goes to the page and closes it. Toolkit-free.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tov::browser {

enum class ChooserKey : std::uint8_t { Up, Down, Return, Escape, Other };

// What the chooser does with a key: keeps it from the page (and maybe picks), or lets it go to
// the page, closing.
enum class ChooserStep : std::uint8_t { Moved, Picked, Held, Closed, ToPage };

enum class HighlightBy : std::uint8_t { None, Key, Pointer };

class ChooserKeys {
 public:
  explicit ChooserKeys(std::size_t entries) : m_entries(entries) {}

  ChooserStep press(ChooserKey key, bool armed);
  // The pointer over an entry, or off the entries.
  void point(std::optional<std::size_t> entry);

  std::optional<std::size_t> highlighted() const { return m_highlighted; }
  HighlightBy highlighted_by() const { return m_by; }

 private:
  void move(int step);

  std::size_t m_entries;
  std::optional<std::size_t> m_highlighted;
  HighlightBy m_by = HighlightBy::None;
};

}  // namespace tov::browser
