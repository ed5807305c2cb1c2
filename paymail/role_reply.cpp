/*
 * Parses without exceptions and clears `role` before looking at the body, so a false return leaves
 * it empty as well.
 */
#include "paymail/role_reply.h"

#include <nlohmann/json.hpp>

bool read_paymail_role(const std::string& body, std::string& role) {
    role.clear();
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object()) return false;
    auto it = j.find("role");
    if (it == j.end()) return true;
    if (!it->is_string()) return false;
    role = it->get<std::string>();
    return true;
}
