#include "app/command_table.h"

namespace tov {

namespace {
CommandTable build() {
  CommandTable table;
  return table;
}
}  // namespace

const CommandTable& command_table() {
  static const CommandTable table = build();
  return table;
}

}  // namespace tov
