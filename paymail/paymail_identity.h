// The paymail services the wallet engine's status job calls: the identity's ordinals address, the
// alias kept in step with the wallet registry and the identity claim at the house service. The
// registry operations (avatar, names, role) and the house role refresh it also calls are declared in
// paymail_registry.h and house_lookups.h, included here for those callers.
// Locks: see each function; order wallet_mutex, then paymail_registry_mutex.
#pragma once

#include "paymail/house_lookups.h"
#include "paymail/paymail_registry.h"

#include <string>

// The P2PKH address of m/44'/236'/5'/0/recv[5] of an HD wallet (the derived key is wiped); empty
// otherwise. Caller holds wallet_mutex.
std::string ordinals_address();

// Normalises the wallet's paymail alias with normalize_paymail_name and names the bound wallet after
// it in "wallets.json". Nothing unless the wallet is HD with an identity key and a name remains.
// `emit` is for a name adopted from the paymail registry (which then also saves the wallet file and
// emits "[TW-VORN]" "paymail"). Caller holds wallet_mutex.
void sync_paymail_alias(bool emit);

// Claims the identity's paymail again when alias, address, ordinals address or avatar changed since
// the last successful claim (key alias|address|ord|avatar|qk1). Nothing for an empty alias or key.
// Runs without wallet_mutex (the claim takes it to sign). Any worker thread.
void reclaim_if_changed(const std::string& alias, const std::string& identity_pub, const std::string& address,
                        const std::string& avatar, const std::string& ord_address);

// The signed claim POST to the house service; an empty text on success, else a sentence.
std::string claim_paymail(const std::string& alias, const std::string& identity_pub, const std::string& address,
                          const std::string& avatar, const std::string& ord_address);
