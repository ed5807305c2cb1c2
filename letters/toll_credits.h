// The one record of which payment released which letter: a letter's `paid` holds the txid that
// credited it, and a txid credits at most one letter, ever, whichever release path (the toll pass,
// the shown letter's payment note, the Skrit inbox) saw it first. Reads live_letters, parked_letters,
// skrit_letters, the other accounts' letters and gone_credits (the payments of letters deleted for
// good); takes state_mutex (recursive), so any thread may call.
#pragma once

#include "core/letter.h"
#include "core/records.h"

#include <cstddef>
#include <string>
#include <vector>

// The most entries gone_credits keeps; the oldest go first.
constexpr size_t kGoneCreditsKept = 5000;

// The same stored letter in two lists: equal Message-IDs, else equal uids in one folder.
bool same_stored_letter(const Letter& a, const Letter& b);

// True when a stored letter other than `letter` (and not a copy of it) has `paid` == `txid`, or
// gone_credits holds `txid` for a letter other than `letter`. An empty txid is never credited.
bool txid_credited_elsewhere(const std::string& txid, const Letter& letter);

// Every stored letter's `paid` txid and every txid of gone_credits, for a worker that decides on
// copies (the toll pass).
std::vector<std::string> credited_txids();

// The `paid` txid of every stored letter that has one, with the letter it credited: taken before a
// change that may drop letters, for keep_credits_of_gone_letters after it.
std::vector<GoneCredit> stored_credits();

// Appends to gone_credits each credit of `before` whose txid no stored letter holds any more (once;
// the newest kGoneCreditsKept stay), so a payment whose letter left for good releases no other
// letter. The caller saves the state.
void keep_credits_of_gone_letters(const std::vector<GoneCredit>& before);
