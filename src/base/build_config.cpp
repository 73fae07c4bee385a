#include "base/build_config.h"

#include <cstdlib>

#include "base/build_config_values.h"

namespace tov::config {
namespace {
std::string value(const char* name, const char* built_in) {
  if (TOVRELIN_TEST_BUILD) {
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

}  // namespace tov::config
