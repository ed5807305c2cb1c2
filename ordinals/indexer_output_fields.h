// What the listing reads from each record of the indexer's unspent-output list before it touches
// the wallet: a record's outpoint, token fields and the row it would make. Reading them needs only
// the record, so a list of thousands is read on several threads while other requests run; the
// listing then applies them in the list's order.
#pragma once

#include "ordinals/ord_rows.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct IndexerOutputFields {
    enum Kind {
        unreadable,  // no origin, or a member of a type that ended the reading: the record is left out
        plain,       // no token and no inscription data: an owned item it names may be dropped
        inscribed,   // a row for the listing
    };
    Kind kind = unreadable;
    bool token = false;
    std::string token_id, amt, token_name, dec, icon;
    std::string origin, txid;  // txid empty when the record names no 64-digit one
    int32_t vout = 0;
    // inscribed only: the row before the art kind stored for its origin is applied
    TwVornOrdRow row;
};

IndexerOutputFields read_indexer_output(const nlohmann::json& txo);
// One answer per element of `list`, in its order, read on up to `threads` threads.
std::vector<IndexerOutputFields> read_indexer_outputs(const nlohmann::json& list, uint32_t threads);

// The list's records from the text of the indexer's answer: whether it was a JSON array, and one
// answer per element. A large list is parsed and read element by element on up to `threads`
// threads, so no whole document is built.
struct IndexerOutputList {
    bool answered = false;
    std::vector<IndexerOutputFields> records;
};
IndexerOutputList read_indexer_output_list(std::string_view text, uint32_t threads);
