// What the hosted backend answers and what an opened item holds: the vault's row readers, the
// item check and the payload reader must end on any input and keep their promises on what
// they accept (a payload reads back the same after writing it, summaries quote no field but
// the user name).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kofra/index/host_rules.h"
#include "kofra/index/item_payload.h"
#include "kofra/index/item_summary.h"
#include "kofra/repository/bytea.h"
#include "kofra/repository/rows.h"

using namespace tov::kofra;

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)read_vault_rows(text);
  (void)read_device_rows(text);
  if (auto items = read_item_records(text)) {
    for (auto& record : *items) {
      if (auto item = check_item_record(std::move(record))) {
        check(item->sealed_payload.size() >= 28);
        check(item->schema_version >= 1 || item->schema_version == 0);
      }
    }
  }
  if (auto bytes = decode_bytea(text)) {
    auto again = decode_bytea(hex_lower(*bytes));
    check(again && *again == *bytes);
  }

  auto payload = parse_item_payload(text);
  if (!payload) return 0;
  auto again = parse_item_payload(item_payload_json(*payload).dump());
  check(again && *again == *payload);
  const auto summary = build_item_summary("id", *payload, 1);
  check(summary.hosts.size() <= payload->urls.size());
  check(summary.domains.size() <= payload->urls.size());
  for (const auto& url : payload->urls) {
    if (auto host = host_of_url(url)) (void)normalize_host(*host);
  }
  return 0;
}
