// Reader of the house service's quota answer for an identity key ("/api/paymail/quota/<key>"):
// the paymail role it names. Pure; any thread.
#pragma once

#include <string>

// False when the body is not a JSON object or its "role" is not a text. Otherwise true, with `role`
// the "role" text, or empty when there is none (the default role).
bool read_paymail_role(const std::string& body, std::string& role);
