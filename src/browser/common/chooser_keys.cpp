/*
 * Turns each key into a step for the chooser, moving the highlight and remembering whether key or
 * pointer set it, which decides if Return may pick before arming.
 */
#include "browser/common/chooser_keys.h"

namespace tov::browser {

ChooserStep ChooserKeys::press(ChooserKey key, bool armed) {
  switch (key) {
    case ChooserKey::Up:
      move(-1);
      return ChooserStep::Moved;
    case ChooserKey::Down:
      move(1);
      return ChooserStep::Moved;
    case ChooserKey::Escape:
      return ChooserStep::Closed;
    case ChooserKey::Return:
      // With no entry highlighted the focus shown is the field's caret: the key is the page's.
      if (!m_highlighted) return ChooserStep::ToPage;
      if (m_by == HighlightBy::Key || armed) return ChooserStep::Picked;
      return ChooserStep::Held;
    case ChooserKey::Other:
      break;
  }
  return ChooserStep::ToPage;
}

void ChooserKeys::point(std::optional<std::size_t> entry) {
  // An index past the last entry counts as off the entries, so a highlight stays below
  // `m_entries`.
  if (entry && *entry >= m_entries) entry.reset();
  m_highlighted = entry;
  m_by = entry ? HighlightBy::Pointer : HighlightBy::None;
}

void ChooserKeys::move(int step) {
  if (m_entries == 0) return;
  const auto count = static_cast<long long>(m_entries);
  long long next = m_highlighted ? static_cast<long long>(*m_highlighted) + step : (step > 0 ? 0 : count - 1);
  // Adding `count` keeps the index from going negative: with 3 entries, Up from 0 gives -1, then
  // 2.
  next = ((next % count) + count) % count;
  m_highlighted = static_cast<std::size_t>(next);
  m_by = HighlightBy::Key;
}

}  // namespace tov::browser
