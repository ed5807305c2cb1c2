// The entry points through which the rest of the program uses the bound wallet: readiness, the
// identity key with signing and verification, the key published in identity claims, the two app
// addresses m/44'/236'/3'/0/i (0 the toll address, 1 the Skrit address) and the export of their keys.
// Every operation that touches the wallet takes `wallet_mutex` itself (recursive, so callers may hold
// it already; state_mutex first when both are held), except `tw_vorn_app_address_unlocked`, whose
// caller holds it. A wallet that is unbound, does not load, is passphrase-locked or is a legacy
// single-key wallet answers as not connected. Out-parameters are emptied first. Nothing throws.
#pragma once

#include "wallet/tx_records.h"

#include <cstdint>
#include <string>
#include <vector>

// Whether a usable HD wallet is there; reads this instance's binding file at every call (in app
// mode) and loads the bound wallet when needed, and publishes the answer (wallet/wallet_view.h).
// Waits for wallet_mutex: painting reads wallet_view_ready instead. Any thread, state_mutex may be
// held.
bool tw_vorn_is_ready();

// The paymail alias of the loaded wallet (without domain), first brought in step with the local
// paymail registry; empty without a wallet.
std::string tw_vorn_paymail_alias();
// The alias, "@" and house_host; empty without an alias.
std::string tw_vorn_house_paymail();

// The 64-hex private key of the identity key m/44'/236'/100'/0/0; the caller wipes its copy.
// False with "Vorn HD wallet not connected" or "could not derive Vorn identity key".
bool tw_vorn_identity_key(std::string& private_key_hex, std::string& error);

// Signs the Bitcoin Signed Message digest of the message with the identity key (falling back to a
// single SHA-256 of the message only when that signature cannot be made or read): the identity
// public key (66 hex) and the standard Base64 of r then s, 32 bytes each (88 characters). False with
// "Vorn HD wallet not connected", "could not derive Vorn identity key" or "Vorn identity sign failed".
bool tw_vorn_sign_message(const std::string& message, std::string& public_key_hex, std::string& signature,
                          std::string& error);

// ECDSA over secp256k1 of the 32-byte digest with the signature given as r then s, 32 bytes each
// big-endian. The key is 33 or 65 bytes of hex. High-s signatures verify too. No shared state.
bool tw_vorn_verify_signature(const std::string& public_key_hex, const uint8_t digest[32],
                              const uint8_t signature[64]);
// tw_vorn_verify_signature over the message as readers of signatures check it: the signed-message
// digest, for a message of 65,536 bytes or more also the digest whose length keeps only its low 16
// bits (some peers sign that way), then a single SHA-256 of the message. No shared state.
bool tw_vorn_verify_message(const std::string& public_key_hex, const std::string& message,
                            const uint8_t signature[64]);

// The QK key m/44'/236'/102'/0/0 published in identity claims: public key (66 hex), private key
// (64 hex, the caller wipes it) and address. False with "Vorn HD wallet not connected" or "could not
// derive the QK key".
bool derive_qk_key(std::string& public_key_hex, std::string& private_key_hex, std::string& address,
                   std::string& error);

// The address of m/44'/236'/3'/0/index; empty without a phrase, for a negative index or when the
// derivation fails. Neither loads the wallet nor tests `hd`: the caller holds `wallet_mutex` and has.
std::string tw_vorn_app_address_unlocked(int index);
// The same for a loaded HD wallet, under `wallet_mutex`; empty otherwise.
std::string tw_vorn_app_address(int index);
// The compressed WIF of app key 0 or 1; empty for any other index, without a loaded HD wallet or
// when the derivation fails.
std::string tw_vorn_export_app_key(int index);

// The outputs of a Skrit letter transaction, in order: 1 sat to the letter address (when given),
// 1 sat to the second address (when given and not the same text), the toll to the toll address (when
// above 0 and given), then the letter in one push after OP_FALSE OP_RETURN at 0 sats. False with
// "error: bad address." when a given address is not a P2PKH address. Pure.
bool letter_tx_outputs(const std::string& letter_address, const std::string& second_address,
                       const std::string& toll_address, int64_t toll_sats, const std::string& letter,
                       std::vector<TxOutput>& outputs, std::string& error);

// Pays `sats` from the own address `source` to `destination` with an optional OP_RETURN text (the
// e-mail toll): the result of send_from_address unchanged. Any worker; takes wallet_mutex.
std::string tw_vorn_send_to_address(const std::string& source, const std::string& destination, int64_t sats,
                                    const std::string& op_return);
// Pays the Skrit letter transaction (letter_tx_outputs) from all spendable coins. Refuses, in this
// order: no ready wallet, an empty letter, a negative toll, a toll above 1 BSV, no loaded HD wallet,
// a bad address; then the result of pay_outputs. Any worker; holds wallet_mutex through the payment
// (released only around the refresh requests).
std::string tw_vorn_send_letter_tx(const std::string& letter_address, const std::string& second_address,
                                   const std::string& toll_address, int64_t toll_sats, const std::string& letter);
