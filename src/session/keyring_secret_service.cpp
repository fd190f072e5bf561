/*
 * Implements Keyring with libsecret's blocking calls. Each operation builds its own attribute
 * table from service and user, makes one call and turns the outcome into a base result, so the
 * class keeps no state between calls. libsecret reports a failure through a GError and a missing
 * entry without one, which is why Get and Delete test the error first.
 */
#include <libsecret/secret.h>

#include "base/format.hpp"
#include "session/keyring.hpp"

namespace korvane::session {
namespace {

constexpr const char* kLoginCollection = "/org/freedesktop/secrets/collection/login";

// Owns the table of attributes that identifies an entry, for the length of one call.
struct Attributes {
  GHashTable* table;
  // The table frees its keys and values with g_free, so even the literal names are duplicated.
  // g_strndup takes the length because a string_view need not end in a null.
  Attributes(std::string_view service, std::string_view user)
      : table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)) {
    g_hash_table_insert(table, g_strdup("service"), g_strndup(service.data(), service.size()));
    g_hash_table_insert(table, g_strdup("username"), g_strndup(user.data(), user.size()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

// Takes ownership of error and frees it, so the caller must not use it again. The message is
// copied first because it belongs to the error; null gives the general text.
base::Error fromGError(GError* error) {
  std::string message =
      error != nullptr && error->message != nullptr ? error->message : "secret service failure";
  if (error != nullptr) g_error_free(error);
  return base::Error(message);
}

class SecretServiceKeyring final : public Keyring {
 public:
  base::Result<std::string> Get(std::string_view service, std::string_view user) override {
    Attributes attrs(service, user);
    GError* error = nullptr;
    // No schema: a schema would add an "xdg:schema" attribute to the match.
    SecretValue* value = secret_service_lookup_sync(nullptr, nullptr, attrs.table, nullptr, &error);
    if (error != nullptr) return base::Fail(fromGError(error));
    if (value == nullptr) return base::Fail(ErrNotFound());
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to value, so they are copied before the unref. The explicit length keeps
    // any null bytes inside the secret.
    std::string secret(bytes, length);
    secret_value_unref(value);
    return secret;
  }

  base::Status Set(std::string_view service, std::string_view user, std::string_view secret) override {
    Attributes attrs(service, user);
    // The label is only for display; Get and Delete match on the attributes.
    std::string label = base::Fmt("Password for '%s' on '%s'", user, service);
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain; charset=utf8");
    GError* error = nullptr;
    gboolean ok = secret_service_store_sync(nullptr, nullptr, attrs.table, kLoginCollection, label.c_str(),
                                            value, nullptr, &error);
    secret_value_unref(value);
    if (!ok) return base::Fail(fromGError(error));
    return {};
  }

  base::Status Delete(std::string_view service, std::string_view user) override {
    Attributes attrs(service, user);
    GError* error = nullptr;
    // False without an error means that nothing matched, which becomes ErrNotFound below.
    gboolean removed = secret_service_clear_sync(nullptr, nullptr, attrs.table, nullptr, &error);
    if (error != nullptr) return base::Fail(fromGError(error));
    if (!removed) return base::Fail(ErrNotFound());
    return {};
  }
};

}  // namespace

const base::Error& ErrNotFound() {
  static const base::Error e("secret not found in keyring");
  return e;
}

std::shared_ptr<Keyring> NewSecretServiceKeyring() { return std::make_shared<SecretServiceKeyring>(); }

}  // namespace korvane::session
