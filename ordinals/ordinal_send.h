// Sending one inscription whole, or an amount of one BSV-20 token with its token change, to an
// address or a house handle (its ordinals address), optionally with further outputs of the caller
// in the same transaction; and keeping the wallet's books afterwards (spent items hidden, the token
// change registered, the recipient's ordinal inbox, the avatar and its claims).
// Any worker thread, called without wallet_mutex held: send_ordinal takes it at once and releases
// it around every network step (preparation, content fetches, stale-reservation checks, the
// resolver, the coin refresh and the broadcast requests), checking the wallet again after each.
// Results: the broadcast's "success: " + txid, or "error: " + a sentence.
#pragma once

#include "ordinals/bsv20_fields.h"
#include "wallet/tx_records.h"

#include <string>
#include <vector>

// One token coin that may be spent: its origin, its canonical token amount and the coin with keys.
struct TokenLot {
    std::string origin;
    std::string amount;
    TwVornUtxo coin;
};

// The compact transfer body {"amt","dec","icon","id","name","op":"transfer","p":"bsv-20","sym"}
// (members in ascending key order; dec, icon, name and sym only when not empty). Bytes that are not
// valid UTF-8 in a name or icon are replaced, never written raw.
std::string bsv20_transfer_json(const std::string& token_id, const std::string& name, const std::string& icon,
                                const Bsv20Fields& fields, const std::string& amount);

// Sends what `origin` names (an inscription held by the wallet, or a token id) to `destination`.
// `amount`: for a token decimal digits, or "", "all", "ALL" for the whole balance; for an
// inscription only "", "all" or "ALL". `extra` outputs follow the ordinal outputs in their order.
std::string send_ordinal(const std::string& origin, const std::string& destination, const std::string& amount,
                         const std::vector<TxOutput>& extra);

// send_ordinal with no extra outputs: the wallet entry of the e-mail send worker.
std::string tw_vorn_send_ordinal(const std::string& origin, const std::string& destination, const std::string& amount);
