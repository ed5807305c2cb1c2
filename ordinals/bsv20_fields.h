// BSV-20 and BSV-21 token bodies: the seven text fields of an inscription body whose "p" is
// "bsv-20". Pure; any thread; JSON errors are caught inside.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <string>

struct Bsv20Fields {
    std::string op, id, amt, sym, dec, icon, name;
};

// Clears `out`, then reads the body as a JSON object whose string "p" is exactly "bsv-20": op, amt
// (read_amt_text), sym, dec (read_dec_text), icon, name (clean_display_name) and id. True when amt
// is not empty. A body that is empty, not JSON, not such an object, or has a string member of
// another type gives false; fields read before the fault may be filled, so use them only after true.
bool parse_bsv20_fields(const Bytes& body, Bsv20Fields& out);
bool parse_bsv20_fields(const std::string& body, Bsv20Fields& out);
