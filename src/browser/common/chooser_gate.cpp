/*
 * Compares a request's number with the last one admitted for its view, once the field's size has
 * passed.
 */
#include "browser/common/chooser_gate.h"

#include <cmath>

namespace tov::browser {

bool ChooserGate::admit(std::string_view view_label, std::uint32_t ask, const PageRect& box) {
  // A refusal here spends nothing; NaN needs its own test, as it passes both `<` comparisons.
  if (!std::isfinite(box.width) || !std::isfinite(box.height) ||
      box.width < kMinChooserFieldWidth || box.height < kMinChooserFieldHeight) {
    return false;
  }
  auto spent = m_spent.find(view_label);
  if (spent != m_spent.end()) {
    if (spent->second == ask) return false;
    spent->second = ask;
  } else {
    m_spent.emplace(std::string(view_label), ask);
  }
  return true;
}

}  // namespace tov::browser
