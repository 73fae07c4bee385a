#pragma once

// What else goes whenever the history is cleared, all of it or a recent range: records of
// visited addresses that the store does not own. Set at start; a later listener replaces the
// earlier one.

#include <functional>

namespace tov::store {

void on_history_cleared(std::function<void()> listener);
// Called by the clears of the history, after the store's own change.
void history_cleared();

}  // namespace tov::store
