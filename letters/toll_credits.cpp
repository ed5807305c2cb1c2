#include "letters/toll_credits.h"

#include "core/app_state.h"

#include <mutex>

namespace {

std::string folder_or_inbox(const std::string& folder) { return folder.empty() ? "INBOX" : folder; }

template <class F>
void for_each_stored_letter(F&& f) {
    for (const std::vector<Letter>* list : {&live_letters, &parked_letters, &skrit_letters})
        for (const Letter& l : *list) f(l);
    for (const Account& a : accounts)
        for (const Letter& l : a.letters) f(l);
}

}  // namespace

bool same_stored_letter(const Letter& a, const Letter& b) {
    if (&a == &b) return true;
    if (!a.message_id.empty() && !b.message_id.empty()) return a.message_id == b.message_id;
    return !a.uid.empty() && a.uid == b.uid && folder_or_inbox(a.folder) == folder_or_inbox(b.folder);
}

bool txid_credited_elsewhere(const std::string& txid, const Letter& letter) {
    if (txid.empty()) return false;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    bool found = false;
    for_each_stored_letter([&](const Letter& other) {
        if (!found && other.paid == txid && !same_stored_letter(other, letter)) found = true;
    });
    return found;
}

std::vector<std::string> credited_txids() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    std::vector<std::string> txids;
    for_each_stored_letter([&](const Letter& l) {
        if (!l.paid.empty()) txids.push_back(l.paid);
    });
    return txids;
}
