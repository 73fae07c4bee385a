/*
 * Hands out deployment values fixed at build time, some through a lookup that lets the environment
 * win in a test build. The app id, product version and test flag ignore the environment. Nothing
 * is cached: the lookup runs again at each call.
 */
#include "base/build_config.h"

#include <cstdlib>

#include "base/build_config_values.h"

namespace tov::config {
namespace {
std::string value(const char* name, const char* built_in) {
  if (TOVRELIN_TEST_BUILD) {
    // A variable set to an empty string counts as unset, so it cannot blank out a built-in value.
    if (const char* v = std::getenv(name); v && *v) return v;
  }
  return built_in;
}
}  // namespace

std::string app_id() { return TOVRELIN_APP_ID; }
std::string product_version() { return TOVRELIN_PRODUCT_VERSION; }
std::string identity_base_url() {
  return value("TOVRELIN_IDENTITY_BASE_URL", TOVRELIN_IDENTITY_BASE_URL);
}
std::string backend_base_url() { return value("TOVRELIN_BACKEND_BASE_URL", TOVRELIN_BACKEND_BASE_URL); }
std::string backend_publishable_key() {
  return value("TOVRELIN_BACKEND_PUBLISHABLE_KEY", TOVRELIN_BACKEND_PUBLISHABLE_KEY);
}
std::string update_base_url() { return value("TOVRELIN_UPDATE_BASE_URL", TOVRELIN_UPDATE_BASE_URL); }
std::string update_public_key() {
  return value("TOVRELIN_UPDATE_PUBLIC_KEY", TOVRELIN_UPDATE_PUBLIC_KEY);
}
bool test_build() { return TOVRELIN_TEST_BUILD; }
std::string loopback_page_hosts() { return value("TOVRELIN_LOOPBACK_PAGE_HOSTS", ""); }
unsigned window_draw_wait_ms() {
  constexpr unsigned kBuiltIn = 2000;
  const std::string text = value("TOVRELIN_WINDOW_DRAW_WAIT_MS", "");
  if (text.empty()) return kBuiltIn;
  char* end = nullptr;
  const unsigned long ms = std::strtoul(text.c_str(), &end, 10);
  // Trailing text, zero and more than ten minutes give the built-in wait: "1500" is taken,
  // "1500ms" is not, and "-1" wraps to a huge number and is refused.
  if (*end != '\0' || ms == 0 || ms > 600000) return kBuiltIn;
  return static_cast<unsigned>(ms);
}

}  // namespace tov::config
