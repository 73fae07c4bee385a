/*
 * Collects the commands of all the subsystems listed in build into one table, which callers get by
 * constant reference and so cannot extend later.
 */
#include "app/command_table.h"

#include "app/app_commands.h"
#include "browser/commands/browser_commands.h"
#include "browser/commands/page_commands.h"
#include "kestrany_id/signin_commands.h"
#include "kofra/commands/vault_commands.h"
#include "permission_engine/permission_commands.h"
#include "store/bookmark_commands.h"
#include "store/store_commands.h"
#include "update/update_commands.h"

namespace tov {

namespace {
CommandTable build() {
  CommandTable table;
  register_app_commands(table);
  browser::register_browser_commands(table);
  browser::register_page_commands(table);
  permissions::register_permission_commands(table);
  store::register_store_commands(table);
  store::register_bookmark_commands(table);
  kestrany_id::register_kestrany_id_commands(table);
  kofra::register_vault_commands(table);
  update::register_update_commands(table);
  return table;
}
}  // namespace

const CommandTable& command_table() {
  // A local static is initialised once, even when several threads make the first call together;
  // later calls return the same table.
  static const CommandTable table = build();
  return table;
}

}  // namespace tov
