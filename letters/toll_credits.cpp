/*
 * Tells which letter a toll transaction has been credited to, so that one payment can be kept from
 * counting for a second letter. Credits live in the `paid` field of stored letters and, once a
 * letter is gone, in gone_credits; lookups read both. To remove letters, take stored_credits first
 * and pass it to keep_credits_of_gone_letters afterwards.
 */
#include "letters/toll_credits.h"

#include "core/app_state.h"

#include <mutex>
#include <unordered_set>

namespace {

// Takes no lock itself; callers hold state_mutex throughout the walk.
template <class F>
void for_each_stored_letter(F&& f) {
    for (const std::vector<Letter>* list : {&live_letters, &parked_letters, &skrit_letters})
        for (const Letter& l : *list) f(l);
    for (const Account& a : accounts)
        for (const Letter& l : a.letters) f(l);
}

bool same_ids(const std::string& message_a, const std::string& folder_a, const std::string& uid_a,
              const std::string& message_b, const std::string& folder_b, const std::string& uid_b) {
    // Two message ids settle the matter alone. If either is missing, uid and folder must both
    // agree, and an empty uid matches nothing.
    if (!message_a.empty() && !message_b.empty()) return message_a == message_b;
    return !uid_a.empty() && uid_a == uid_b && folder_or_inbox(folder_a) == folder_or_inbox(folder_b);
}

bool credit_of(const GoneCredit& c, const Letter& l) {
    return same_ids(c.message_id, c.folder, c.uid, l.message_id, l.folder, l.uid);
}

bool same_credit(const GoneCredit& a, const GoneCredit& b) {
    return a.txid == b.txid && a.message_id == b.message_id && folder_or_inbox(a.folder) == folder_or_inbox(b.folder) &&
           a.uid == b.uid;
}

}  // namespace

bool same_stored_letter(const Letter& a, const Letter& b) {
    // A letter without any ids would fail same_ids even against itself.
    if (&a == &b) return true;
    return same_ids(a.message_id, a.folder, a.uid, b.message_id, b.folder, b.uid);
}

bool txid_credited_elsewhere(const std::string& txid, const Letter& letter) {
    if (txid.empty()) return false;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    bool found = false;
    for_each_stored_letter([&](const Letter& other) {
        if (!found && other.paid == txid && !same_stored_letter(other, letter)) found = true;
    });
    for (const GoneCredit& c : gone_credits)
        if (!found && c.txid == txid && !credit_of(c, letter)) found = true;
    return found;
}

std::vector<std::string> credited_txids() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    std::vector<std::string> txids;
    for_each_stored_letter([&](const Letter& l) {
        if (!l.paid.empty()) txids.push_back(l.paid);
    });
    for (const GoneCredit& c : gone_credits) txids.push_back(c.txid);
    return txids;
}

std::vector<GoneCredit> stored_credits() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    std::vector<GoneCredit> credits;
    for_each_stored_letter([&](const Letter& l) {
        if (!l.paid.empty()) credits.push_back(GoneCredit{l.paid, l.message_id, l.folder, l.uid});
    });
    return credits;
}

void keep_credits_of_gone_letters(const std::vector<GoneCredit>& before) {
    if (before.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    std::unordered_set<std::string> held;
    for_each_stored_letter([&](const Letter& l) {
        if (!l.paid.empty()) held.insert(l.paid);
    });
    for (const GoneCredit& c : before) {
        // Compared by txid only, so a credit is not kept while any stored letter still carries it,
        // even one with other ids.
        if (held.count(c.txid)) continue;
        bool listed = false;
        for (const GoneCredit& g : gone_credits) listed = listed || same_credit(g, c);
        if (!listed) gone_credits.push_back(c);
    }
    // New credits join at the back, so the oldest go first: three over the limit drops the first
    // three.
    if (gone_credits.size() > kGoneCreditsKept)
        gone_credits.erase(gone_credits.begin(), gone_credits.end() - static_cast<std::ptrdiff_t>(kGoneCreditsKept));
}
