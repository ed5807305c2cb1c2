// The lookups and the one insertion the ordinal code performs on the loaded wallet's owned
// ordinals (tw_vorn.owned_ordinals, saved in the wallet file as "ord_owned"), and the record the
// ordinal scanners produce. Every function reads or changes owned_ordinals and expects the caller
// to hold wallet_mutex; none takes a lock of its own or waits on the network.
#pragma once

#include "wallet/tw_vorn_session.h"

#include <string>
#include <unordered_map>

// An item found by a scanner: the fields of OwnedOrdinal, with hidden and created left false.
using LocalOrd = OwnedOrdinal;

// The first owned ordinal whose origin equals the text byte for byte; null when none. The pointer
// lives until owned_ordinals changes.
OwnedOrdinal* find_owned_ordinal(const std::string& origin);

// Byte-equal texts, or two outpoints (parse_outpoint) naming the same output: txids equal ignoring
// case or in reversed byte order. A bare txid is output 0.
bool same_origin(const std::string& a, const std::string& b);

// What the content cache holds for one outpoint (no network): whether a body is cached, its type,
// and whether it is a BSV-20 body with its "id" (parse_bsv20_fields).
struct CachedBodyFacts {
    bool cached = false;
    std::string type;
    bool token = false;
    std::string id;
};

// Each outpoint's CachedBodyFacts from one read of the content cache, for a pass that asks of the
// same outpoints many times. One thread; a body cached after the first read is not seen.
class CachedBodyMemo {
public:
    const CachedBodyFacts& of(const std::string& outpoint);

private:
    std::unordered_map<std::string, CachedBodyFacts> facts_;
};

// The BSV-20 "id" of the outpoint's cached content (no network); the outpoint itself when the
// content is not cached, is no token body or has no id. With a memo, its answer.
std::string token_id_of(const std::string& outpoint, CachedBodyMemo* memo = nullptr);

// True when at least one owned ordinal matches the text (its origin byte for byte, or the token id
// of its origin) and every match is hidden. False for an empty text.
bool is_hidden_owned(const std::string& text);

// is_hidden_owned for many texts over one state of owned_ordinals: each item's token id is read
// once when the index is built, and every answer is a lookup. Rebuild it after owned_ordinals
// changes.
class HiddenOwnedIndex {
public:
    explicit HiddenOwnedIndex(CachedBodyMemo* memo = nullptr);  // of the current owned_ordinals
    bool is_hidden(const std::string& text) const;

private:
    std::unordered_map<std::string, bool> all_hidden_;  // origin or token id -> every match hidden
};

// Appends a copy unless its origin is empty or already owned; true when appended. The caller saves
// the wallet.
bool add_owned_ordinal(const OwnedOrdinal& item);
