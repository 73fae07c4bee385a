#pragma once

// New ids for items and devices: random UUIDs of version 4, lower-case and hyphenated.

#include <string>

#include "kofra/commands/random_source.h"

namespace tov::kofra {

// An id is not a secret: should the random source fail, the wall clock's nanoseconds since
// the epoch stand in, so saving a login never fails for want of an id.
std::string new_item_id(const RandomSource& random = system_random());

}  // namespace tov::kofra
