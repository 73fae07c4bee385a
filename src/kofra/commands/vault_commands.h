#pragma once

// The vault's commands. Every one passes the own-interface gate; those with arguments read
// them first, so a missing or ill-typed argument answers the argument error instead.

#include <functional>
#include <memory>

#include "core/command.h"
#include "kofra/commands/vault_operations.h"

namespace tov::kofra {

void register_vault_commands(CommandTable& table);

// How the commands reach the services; tests hand in their own.
using VaultServicesFor = std::function<VaultServices(const Call&)>;
// The session as the vault needs it, read from the sign-in's keyring entry.
SessionReader stored_session_reader(keyring::Keyring& keyring);

// The running browser's: the managed state and keyring, the sign-in's stored session.
VaultServices vault_services_of(const Call& call);

using VaultTabOpener = std::function<Status(App&, const std::string&, const std::string&)>;

// The table's entries, with the services and the tab opener replaceable for tests.
void add_vault_commands(CommandTable& table, VaultServicesFor services,
                        VaultTabOpener open_tab);

}  // namespace tov::kofra
