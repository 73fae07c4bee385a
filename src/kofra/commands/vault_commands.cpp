/*
 * Binds the vault's command names to operations on VaultServices and turns their results into JSON
 * replies. A handler reads its arguments if it has any, passes the gate, obtains the services for
 * that call, runs one operation and replies. Entries that need neither arguments nor the call
 * itself share these steps through gated; the others spell them out. Work on VaultState alone is
 * registered AtOnce, while work that may reach the keyring, the backend or a browser tab is
 * registered as Task.
 */
#include "kofra/commands/vault_commands.h"

#include "browser/model/gate.h"
#include "core/args.h"
#include "kestrany_id/blocking.h"
#include "kestrany_id/pkce.h"
#include "kestrany_id/signin_commands.h"
#include "kestrany_id/signin_keyring.h"

namespace tov::kofra {
namespace {

// One text for each way vault_open_home can fail after the gate, so the reply does not tell the
// causes apart.
constexpr const char* kVaultPageFailure = "Could not open Kestrany ID in Tovrelin.";

// A signed-out session or an account without a vault usually arrives here as a snapshot with that
// status, not as an error.
CommandResult snapshot_reply(const SnapshotResult& result) {
  if (!result) return result.error();
  return vault_snapshot_json(*result);
}

// Starts from an explicit array, so no matches answer [] and not null.
Json summaries_reply(const std::vector<ItemSummary>& summaries) {
  Json out = Json::array();
  for (const auto& summary : summaries) out.push_back(item_summary_json(summary));
  return out;
}

// An entry whose body runs after the gate with the services.
template <typename Body>
CommandHandler gated(VaultServicesFor services, Body body) {
  // The handler owns copies of both callables, since it outlives this function. The services are
  // fetched anew on each run and only after the gate, so a refused call does not reach them.
  return [services = std::move(services), body = std::move(body)](const Call& call) {
    if (auto gate = require_own_interface(call); !gate) return CommandResult(gate.error());
    return CommandResult(body(services(call)));
  };
}

}  // namespace

// The session as the vault needs it, read from the sign-in's keyring entry.
SessionReader stored_session_reader(keyring::Keyring& keyring) {
  // The reader holds a reference, so the keyring must outlive it. It reads the entry on each call,
  // which lets a later sign-in or sign-out be seen without building a new reader.
  return [&keyring]() -> Result<std::optional<VaultSession>> {
    auto stored = kestrany_id::read_stored_session(keyring);
    if (!stored) return stored.error();
    // No stored session is a success with an empty value, kept apart from a keyring that could not
    // be read.
    if (!*stored) return std::optional<VaultSession>();
    const auto& session = **stored;
    return std::optional<VaultSession>(VaultSession{session.access_token, session.user.id,
                                                    session.user.email, session.expires_at});
  };
}

// Sets only the state, the keyring and the session reader; the other members, such as the clock
// and the random source, keep their defaults.
VaultServices vault_services_of(const Call& call) {
  auto& keyring = call.app.state<keyring::Keyring>();
  return VaultServices{call.app.state<VaultState>(), keyring, stored_session_reader(keyring)};
}

void add_vault_commands(CommandTable& table, VaultServicesFor services, VaultTabOpener open_tab) {
  // Read every few seconds by each window's sidebar: while the keyring's unlock prompt is up,
  // one parked read per caller.
  table.add(
      "vault_snapshot", RunMode::Task,
      [services](const Call& call) {
        if (auto gate = require_own_interface(call); !gate) return CommandResult(gate.error());
        VaultServices s = services(call);
        // Needs the Call, which gated does not hand to its body. It runs before the refresh
        // because the refresh may read the device key from the same keyring.
        if (auto retried = kestrany_id::forget_declined_unlock_on_retry(call, s.keyring); !retried)
          return CommandResult(retried.error());
        return snapshot_reply(refresh_vault_status(s));
      },
      WhenParked::JoinIdentical);
  table.add("vault_unlock", RunMode::Task, gated(services, [](const VaultServices& s) {
              // Unlock is the user's act: a declined keyring prompt may be raised again.
              s.keyring.forget_declined_unlock();
              return snapshot_reply(unlock_with_session(s));
            }));
  table.add("vault_lock", RunMode::AtOnce, gated(services, [](const VaultServices& s) {
              // An unlock still fetching at this moment does not undo the lock: it took the lock
              // generation at its start, and its install is refused once that has changed.
              s.state.lock();
              return CommandResult(vault_snapshot_json(s.state.snapshot()));
            }));
  table.add("vault_touch", RunMode::AtOnce, gated(services, [](const VaultServices& s) {
              s.state.touch();
              return CommandResult(Json(nullptr));
            }));
  table.add("vault_set_auto_lock", RunMode::AtOnce, [services](const Call& call) {
    auto minutes = Args(call).u32("minutes");
    if (!minutes) return CommandResult(minutes.error());
    if (auto gate = require_own_interface(call); !gate) return CommandResult(gate.error());
    VaultServices s = services(call);
    s.state.set_auto_lock(*minutes);
    return CommandResult(vault_snapshot_json(s.state.snapshot()));
  });
  table.add("vault_sync", RunMode::Task, gated(services, [](const VaultServices& s) {
              return snapshot_reply(sync_vault(s));
            }));
  table.add("vault_search", RunMode::AtOnce, [services](const Call& call) {
    auto query = Args(call).text("query");
    if (!query) return CommandResult(query.error());
    if (auto gate = require_own_interface(call); !gate) return CommandResult(gate.error());
    return CommandResult(summaries_reply(services(call).state.search(*query)));
  });
  table.add("vault_matches", RunMode::AtOnce, [services](const Call& call) {
    auto host = Args(call).text("host");
    if (!host) return CommandResult(host.error());
    if (auto gate = require_own_interface(call); !gate) return CommandResult(gate.error());
    return CommandResult(summaries_reply(services(call).state.matches(*host)));
  });
  table.add("vault_reveal", RunMode::AtOnce, [services](const Call& call) {
    // The arguments are read in turn, so when both are missing the answer is the error for itemId.
    const Args args(call);
    auto item_id = args.text("itemId");
    if (!item_id) return CommandResult(item_id.error());
    auto field = args.text("field");
    if (!field) return CommandResult(field.error());
    if (auto gate = require_own_interface(call); !gate) return CommandResult(gate.error());
    auto revealed = services(call).state.reveal(*item_id, *field);
    if (!revealed) return CommandResult(make_error(revealed.text()));
    // Two layers: a failed reveal was answered above as an error, while a reveal that succeeds
    // without a value becomes null.
    return CommandResult(*revealed ? Json(**revealed) : Json(nullptr));
  });
  table.add("vault_add_item", RunMode::Task, [services](const Call& call) {
    const Args args(call);
    NewLogin login;
    // Each name is paired with a pointer to its member, so writing through `target` fills `login`.
    // The first argument that fails ends the call: with username and url both missing, the error
    // is the one for username.
    for (auto [key, target] : {std::pair{"title", &login.title},
                               std::pair{"username", &login.username},
                               std::pair{"password", &login.password},
                               std::pair{"url", &login.url}}) {
      auto value = args.text(key);
      if (!value) return CommandResult(value.error());
      *target = std::move(*value);
    }
    if (auto gate = require_own_interface(call); !gate) return CommandResult(gate.error());
    // A locked vault, a missing session or an account without a vault answers an error here and
    // not a snapshot, because nothing was saved.
    return snapshot_reply(add_vault_item(services(call), login));
  });
  table.add("vault_begin_enrollment", RunMode::Task, gated(services, [](const VaultServices& s) {
              return snapshot_reply(enroll_device(s));
            }));
  // More than a read: once the device's row is active this same call goes on to unlock the vault,
  // and a row that is gone or has an unexpected status makes it delete the stored device key.
  table.add("vault_poll_enrollment", RunMode::Task, gated(services, [](const VaultServices& s) {
              return snapshot_reply(poll_enrollment(s));
            }));
  // Drops the stored device key and the pairing code first, then enrolls with a newly generated
  // key and device id.
  table.add("vault_restart_enrollment", RunMode::Task,
            gated(services, [](const VaultServices& s) {
              return snapshot_reply(restart_enrollment(s));
            }));
  table.add("vault_open_home", RunMode::Task, [open_tab](const Call& call) {
    if (auto gate = require_own_interface(call); !gate) return CommandResult(gate.error());
    auto origin = kestrany_id::identity_origin();
    if (!origin || call.caller.window_label.empty()) return CommandResult(make_error(kVaultPageFailure));
    App& app = call.app;
    // The closure refers to `app` and `open_tab`, so both must stay alive while it runs; the label
    // and address are its own copies.
    auto opened = kestrany_id::run_blocking(
        app, [&app, &open_tab, label = call.caller.window_label, address = *origin + "/id/vault"] {
          return open_tab(app, label, address);
        });
    // The outer result is that of running the closure, the inner one the tab opener's own status;
    // both must succeed.
    if (!opened || !*opened) return CommandResult(make_error(kVaultPageFailure));
    return CommandResult(Json(nullptr));
  });
}

void register_vault_commands(CommandTable& table) {
  add_vault_commands(table, vault_services_of, kestrany_id::open_signin_tab);
}

}  // namespace tov::kofra
