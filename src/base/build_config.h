#pragma once

// Deployment values. In a test build the environment variable of the same name replaces the
// built-in value, so the suites can point the browser at loopback stand-ins.

#include <string>

namespace tov::config {

std::string app_id();
// The product version, as the manifest states it.
std::string product_version();
std::string identity_base_url();
std::string backend_base_url();
std::string backend_publishable_key();
std::string update_base_url();
std::string update_public_key();
bool test_build();
// Hosts of this machine whose pages tabs may load all the same: empty outside the suites, which
// serve their pages on a loopback address of their own (a comma-separated list).
std::string loopback_page_hosts();
// How long a new window stays hidden waiting for its interface to say it has drawn, in ms.
unsigned window_draw_wait_ms();

}  // namespace tov::config
