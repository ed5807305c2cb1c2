/*
 * Keeps, per field name, the last protected text together with a hash of the secret behind it.
 * remember_protected_secret fills an entry; protect_for_save replaces it on success and falls back
 * on it on failure. A failed save of a changed secret sets a flag that take_secret_save_notice
 * reads and resets.
 */
#include "core/stored_secrets.h"

#include "core/secrets.h"
#include "core/text_helpers.h"

#include <functional>
#include <map>

namespace {

struct StoredSecret {
    std::string text;       // the protected text in the file
    size_t plain_hash = 0;  // of the secret it holds (no copy of the secret itself is kept)
    bool opened = false;    // whether that secret is known
};

std::map<std::string, StoredSecret>& last_stored() {
    static std::map<std::string, StoredSecret> texts;
    return texts;
}

bool unsaved_change = false;

size_t secret_hash(const std::string& plain) { return std::hash<std::string>{}(plain); }

}  // namespace

void remember_protected_secret(const std::string& field, const std::string& protected_text, const std::string& plain) {
    // The opened flag marks an unknown secret, so its placeholder hash 0 is not compared.
    last_stored()[field] = StoredSecret{protected_text, plain.empty() ? 0 : secret_hash(plain), !plain.empty()};
}

std::string protect_for_save(const std::string& field, const std::string& plain) {
    if (plain.empty()) {
        // A later failed protection must not find the text of a secret since cleared.
        last_stored().erase(field);
        return "";
    }
    std::string text = secret_protector(plain);
    if (text.empty()) {
        auto it = last_stored().find(field);
        // An unopened entry counts as changed, since nothing shows that its text holds this
        // secret.
        const bool same = it != last_stored().end() && it->second.opened && it->second.plain_hash == secret_hash(plain);
        if (!same) unsaved_change = true;
        return it == last_stored().end() ? "" : it->second.text;
    }
    last_stored()[field] = StoredSecret{text, secret_hash(plain), true};
    return text;
}

std::string take_secret_save_notice() {
    if (!unsaved_change) return "";
    unsaved_change = false;
    return "The new password was not saved: Windows could not protect it, so the one saved before stays.";
}

std::string account_secret_field(const std::string& user, const char* name) {
    return "account:" + lower_copy(user) + ":" + name;
}
