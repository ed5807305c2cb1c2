// Records of the transactions the wallet builds and signs: the inputs with the keys that unlock them
// and the outputs. Plain values; no locks. The spend-input record holds a private key: callers that
// are done with one call destroy_utxo, which wipes it.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <array>
#include <cstdint>
#include <string>

// HASH160 of a compressed public key: the payload of a P2PKH address.
using Hash160 = std::array<uint8_t, 20>;

// A coin ready to be spent, with the key that unlocks it.
struct TwVornUtxo {
    std::string txid;          // 64 hex digits, display byte order
    int32_t vout = 0;
    int64_t satoshis = 0;
    int32_t height = -1;       // 0 unconfirmed, -1 absent, else the block height
    Bytes unlocking_script;    // filled by sign_tx_inputs
    Bytes locking_script;      // the script being spent; empty means P2PKH of hash160
    std::string private_key;   // 64 hex digits
    std::string public_key;    // compressed, 66 hex digits
    Hash160 hash160{};         // HASH160 of the public key
};

// One output: its value and its locking script.
struct TxOutput {
    int64_t value = 0;
    Bytes locking_script;
};

// Resets the record to the fresh state above (the old private key is wiped first).
void init_utxo(TwVornUtxo& utxo);
// Wipes the private key and empties every field.
void destroy_utxo(TwVornUtxo& utxo);
void copy_utxo(TwVornUtxo& to, const TwVornUtxo& from);
// Moves `from` into `to`; `from` is left fresh (its key wiped).
void move_assign_utxo(TwVornUtxo& to, TwVornUtxo& from);

void init_tx_output(TxOutput& output);
void destroy_tx_output(TxOutput& output);
