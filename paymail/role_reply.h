// Reader of the house service's quota answer for an identity key ("/api/paymail/quota/<key>"):
// the paymail role it names. Pure; any thread.
#pragma once

#include <string>

// True with `role` the "role" text (empty when the member is missing) for a JSON object; false, so
// that the stored role stays as it is, for a body that is not an object and for a "role" that is
// not a text.
bool read_paymail_role(const std::string& body, std::string& role);
