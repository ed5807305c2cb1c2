// The one record of which payment released which letter: a letter's `paid` holds the txid that
// credited it, and a txid credits at most one stored letter, whichever release path (the toll pass,
// the shown letter's payment note, the Skrit inbox) saw it first. Reads live_letters, parked_letters,
// skrit_letters and the other accounts' letters; takes state_mutex (recursive), so any thread may call.
#pragma once

#include "core/letter.h"

#include <string>
#include <vector>

// The same stored letter in two lists: equal Message-IDs, else equal uids in one folder.
bool same_stored_letter(const Letter& a, const Letter& b);

// True when a stored letter other than `letter` (and not a copy of it) has `paid` == `txid`. An empty
// txid is never credited.
bool txid_credited_elsewhere(const std::string& txid, const Letter& letter);

// Every stored letter's `paid` txid, for a worker that decides on copies (the toll pass).
std::vector<std::string> credited_txids();
