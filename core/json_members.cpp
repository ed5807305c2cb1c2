/*
 * Looks up one member by key; the readers differ in how they answer a missing or mistyped value.
 */
#include "core/json_members.h"

const std::string* find_string_member(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return nullptr;
    // Refers to the string inside the JSON value, so nothing is copied.
    return &it->get_ref<const std::string&>();
}

std::string string_member(const nlohmann::json& obj, const char* key) {
    const std::string* text = find_string_member(obj, key);
    return text ? *text : std::string();
}

std::string strict_string_member(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    // A JSON null counts as present, so get throws on it too.
    return it == obj.end() ? std::string() : it->get<std::string>();
}

bool read_optional_string_member(const nlohmann::json& obj, const char* key, std::string& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}
