// Byte-level helpers under every key, address, script and transaction of the wallet engine.
// Pure functions: no state, no locks, callable from any thread. None of them throws on bad input.
#pragma once

#include "core/hex_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// hex_encode (core/hex_text.h) writes the hex that this reads back.
// Hex in either case to bytes. Empty when the text has odd length or a character outside 0-9a-fA-F;
// an empty input gives empty too, so callers treat empty as failure where they expect bytes.
Bytes hex_decode(const std::string& text);

// SHA-256, SHA-256 twice, and HASH160 = RIPEMD-160(SHA-256(x)). Each gives an empty vector only when
// libcrypto itself fails.
Bytes sha256(const uint8_t* data, size_t len);
Bytes sha256(const Bytes& data);
Bytes sha256d(const Bytes& data);
Bytes hash160(const Bytes& data);

// Base58Check text of version byte + payload (checksum: first 4 bytes of SHA-256d).
std::string base58check_encode(uint8_t version, const Bytes& payload);

// True with the 20-byte hash when `address` is a valid version-0 (P2PKH) address of 26 to 35
// characters. Script-hash addresses, WIF texts and bad checksums give false; `hash20` is then untouched.
bool base58check_decode(const std::string& address, uint8_t hash20[20]);

// The secp256k1 group order n, big-endian.
extern const uint8_t curve_order[32];
// True when the 32 big-endian bytes are a usable private key: from 1 to n - 1.
bool below_order_and_nonzero(const uint8_t key[32]);

// Compressed-key WIF (version 0x80, key, 0x01): 52 characters beginning with K or L.
// `priv32` must hold 32 bytes of a key from 1 to n - 1; anything else gives an empty text.
std::string make_wif(const Bytes& priv32);

void append_u32_le(Bytes& out, uint32_t value);
void append_u64_le(Bytes& out, uint64_t value);
// The transaction format's variable-length integer (1, 3, 5 or 9 bytes).
void append_varint(Bytes& out, uint64_t value);

// Appends one data push: a length byte up to 75, else PUSHDATA1/2/4. Empty data writes the single
// byte 0x00. Small numbers are pushed as data; OP_1..OP_16 are never used.
void push_script_data(Bytes& script, const Bytes& data);

// OP_DUP OP_HASH160 <20 bytes> OP_EQUALVERIFY OP_CHECKSIG (25 bytes).
Bytes p2pkh_script(const uint8_t hash20[20]);

// Compressed public key (66 hex digits) of a 32-byte private key given as hex. False with `pub_hex`
// empty when the text is not 32 bytes of hex or the key is zero. Values at or above the curve order
// are reduced by the multiplication, as the key object does.
bool pubkey_from_priv(const std::string& priv_hex, std::string& pub_hex);

// P2PKH address of a compressed (33-byte) public key given as hex; empty for any other input.
std::string address_from_pubkey(const std::string& pub_hex);
