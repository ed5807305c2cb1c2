/*
 * Edits allow_list and lets held letters through when their sender joins it. Addresses are stored
 * normalised, so duplicates and senders are compared in one form. Removing an entry leaves letters
 * already released as they are.
 */
#include "letters/whitelist_edit.h"

#include "core/app_state.h"
#include "mail/mail_settings.h"
#include "mail/sender_auth.h"

std::string add_to_allow_list(const std::string& typed, std::string& added, bool& released) {
    added.clear();
    released = false;
    const std::string address = normalize_address(typed);
    if (address.empty() || address.find('@') == std::string::npos ||
        address.find_first_of(" \t\r\n") != std::string::npos)
        return "Use an email address.";
    for (const std::string& have : allow_list)
        if (have == address) return "That address is already on the list.";
    // The address goes in before the loops, because release_if_whitelisted looks the sender up in
    // allow_list.
    allow_list.push_back(address);
    for (Letter& l : live_letters) release_if_whitelisted(l, released);
    for (Letter& l : skrit_letters) release_if_whitelisted(l, released);
    added = address;
    return {};
}

bool remove_from_allow_list(size_t index) {
    if (index >= allow_list.size()) return false;
    allow_list.erase(allow_list.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void release_if_whitelisted(Letter& letter, bool& released) {
    if (!letter.held || letter.pinned || letter.sent_copy || letter.outgoing || letter.trashed) return;
    const std::string from = normalize_address(letter.from);
    if (from.empty() || !address_in_list(from, allow_list)) return;
    // Letters in the skrit folder skip the sender check that e-mail must pass.
    if (letter.folder != "skrit" && !sender_authenticated(letter)) return;
    letter.held = false;
    // Only ever set to true, so one flag can gather a whole loop.
    released = true;
}
