// Test-side reading of raw transactions and OpenSSL checks of their signatures, written apart from
// the wallet's serialiser so that each checks the other.
#pragma once

#include "wallet/tx_sign.h"

#include <string>
#include <vector>

struct RawTxInput {
    Bytes txid_le;
    uint32_t vout = 0;
    Bytes script;
    uint32_t sequence = 0;
};

struct RawTx {
    uint32_t version = 0;
    std::vector<RawTxInput> inputs;
    std::vector<TxOutput> outputs;
    uint32_t lock_time = 0;
};

// False unless the bytes are exactly one transaction.
bool parse_raw_tx(const Bytes& raw, RawTx& tx);
// Reversed double SHA-256 of the bytes, as hex.
std::string txid_of(const Bytes& raw);
// Display-order hex of a serialised txid.
std::string display_txid(const Bytes& txid_le);
// The two pushes of a P2PKH unlocking script.
bool split_unlocking_script(const Bytes& script, Bytes& signature, Bytes& public_key);
// ECDSA verification of a DER signature over a 32-byte digest with OpenSSL's own calls.
bool openssl_verify(const Bytes& public_key, const Bytes& digest, const Bytes& der);
// The signature's s is at most half the group order.
bool der_has_low_s(const Bytes& der);
