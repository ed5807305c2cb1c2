// The ordinal inbox: notes that one wallet of the data root leaves for another in "ord_inbox"
// (one JSON array per recipient key hash), merged into the loaded wallet's owned ordinals by the
// listing, and the txids named in those notes for the history scanners.
// Callers hold wallet_mutex for merge_ord_inbox and ord_watch_addresses; the txid collectors only
// read files and touch only the list and set handed to them. Failures are silent.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

// Merges the inbox notes of the wallet's watch addresses into owned_ordinals; saves once on change.
void merge_ord_inbox();
// The wallet's ordinal watch addresses, without duplicates.
void ord_watch_addresses(std::vector<std::string>& addresses);
// Txids of the origins in the inbox files of these addresses, appended once each.
void inbox_txids_for_addresses(const std::vector<std::string>& addresses, std::vector<std::string>& txids,
                               std::unordered_set<std::string>& seen);
// Txids of the origins in every inbox file.
void inbox_txids_all(std::vector<std::string>& txids, std::unordered_set<std::string>& seen);
