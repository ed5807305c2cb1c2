// The paymail services the wallet engine's status job calls: the identity's ordinals address, the
// alias kept in step with the wallet registry, the avatar, the identity claim at the house service
// and the house role. Only what the status job relies on is here; the local paymail registry and
// the signed claim itself belong to the paymail code and record nothing until they exist.
// Locks: see each function; order wallet_mutex, then paymail_registry_mutex.
#pragma once

#include <string>

// The P2PKH address of m/44'/236'/5'/0/recv[5] of an HD wallet (the derived key is wiped); empty
// otherwise. Caller holds wallet_mutex.
std::string ordinals_address();

// Normalises `paymail` by the paymail-name rules (leading "@", "$" and blanks and trailing blanks,
// CR and LF removed, cut at the first "@", lower-cased, only "-", ".", digits, "_" and a-z kept)
// and names the bound wallet after it in "wallets.json". Nothing unless the wallet is HD with an
// identity key and a name remains. `emit` is for a name adopted from the paymail registry (which
// then also saves the wallet file and emits "[TW-VORN]" "paymail"). Caller holds wallet_mutex.
void sync_paymail_alias(bool emit);

// The paymail-name rules above, as a pure function.
std::string normalize_paymail_name(const std::string& text);

// Sets (empty: clears) the avatar of the identity's paymail-registry names. "no identity pubkey"
// without an identity key; "could not write paymail registry" when the save fails; empty on
// success. Caller holds wallet_mutex.
std::string set_avatar(const std::string& avatar);

// Claims the identity's paymail again when alias, address, ordinals address or avatar changed since
// the last successful claim (key alias|address|ord|avatar|qk1). Nothing for an empty alias or key.
// Runs without wallet_mutex (the claim takes it to sign). Any worker thread.
void reclaim_if_changed(const std::string& alias, const std::string& identity_pub, const std::string& address,
                        const std::string& avatar, const std::string& ord_address);

// The signed claim POST to the house service; an empty text on success, else a sentence.
std::string claim_paymail(const std::string& alias, const std::string& identity_pub, const std::string& address,
                          const std::string& avatar, const std::string& ord_address);

// Reads the identity's role ("role" of the house path "/api/paymail/quota/" + lower-case identity
// key) and stores it with set_host_role. Failures are ignored. Takes wallet_mutex briefly; the
// request runs without it.
void refresh_paymail_role();

// The house role of the identity (empty when unknown). Guarded by paymail_registry_mutex.
void set_host_role(const std::string& role);
std::string host_role();
