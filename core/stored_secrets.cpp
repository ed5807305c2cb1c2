#include "core/stored_secrets.h"

#include "core/secrets.h"
#include "core/text_helpers.h"

#include <map>

namespace {

std::map<std::string, std::string>& last_stored() {
    static std::map<std::string, std::string> texts;
    return texts;
}

}  // namespace

void remember_protected_secret(const std::string& field, const std::string& protected_text) {
    last_stored()[field] = protected_text;
}

std::string protect_for_save(const std::string& field, const std::string& plain) {
    if (plain.empty()) {
        last_stored().erase(field);
        return "";
    }
    std::string text = protect_secret(plain);
    if (text.empty()) {
        auto it = last_stored().find(field);
        return it == last_stored().end() ? "" : it->second;
    }
    last_stored()[field] = text;
    return text;
}

std::string account_secret_field(const std::string& user, const char* name) {
    return "account:" + lower_copy(user) + ":" + name;
}
