// Reader of the house service's quota answer for an identity key ("/api/paymail/quota/<key>"):
// the paymail role it names. Pure; any thread.
#pragma once

#include <string>

// False when the body is not a JSON object. Otherwise true, with `role` the "role" text, or empty
// when it is missing or not a text.
bool read_paymail_role(const std::string& body, std::string& role);
