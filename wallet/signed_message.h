// Bitcoin Signed Message: the message digest, the 65-byte compact signature with its recovery id
// (compressed-key form, header 31..34) and public-key recovery after SEC 1 section 4.1.6.
// Pure functions over their arguments: no globals, no locks, no I/O, any thread. Nothing throws.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstdint>
#include <string>

// SHA-256d of 0x18, "Bitcoin Signed Message:\n", the message length as a full Bitcoin varint
// (1, 3, 5 or 9 bytes) and the message bytes. False, with `digest` zeroed, when the hash itself
// failed: such a digest must never be signed or verified against.
bool tw_vorn_message_digest(const std::string& message, uint8_t digest[32]);
// The same digest as peers write it that keep only the low 16 bits of a length of 65,536 or more
// (0xFD and two bytes). For shorter messages it equals tw_vorn_message_digest. Verification only.
bool tw_vorn_message_digest_short_length(const std::string& message, uint8_t digest[32]);

// Signs the digest of `message` with a private key of exactly 64 hex digits (the decoded copies
// are wiped). True with the Base64
// text (88 characters, "=" padded) of header 31 + recovery id, r and s (low s), each 32 bytes
// big-endian; false with `signature` empty for a bad key or a failed library call.
bool sign_bitcoin_message(const std::string& private_key_hex, const std::string& message, std::string& signature);

// The public key that (r, s) over the 32-byte digest verifies under for recovery id 0..3, written
// into `out` (a point of `group`). False for missing arguments, an id above 3, an x beyond the field,
// no curve point for x, or the point at infinity.
bool recover_pubkey(const EC_GROUP* group, const uint8_t digest[32], const BIGNUM* r, const BIGNUM* s, int recid,
                    EC_POINT* out);
