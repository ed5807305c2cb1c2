// Editing the held whitelist (allow_list, the active account's "allow") and releasing the held
// letters of a sender put on it. Plain functions over the state globals; the window lives with the
// dialogs. Callers hold state_mutex.
#pragma once

#include "core/letter.h"

#include <cstddef>
#include <string>

// Adds the normalised address of the typed text. Empty on success (`added` holds the address and
// `released` tells whether a held letter was let through); otherwise "Use an email address." or
// "That address is already on the list." and nothing changes. Saves nothing.
std::string add_to_allow_list(const std::string& typed, std::string& added, bool& released);

// Erases entry `index`; false (nothing changes) for an index outside the list.
bool remove_from_allow_list(size_t index);

// Releases a held letter (not pinned, not a sent copy, not outgoing, not trashed) whose normalised
// sender is on allow_list. An e-mail counts only when the user's server vouched for its sender
// (dmarc=pass for the From domain), as in the toll pass: a From line alone can name anyone.
void release_if_whitelisted(Letter& letter, bool& released);
