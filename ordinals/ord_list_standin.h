// The ordinal listing of the bound wallet, as the write window's ordinal picker reads it. The listing
// is being built elsewhere; until it lands ordinals/ord_list_standin.cpp lists nothing.
#pragma once

#include <string>
#include <vector>

struct TwVornOrdRow {
    std::string origin;     // outpoint text of the inscription or token lot
    std::string name;       // listed name, may be empty
    std::string amt;        // decimal token amount; empty for an inscription
    bool identity = false;  // the row is the wallet's identity certificate
};

// Fills `rows` with the bound wallet's ordinals and tokens; "" or an "error: " sentence. Blocking
// (chain and indexer requests); takes the wallet's locks itself; the two flags are not read. Any worker.
std::string tw_vorn_list_ordinals(std::vector<TwVornOrdRow>& rows, bool flag_a, bool flag_b);
