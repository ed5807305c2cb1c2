// Whether a letter's sender is who the From line says: the topmost Authentication-Results header
// (the one the user's own server added; the letter's `auth`) read as a list of method results, not
// searched as text. Pure functions, any thread.
#pragma once

#include "core/letter.h"

#include <string>
#include <vector>

// One method result of an Authentication-Results header: "dmarc=pass header.from=example.com".
struct AuthResult {
    std::string method;  // lower case, without a "/version"
    std::string result;  // lower case
    std::vector<std::pair<std::string, std::string>> properties;  // "header.from" -> value, names lower case
};

// The method results of one header value: the server id and comments are left out; quoted values
// keep their text. A malformed piece is skipped.
std::vector<AuthResult> read_auth_results(const std::string& header_value);

// True when one method result is dmarc=pass with a header.from equal (ignoring case) to the domain
// of `from`'s bare address.
bool dmarc_passes_for(const std::string& header_value, const std::string& from);

// dmarc_passes_for over the letter's own `auth` and `from`.
bool sender_authenticated(const Letter& letter);
