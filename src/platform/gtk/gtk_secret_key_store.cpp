/*
 * Keeps one text key in the desktop's Secret Service through blocking libsecret calls. Lookup and
 * store share one schema and one attribute value, so a second store replaces the item and lookup
 * finds the latest. Failures come back as an empty result or false, without the reason.
 */
#include "platform/gtk/gtk_secret_key_store.hpp"

#include <libsecret/secret.h>

namespace qelt::platform::gtk {
namespace {

// The zeroed remainder of `attributes` ends the list for libsecret. The schema name is part of the
// match, so changing it makes keys already stored unfindable.
const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema schema{};
        schema.name = "ai.qelt.desktop.SessionKey";
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return schema;
    }();
    return &s;
}

class SecretKeyStore final : public KeyStore {
  public:
    std::optional<std::string> lookup() override {
        GError* error = nullptr;
        gchar* value =
            secret_password_lookup_sync(schema(), nullptr, &error, "purpose", "session-key", nullptr);
        if (error) {
            // No Secret Service on the bus, or it refused: the caller falls back to a key file.
            g_clear_error(&error);
            return std::nullopt;
        }
        // No error and no value means nothing is stored; the caller gets the same empty result as
        // for a failure.
        if (!value) {
            return std::nullopt;
        }
        std::string out(value);
        secret_password_free(value);
        return out;
    }

    bool store(const std::string& key) override {
        GError* error = nullptr;
        gboolean ok =
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Квелт: ключ сеанса", key.c_str(),
                                       nullptr, &error, "purpose", "session-key", nullptr);
        if (error) {
            g_clear_error(&error);
            return false;
        }
        return ok;
    }
};

} // namespace

std::unique_ptr<KeyStore> make_secret_key_store() {
    return std::make_unique<SecretKeyStore>();
}

} // namespace qelt::platform::gtk
