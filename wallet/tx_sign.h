// Serialising and signing the wallet's transactions: version 1, every input a P2PKH spend with
// sequence FFFFFFFF, lock time 0, signed with the BSV signature hash (the BIP143 form with the fork
// id, SIGHASH_ALL|FORKID = 0x41) and a low-S DER signature. Pure functions over their arguments: no
// globals, no locks, no I/O, any thread. Bad key material or a malformed txid gives false or an
// empty result; nothing throws.
#pragma once

#include "wallet/tx_records.h"

#include <cstdint>
#include <string>
#include <vector>

// OP_FALSE OP_RETURN, then one push of the data when there is any: the locking script of a
// 0-satoshi data output.
Bytes op_return_script(const Bytes& data);

// ECDSA over secp256k1 with the private key given as 64 hex digits (a key of zero or not below the
// curve order is refused). s is normalised to the lower half of the order; the DER encoding is at
// most 71 bytes. False with `der` empty on any failure.
bool ecdsa_sign_low_s(const std::string& private_key_hex, const uint8_t digest[32], Bytes& der);

// The transaction bytes. In sizing mode every unlocking script counts as 0x6B and 107 zero bytes
// (room for a 72-byte signature with its sighash byte and a 33-byte key), so fees can be computed
// before signing. Empty when a txid does not decode to exactly 32 bytes.
Bytes serialize_tx(const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs, bool sizing);

// The three hashes of BIP143 that every input's digest shares (32 bytes each): of all outpoints, of
// all sequences, of all outputs. Computing them once per transaction keeps signing linear.
struct SighashMidstate {
    Bytes hash_prevouts, hash_sequence, hash_outputs;
};

// One input of a transaction as the signature hash sees it (txid in serialised byte order).
struct SighashInput {
    Bytes txid_le;  // 32 bytes
    uint32_t vout = 0;
    uint32_t sequence = 0xFFFFFFFF;
};

// Midstate of any transaction whose digests cover all inputs and all outputs (SIGHASH_ALL without
// ANYONECANPAY). Empty hashes when an input's txid is not 32 bytes.
SighashMidstate sighash_midstate(const std::vector<SighashInput>& inputs, const std::vector<TxOutput>& outputs);
// The same for the wallet's own records (every sequence FFFFFFFF).
SighashMidstate tx_sighash_midstate(const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs);

// Double SHA-256 of the BIP143 preimage of one input, in hash byte order (not the reversed display
// order). `sighash_type` is written whole as the last four bytes. Empty when the midstate or the
// input's txid is malformed.
Bytes forkid_sighash(uint32_t version, const SighashMidstate& mid, const SighashInput& input, const Bytes& script_code,
                     int64_t amount, uint32_t lock_time, uint32_t sighash_type);

// Signs `input` of the transaction made of `inputs` and `outputs` and stores its unlocking script
// (push of DER signature + 0x41, push of the public key) in it. The script code is the input's
// locking script when it has one, else the P2PKH script of `script_hash`. False, leaving the input
// unchanged, for bad key material or a malformed txid. `input` may be an element of `inputs`: the
// unlocking scripts are part of no digest.
bool sign_tx_inputs(TwVornUtxo& input, const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs,
                    const Hash160& script_hash, const std::string& private_key_hex, const std::string& public_key_hex);
// The same with the midstate of the transaction computed once beforehand (tx_sighash_midstate).
bool sign_tx_inputs(TwVornUtxo& input, const SighashMidstate& mid, const Hash160& script_hash,
                    const std::string& private_key_hex, const std::string& public_key_hex);
