// The download-record commands: read, remove one, clear. Removing records never touches the
// downloaded files, and never changes next_id.

#include <algorithm>

#include "core/args.h"
#include "store/store.h"
#include "store/store_commands.h"

namespace tov::store {

namespace {

Store& store_of(const Call& call) {
  return call.app.state<Store>();
}

CommandResult remove_download(const Call& call) {
  auto id = Args(call).u64("id");
  if (!id) return id.error();
  Save removed = store_of(call).update_downloads([&](DownloadsFile& downloads) {
    auto gone = std::erase_if(downloads.items, [&](const Download& d) { return d.id == *id; });
    return gone > 0 ? Save::Yes : Save::No;
  });
  return Json(removed == Save::Yes);
}

CommandResult clear_downloads(const Call& call) {
  // Written also when the list was already empty.
  store_of(call).clear_downloads();
  call.app.emit("downloads-changed", nullptr);
  return Json(nullptr);
}

}  // namespace

void register_download_record_commands(CommandTable& table) {
  table.add("get_downloads", RunMode::AtOnce, [](const Call& call) -> CommandResult {
    return to_answer(downloads_json(store_of(call).downloads_snapshot()));
  });
  table.add("remove_download", RunMode::AtOnce, remove_download);
  table.add("clear_downloads", RunMode::AtOnce, clear_downloads);
}

}  // namespace tov::store
