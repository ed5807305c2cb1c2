// Getting an inscription ready to spend: where it lies now (followed from its origin through the
// explorer's spent checks and the indexer's transfer records), the output that holds it read into a
// spend-input record, and the wallet key that unlocks it.
// Any worker thread, called without wallet_mutex held: key_for_hash160 takes it for its search (it
// is recursive, so a holder is not blocked), locate_inscription only while it reads
// owned_ordinals; every request runs without it. Nothing is cached or written here (the spent
// checks use the cache of chain_caches.h). Failures are false, with the user's sentence (no
// "error: " prefix) where a function has an error output.
#pragma once

#include "wallet/tx_records.h"

#include <cstdint>
#include <string>

// The first wallet key whose P2PKH hash is `hash160`: (HD) the ordinals chain m/44'/236'/5'/0/0 to
// recv[5], the identity key, the receive chain m/44'/236'/1'/0/0 to recv[1]; then the current key.
// False with the outputs unchanged when none matches.
bool key_for_hash160(const Hash160& hash160, std::string& priv_hex, std::string& pub_hex);

// Reads output `vout` of `txid` from the explorer into `utxo` (fresh first; txid, vout, satoshis,
// locking script and hash160 filled) with the inscription it carries (all three empty for a plain
// P2PKH). Accepted scripts: P2PKH followed by an ord envelope, an envelope followed by P2PKH, or a
// plain 25-byte P2PKH. The amount is the raw transaction's own when the "/hex" form can be read, else
// the explorer JSON's "value" in BSV (x 10^8, integer or not); an amount below 1 satoshi is refused,
// so no input is ever signed for a value it does not have. Errors "bad outpoint.", "could not load
// that outpoint from the chain yet. Wait a few seconds.".
bool load_outpoint(const std::string& txid, int32_t vout, TwVornUtxo& utxo, std::string& content_type, Bytes& content,
                   std::string& secondary, std::string& error);

// Where the inscription of `origin` ("txid" or "txid_n") lies now. An origin the explorer does not
// report spent is its own location; else an owned ordinal's recorded outpoint that is not spent;
// else the indexer's transfer records are followed (outputs 0 to 16 of each spending transaction,
// at most 24 hops). False for a bad origin, a failed indexer read, a transfer whose outputs do not
// carry the origin, a chain that comes back on itself or is longer than 24 hops.
bool locate_inscription(const std::string& origin, std::string& txid, int32_t& vout);

// locate_inscription, load_outpoint and key_for_hash160 in a row; the record gets the keys. Content
// that the output does not carry comes from the local ordinal cache when it is there. Errors "bad
// inscription origin.", "that inscription was already spent.", load_outpoint's, "this wallet does
// not hold that inscription.".
bool prepare_inscription_send(const std::string& origin, TwVornUtxo& utxo, std::string& content_type, Bytes& content,
                              std::string& secondary, std::string& error);
