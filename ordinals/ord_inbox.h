// The ordinal inbox: notes that one wallet of this data root leaves for another when it sends an
// inscription or token to an address, one file per recipient key hash ("ord_inbox/<hash160
// hex>.json", a JSON array indented by two spaces, rewritten whole in place), merged into the
// recipient's owned ordinals when its listing runs; and the collectors of the txids the notes name.
// append_ord_inbox and merge_ord_inbox are called with wallet_mutex held, which serialises the
// read-modify-write of a file inside this process; towards other processes the last writer wins.
// Nothing here reports an error: unreadable files are skipped by readers and replaced by the writer.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

// data_root() + "/ord_inbox/" + 40 lower-case hex digits of the hash + ".json".
std::string ord_inbox_path(const uint8_t hash160[20]);

// Adds or updates the item of `origin` in the recipient's file (a given non-empty field replaces
// the stored one; "id" from a BSV-20 body), then caches the body, or for a token without one a
// synthetic transfer body, and the name under the origin. Nothing for an empty origin.
void append_ord_inbox(const uint8_t hash160[20], const std::string& address, const std::string& origin,
                      const std::string& content_type, const std::string& name, const std::string& icon,
                      const std::string& amount, const Bytes* body);

// Merges the inbox files of the wallet's watch addresses into owned_ordinals: new origins are
// appended, known ones only get their empty fields filled; saves the wallet once when it changed.
void merge_ord_inbox();

// The loaded wallet's ordinal watch addresses, without duplicates: own addresses, identity, current
// address, the ordinals chain to recv[5] (HD), then the address of every owned ordinal not hidden.
void ord_watch_addresses(std::vector<std::string>& addresses);

// The txids of a parsed inbox file's items, each once (seen-set), in file order. A non-string
// "origin" ends the file.
void collect_inbox_txids(const nlohmann::json& value, std::vector<std::string>& txids,
                         std::unordered_set<std::string>& seen);
// collect_inbox_txids of the inbox file of each address.
void inbox_txids_for_addresses(const std::vector<std::string>& addresses, std::vector<std::string>& txids,
                               std::unordered_set<std::string>& seen);
// collect_inbox_txids of every regular file of the inbox folder.
void inbox_txids_all(std::vector<std::string>& txids, std::unordered_set<std::string>& seen);
