/*
 * Collects the four command groups into one table and converts a record kept in order to an
 * answer.
 */
#include "store/store_commands.h"

namespace tov::store {

Json to_answer(const OrderedJson& value) {
  return Json(value);
}

void register_store_commands(CommandTable& table) {
  register_settings_commands(table);
  register_history_commands(table);
  register_download_record_commands(table);
  register_whats_new_commands(table);
}

}  // namespace tov::store
