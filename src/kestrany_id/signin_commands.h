#pragma once

// The sign-in's commands: begin_login, cancel_login, sign_out, account_status and
// open_kestrany_id_home; and the one blocking tab-opening step the account and vault pages use.

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/command.h"
#include "kestrany_id/keyring.h"

namespace tov::kestrany_id {

void register_kestrany_id_commands(CommandTable& table);

// The optional `retry` argument of a read the user asked for again (a Try again button): true
// forgets a declined keyring unlock prompt first, so the read may raise it again.
Status forget_declined_unlock_on_retry(const Call& call, keyring::Keyring& keyring);

// Opens `address` in a new active tab of the window `window_label`. Blocks: run it on the pool
// for blocking calls.
Status open_signin_tab(App& app, const std::string& window_label, const std::string& address);

using TabOpener = std::function<Status(App&, const std::string&, const std::string&)>;

// The bodies, with the tab opener replaceable for tests.
CommandResult begin_login(const Call& call, const TabOpener& open_tab = open_signin_tab);
CommandResult open_kestrany_id_home(const Call& call, const TabOpener& open_tab = open_signin_tab);
CommandResult sign_out(const Call& call);
CommandResult cancel_login(const Call& call);
CommandResult account_status(const Call& call);

}  // namespace tov::kestrany_id
