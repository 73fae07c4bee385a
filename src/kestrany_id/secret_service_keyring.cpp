#include "kestrany_id/secret_service_keyring.h"

#include <libsecret/secret.h>

#include <memory>
#include <thread>

#include "kestrany_id/unlock_prompt.h"

namespace tov::keyring {
namespace {

constexpr const char* kTarget = "default";
constexpr const char* kApplication = "tovrelin-keyring";
constexpr const char* kLayerNote = "Tovrelin keyring 1";

const SecretSchema* schema() {
  // DONT_MATCH_NAME: entries are found by their attributes alone, whoever wrote them.
  static const SecretSchema s = {
      "app.tovrelin.Keyring",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &s;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using TablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

KeyringError error_of(GError* raw, KeyringFault fault = KeyringFault::Failed) {
  ErrorPtr error(raw);
  std::string cause = error && error->message ? error->message : "unknown keyring failure";
  if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
    fault = KeyringFault::Locked;
  return {fault, std::move(cause)};
}

TablePtr naming_attributes(const std::string& service, const std::string& account) {
  TablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"),
                      const_cast<char*>(service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("username"),
                      const_cast<char*>(account.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("target"), const_cast<char*>(kTarget));
  return table;
}

// Opening: a proxy of the Secret Service with a session for transferring secrets.
KeyringResult<Ref<SecretService>> open_service() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return error_of(error, KeyringFault::Unavailable);
  return Ref<SecretService>(service);
}

UnlockPrompt& unlock_prompt() {
  static UnlockPrompt prompt;
  return prompt;
}

// Raises the Secret Service's own unlock prompt for `object` on a thread of its own, which waits
// for the user's answer; the callers do not (see UnlockPrompt).
UnlockPrompt::Show prompt_for(SecretService* service, gpointer object) {
  return [service, object](UnlockPrompt::Answered answered) {
    Ref<SecretService> held_service(SECRET_SERVICE(g_object_ref(service)));
    Ref<GObject> held_object(G_OBJECT(g_object_ref(object)));
    std::thread([held_service = std::move(held_service), held_object = std::move(held_object),
                 answered = std::move(answered)] {
      GList* objects = g_list_append(nullptr, held_object.get());
      GList* unlocked = nullptr;
      GError* error = nullptr;
      const gint count =
          secret_service_unlock_sync(held_service.get(), objects, nullptr, &unlocked, &error);
      g_list_free(objects);
      g_list_free_full(unlocked, g_object_unref);
      if (error) g_error_free(error);  // a prompt that failed is a prompt declined
      answered(count > 0);
    }).detach();
  };
}

const KeyringError kItemLocked{KeyringFault::Locked, "the keyring holding this entry is locked"};

// The one item named by service and account, locked or not.
KeyringResult<Ref<SecretItem>> search_item(SecretService* service, const std::string& name,
                                           const std::string& account) {
  auto attributes = naming_attributes(name, account);
  GError* error = nullptr;
  // No SECRET_SEARCH_UNLOCK: the unlock is asked for on its own, once (find_item).
  ItemList found{secret_service_search_sync(service, schema(), attributes.get(), SECRET_SEARCH_ALL,
                                            nullptr, &error)};
  if (error) return error_of(error);
  guint count = g_list_length(found.items);
  if (count == 0) return KeyringError{KeyringFault::NoEntry, "no matching entry in the keyring"};
  if (count > 1)
    return KeyringError{KeyringFault::Ambiguous, "several keyring entries match this account"};
  return Ref<SecretItem>(SECRET_ITEM(g_object_ref(found.items->data)));
}

// The one unlocked item named by service and account. A locked one is asked to be unlocked
// (see UnlockPrompt); when it stays locked, the entry is reported locked, never as missing.
KeyringResult<Ref<SecretItem>> find_item(SecretService* service, const std::string& name,
                                         const std::string& account, Prompting prompting) {
  auto item = search_item(service, name, account);
  if (!item || !secret_item_get_locked(item->get())) return item;
  switch (unlock_prompt().meet_locked(prompting, prompt_for(service, item->get()))) {
    case UnlockPrompt::Next::Fail:
      return kItemLocked;
    case UnlockPrompt::Next::Parked:
      return awaiting_unlock();
    case UnlockPrompt::Next::LookAgain:
      break;
  }
  // A fresh search: the proxies found before still carry their old locked flag.
  item = search_item(service, name, account);
  if (item && secret_item_get_locked(item->get())) return kItemLocked;
  return item;
}

// The default collection, unlocked when it was locked and the user agreed; none when there is
// no default collection yet (the store then creates it).
KeyringResult<Ref<SecretCollection>> default_collection(SecretService* service,
                                                        Prompting prompting) {
  const KeyringError locked{KeyringFault::Locked, "the default keyring is locked"};
  for (int attempt = 0;; ++attempt) {
    GError* error = nullptr;
    Ref<SecretCollection> collection(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) return error_of(error);
    if (!collection || !secret_collection_get_locked(collection.get())) return collection;
    if (attempt > 0) return locked;
    switch (unlock_prompt().meet_locked(prompting, prompt_for(service, collection.get()))) {
      case UnlockPrompt::Next::Fail:
        return locked;
      case UnlockPrompt::Next::Parked:
        return awaiting_unlock();
      case UnlockPrompt::Next::LookAgain:
        break;
    }
  }
}

}  // namespace

KeyringStatus SecretServiceKeyring::write(const std::string& name, const std::string& account,
                                          const std::string& secret, Prompting prompting) {
  auto service = open_service();
  if (!service) return service.error();
  GError* error = nullptr;
  // Writes go to the default collection; a locked one is asked to be unlocked first.
  auto collection = default_collection(service->get(), prompting);
  if (!collection) return collection.error();

  // Several entries with these names would leave the read ambiguous after a replace.
  auto existing = find_item(service->get(), name, account, prompting);
  if (!existing && existing.error().fault != KeyringFault::NoEntry) return existing.error();

  auto attributes = naming_attributes(name, account);
  g_hash_table_insert(attributes.get(), const_cast<char*>("application"),
                      const_cast<char*>(kApplication));
  std::string label = account + "@" + name + ":" + kTarget + " (" + kLayerNote + ")";
  ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  if (existing) {
    // Replace in place: the item keeps its identity, attributes are brought up to date.
    if (!secret_item_set_secret_sync(existing->get(), value.get(), nullptr, &error))
      return error_of(error);
    return keyring_done();
  }
  if (!secret_service_store_sync(service->get(), schema(), attributes.get(),
                                 SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                 &error))
    return error_of(error);
  return keyring_done();
}

KeyringResult<std::string> SecretServiceKeyring::read(const std::string& name,
                                                      const std::string& account,
                                                      Prompting prompting) {
  auto service = open_service();
  if (!service) return service.error();
  auto item = find_item(service->get(), name, account, prompting);
  if (!item) return item.error();
  GError* error = nullptr;
  if (!secret_item_load_secret_sync(item->get(), nullptr, &error)) return error_of(error);
  ValuePtr value(secret_item_get_secret(item->get()));
  if (!value) return KeyringError{KeyringFault::Failed, "the keyring entry holds no secret"};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::string(bytes ? bytes : "", bytes ? length : 0);
}

KeyringStatus SecretServiceKeyring::erase(const std::string& name, const std::string& account,
                                          Prompting prompting) {
  auto service = open_service();
  if (!service) return service.error();
  auto item = find_item(service->get(), name, account, prompting);
  if (!item) return item.error();
  GError* error = nullptr;
  if (!secret_item_delete_sync(item->get(), nullptr, &error)) return error_of(error);
  return keyring_done();
}

void SecretServiceKeyring::forget_declined_unlock() {
  unlock_prompt().forget_decline();
}

}  // namespace tov::keyring
