#pragma once

// The vault's whole access to the hosted backend's REST tables `kofra_vaults`, `kofra_items`
// and `kofra_devices`: three reads and one write, each with the publishable key and the
// session's bearer token. Every call blocks its thread for the request (at most the time-out):
// call them from a task, never on the main thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "kofra/repository/rows.h"
#include "kofra/repository/vault_error.h"

namespace tov::kofra {

// Where the backend is: its base address (an https origin without a trailing slash), its
// publishable key and the time-out of each request.
struct VaultEndpoint {
  std::string base_address;
  std::string publishable_key;
  std::chrono::milliseconds timeout{20000};
};

// The build's backend (a test build may be pointed elsewhere through its environment).
VaultEndpoint configured_vault_endpoint();

// Made anew for each vault operation and dropped at its end. The token is wiped when dropped.
class VaultClient {
 public:
  VaultClient(VaultEndpoint endpoint, std::string access_token, std::string user_id);
  ~VaultClient();
  VaultClient(const VaultClient&) = delete;
  VaultClient& operator=(const VaultClient&) = delete;
  VaultClient(VaultClient&& other) noexcept = default;
  VaultClient& operator=(VaultClient&&) = delete;

  const VaultEndpoint& endpoint() const { return m_endpoint; }
  const std::string& access_token() const { return m_access_token; }
  const std::string& user_id() const { return m_user_id; }

 private:
  VaultEndpoint m_endpoint;
  std::string m_access_token;
  std::string m_user_id;
};

VaultResult<VaultClient> vault_client(std::string access_token, std::string user_id,
                                      VaultEndpoint endpoint = configured_vault_endpoint());

// The signed-in user's personal vault row; none when there is none.
VaultResult<std::optional<VaultRow>> fetch_vault_row(const VaultClient& client);
// The vault's items that are not deleted, oldest first.
VaultResult<std::vector<ItemRecord>> fetch_vault_items(const VaultClient& client,
                                                       std::string_view vault_id);
// This device's row of the signed-in user; none when there is none.
VaultResult<std::optional<DeviceRow>> fetch_device_rows(const VaultClient& client,
                                                        std::string_view device_id);
// Posts one row (written compactly, keys in the object's order).
VaultStatusResult post_vault_row(const VaultClient& client, std::string_view table,
                                 const Json& body);

// Changes the item row `item_id` that is still at `revision` (the body names the new revision);
// false when no such row is there any more (changed or removed elsewhere).
VaultResult<bool> patch_item_row(const VaultClient& client, std::string_view item_id,
                                 std::int64_t revision, const Json& body);

}  // namespace tov::kofra
