#pragma once

// The script world in which the browser asks a view about its keys and its drawing (has it handled
// the key given last, has it drawn its document, has its document seen the keys): apart from the
// page's own scripts, which can neither see these questions nor answer them.

namespace tov::platform {

inline constexpr const char* kKeysWorld = "tovrelin-keys";

}  // namespace tov::platform
