// The transactions the wallet already knows of locally, gathered for the address-history scan:
// the origins in the ordinal inbox files, the outpoints of the content cache, the wallet's owned
// ordinals and the rows of the transaction history files ("tx_hist", kept by the companion).
// The gatherers only read files and touch only the list and seen-set handed to them; a txid is
// appended once (compared as text, case kept). owned_ordinal_txids reads owned_ordinals: caller
// holds wallet_mutex. Unreadable files are skipped; nothing is reported.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

// History rows stop being read once the list holds this many txids.
inline constexpr size_t kKnownTxidRowBound = 1000;

void ord_cache_txids(std::vector<std::string>& txids, std::unordered_set<std::string>& seen);
void owned_ordinal_txids(std::vector<std::string>& txids, std::unordered_set<std::string>& seen);
void tx_hist_txids(std::vector<std::string>& txids, std::unordered_set<std::string>& seen);

// Inbox files (all, then those of the addresses), cached outpoints and history files, appended to
// the list without repeating what it holds.
void known_local_txids(const std::vector<std::string>& addresses, std::vector<std::string>& txids);
