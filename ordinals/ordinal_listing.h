// The ordinal listing: which inscriptions, certificates and token lots the bound wallet holds now,
// for the write window's ordinal picker. Pieced together from the wallet's owned ordinals and its
// inbox, the indexer's unspent-output and token lists per watch address, the explorer's recent
// history, the identity certificates, the previous listing's snapshot and, when the indexer says
// nothing, a walk along the token transfers on chain; the wallet's books, the inscription index and
// the snapshot are kept in step on the way.
// Call from a worker thread. One listing runs at a time (listing_mutex, taken before wallet_mutex);
// wallet_mutex is released around every network stage and the run stops with "error: wallet
// changed." when another wallet was bound meanwhile.
#pragma once

#include "ordinals/ord_rows.h"

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// Held for a whole listing run.
inline std::mutex listing_mutex;
// The unspent token outpoints of the last run whose token lists answered, and the wallet key they
// belong to. Guarded by listing_mutex.
inline std::unordered_set<std::string> known_token_outpoints;
inline std::string known_token_outpoints_key;

// Fills `rows` (cleared first). Empty text on success; "error: no Vorn wallet.", "error: no watch
// addresses.", "error: wallet changed.", "error: a listing task could not start." or "error: 1Sat
// index unavailable. 1-sat coins are held back from spend.". The rows hold what was built when an
// error ends the run. The two flags are accepted and not used.
std::string tw_vorn_list_ordinals(std::vector<TwVornOrdRow>& rows, bool include_tokens, bool refresh);
