// The protected text last read from or written to the state file for each secret field, so that a
// protection that fails at save time keeps the stored secret instead of erasing it. Fields are named
// "pass", "client_secret", "refresh" at the root and "account:<user lower-cased>:<name>" in an
// account. Guarded by state_mutex (every save and the load hold it or run alone).
#pragma once

#include "core/secrets.h"

#include <string>

// Notes the protected text that the file holds for `field` (as loaded) and the plain secret it
// opened to ("" when it did not open), so a later failed protection can tell a changed secret.
void remember_protected_secret(const std::string& field, const std::string& protected_text,
                               const std::string& plain = std::string());

// The protected text to save for `field`: "" for an empty secret, else a fresh protection; when the
// protection fails, the text last stored for the field, and when the secret differs from the one
// that text holds, the save notice below is raised.
std::string protect_for_save(const std::string& field, const std::string& plain);

// How protect_for_save protects; tests put a failing one here.
inline std::string (*secret_protector)(const std::string& plain) = protect_secret;

// Once after a save that could not protect a changed secret: the sentence for the status line;
// "" otherwise.
std::string take_secret_save_notice();

// The field name of one secret of the account with this user.
std::string account_secret_field(const std::string& user, const char* name);
