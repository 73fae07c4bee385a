/*
 * Condenses an opened payload into the summary that lists and page matching work from, and turns
 * such a summary into JSON; neither step changes its source or keeps state.
 */
#include "kofra/index/item_summary.h"

#include "kofra/index/host_rules.h"

namespace tov::kofra {

ItemSummary build_item_summary(std::string id, const ItemPayload& payload, std::int64_t revision) {
  ItemSummary summary;
  summary.id = std::move(id);
  summary.item_type = payload.type.empty() ? "unknown" : payload.type;
  summary.title = payload.title;
  summary.urls = payload.urls;
  // Both lists skip an address that yields nothing and keep duplicates, so their positions need
  // not match those in `urls`: two addresses of one host list it twice.
  for (const auto& url : payload.urls) {
    if (auto domain = registrable_domain(url)) summary.domains.push_back(std::move(*domain));
    if (auto host = host_of_url(url)) summary.hosts.push_back(std::move(*host));
  }
  for (const auto& [name, value] : payload.fields) {
    if (value) summary.field_kinds.push_back(name);  // the map keeps names in byte order
  }
  // A field present without a value leaves the user name unset, while an empty text still counts
  // as one.
  if (auto it = payload.fields.find("username"); it != payload.fields.end() && it->second) {
    summary.username = *it->second;
  }
  summary.revision = revision;
  return summary;
}

Json item_summary_json(const ItemSummary& summary) {
  return Json{{"id", summary.id},
              {"itemType", summary.item_type},
              {"title", summary.title},
              {"urls", summary.urls},
              {"domains", summary.domains},
              {"hosts", summary.hosts},
              {"fieldKinds", summary.field_kinds},
              {"username", json_or_null(summary.username)},
              {"revision", summary.revision}};
}

}  // namespace tov::kofra
