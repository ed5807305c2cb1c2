// HD keys of the loaded wallet: the BIP39 phrase check, the BIP39 seed, the BIP32 master key and
// private child derivation, the wallet's fixed five-level paths under m/44'/236', and
// `apply_hd_keys`, which sets the current receive key and the identity key.
// Operations on `tw_vorn` are called with `wallet_mutex` held and take no lock themselves; the
// functions over plain bytes (mnemonic_is_valid, bip39_seed, master_key_from_seed, ckd_priv) are pure
// and may run on any thread. Every private key, seed, master key and HMAC output made here is wiped
// after use; failures are boolean and produce no text.
#pragma once

#include "wallet/tw_vorn_session.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A valid 12-word English phrase: split at blanks and tabs (runs and ends give no empty words; CR and
// LF belong to words), each word lower-cased (ASCII) and found in the list, and the 4 checksum bits
// equal to the top bits of SHA-256 of the 128 entropy bits.
bool mnemonic_is_valid(const std::string& phrase);
// The loaded wallet's `mnemonic` passes mnemonic_is_valid.
bool check_mnemonic();

// PBKDF2-HMAC-SHA512 of the phrase text exactly as given (no trimming, no normalisation), salt
// "mnemonic" + passphrase, 2048 rounds, 64 bytes. The wallet always uses an empty passphrase.
bool bip39_seed(const std::string& phrase, const std::string& passphrase, uint8_t seed[64]);
// HMAC-SHA512 keyed "Bitcoin seed" over the seed: 32-byte key then 32-byte chain code. False (and
// `master` wiped) when the HMAC fails or the key is not a valid secp256k1 key.
bool master_key_from_seed(const uint8_t* seed, size_t seed_len, uint8_t master[64]);
// One BIP32 private derivation step: parent and child are a 32-byte key followed by a 32-byte chain
// code. False when IL is not below the curve order, the child key is zero, or a library call fails;
// `child` is then wiped.
bool ckd_priv(const uint8_t parent[64], uint32_t index, uint8_t child[64]);

// Derives a path from the loaded wallet's phrase (seed and master key cached in `tw_vorn`). The
// outputs are emptied first; on success they hold the 64-digit private key (the caller wipes it with
// wipe_string when done), the 66-digit compressed public key and the P2PKH address.
bool derive_key_path(const KeyPath& path, std::string& priv_hex, std::string& pub_hex, std::string& address);
// m/44'/236'/a'/0/i; false with the outputs emptied when a > 5 or the wallet has no phrase.
bool derive_account_key(uint32_t account, uint32_t index, std::string& priv_hex, std::string& pub_hex,
                        std::string& address);
// m/44'/236'/5'/1/i, the ordinals change chain.
bool derive_ord_change_key(uint32_t index, std::string& priv_hex, std::string& pub_hex, std::string& address);

// For an HD wallet: clamps `show` to recv[1], derives the current receive key m/44'/236'/1'/0/show
// into priv, pub and address (last_balance becomes -1 when the address changes), the identity key
// m/44'/236'/100'/0/0 into identity_pub and identity, and records the ordinals address
// m/44'/236'/5'/0/recv[5] on the identity's paymail-registry names. False when the receive or
// identity key cannot be derived. For a legacy wallet: whether an address is present.
bool apply_hd_keys();
