#pragma once

// The page side of find in page: the engine every top document of a tab's content web view
// gets at its start, with the run's find token written in.

#include <string>

namespace tov::browser {

std::string find_script();

}  // namespace tov::browser
