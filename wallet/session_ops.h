// The entry points through which the rest of the program uses the bound wallet: readiness, the
// identity key with signing and verification, the key published in identity claims, the two app
// addresses m/44'/236'/3'/0/i (0 the toll address, 1 the Skrit address) and the export of their keys.
// Every operation that touches the wallet takes `wallet_mutex` itself (recursive, so callers may hold
// it already; state_mutex first when both are held), except `tw_vorn_app_address_unlocked`, whose
// caller holds it. A wallet that is unbound, does not load, is passphrase-locked or is a legacy
// single-key wallet answers as not connected. Out-parameters are emptied first. Nothing throws.
#pragma once

#include <cstdint>
#include <string>

// Whether a usable HD wallet is there; reads this instance's binding file at every call (in app
// mode) and loads the bound wallet when needed. Called from the UI thread with state_mutex held.
bool tw_vorn_is_ready();

// The 64-hex private key of the identity key m/44'/236'/100'/0/0; the caller wipes its copy.
// False with "Vorn HD wallet not connected" or "could not derive Vorn identity key".
bool tw_vorn_identity_key(std::string& private_key_hex, std::string& error);

// ECDSA over secp256k1 of the 32-byte digest with the signature given as r then s, 32 bytes each
// big-endian. The key is 33 or 65 bytes of hex. High-s signatures verify too. No shared state.
bool tw_vorn_verify_signature(const std::string& public_key_hex, const uint8_t digest[32],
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
