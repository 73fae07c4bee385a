/*
 * Turns three JSON texts into one AppContext: the manifest gives identity, main window and
 * deep-link schemes, the permission list gives the command names, and the capability selects which
 * of them are admitted. generate_context feeds the embedded texts to parse_context, which takes
 * its texts as arguments. A missing key or a value of the wrong type throws, so a partly filled
 * context is never returned.
 */
#include "platform/ground/context.h"

#include <map>

#include "base/json.h"
#include "platform/ground/generated.h"

namespace tov::platform {

AppContext parse_context(const char* manifest_json, const char* permissions_json,
                         const char* capability_json) {
  Json m = Json::parse(manifest_json);
  Json p = Json::parse(permissions_json);
  Json c = Json::parse(capability_json);
  AppContext ctx;
  ctx.product_name = m.at("productName");
  ctx.version = m.at("version");
  ctx.identifier = m.at("identifier");
  ctx.description = m.at("description");
  ctx.package_name = m.at("packageName");
  // Only the first window entry is read; an empty list throws here.
  const Json& w = m.at("windows").at(0);
  ctx.main_window = WindowTemplate{w.at("label"),     w.at("url"),       w.at("title"),
                                   w.at("width"),     w.at("height"),    w.at("minWidth"),
                                   w.at("minHeight"), w.at("visible"),   w.at("decorations"),
                                   w.at("resizable"), w.at("dragDropEnabled"),
                                   w.at("zoomHotkeysEnabled")};
  for (const auto& s : m.at("deepLink").at("desktop").at("schemes"))
    ctx.deep_link_schemes.push_back(s);

  // Resolve the capability's allow permissions to the commands they admit.
  std::map<std::string, std::vector<std::string>> allows;
  for (const auto& perm : p.at("permissions")) {
    if (perm.contains("allow")) allows[perm.at("identifier")] = perm.at("allow");
    // app_commands is filled from the deny lists, in file order and with duplicates kept.
    if (perm.contains("deny"))
      for (const auto& name : perm.at("deny")) ctx.app_commands.push_back(name);
  }
  ctx.capability.local_only = c.at("local");
  for (const auto& pat : c.at("windows")) ctx.capability.window_patterns.push_back(pat);
  for (const auto& id : c.at("permissions")) {
    // at() throws when the capability names a permission without an allow list. Commands admitted
    // by several permissions collapse into one set entry.
    for (const auto& name : allows.at(id.get<std::string>())) ctx.capability.commands.insert(name);
  }
  for (const auto& op : c.at("shellOperations")) ctx.capability.shell_operations.insert(op);
  return ctx;
}

AppContext generate_context() {
  return parse_context(generated::manifest_json(), generated::permissions_json(),
                       generated::capability_json());
}

}  // namespace tov::platform
