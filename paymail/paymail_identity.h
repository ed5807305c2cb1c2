// The paymail services the wallet engine's status job calls: the identity's ordinals address, the
// alias kept in step with the paymail registry and the wallet registry. The registry operations,
// the house role refresh and the identity claims it also calls are declared in paymail_registry.h,
// house_lookups.h and identity_claims.h, included here for those callers.
// Locks: see each function; order wallet_mutex, then paymail_registry_mutex.
#pragma once

#include "paymail/house_lookups.h"
#include "paymail/identity_claims.h"
#include "paymail/paymail_registry.h"

#include <string>

// The P2PKH address of m/44'/236'/5'/0/recv[5] of an HD wallet (the derived key is wiped); empty
// otherwise. Caller holds wallet_mutex.
std::string ordinals_address();

// The alias, "@" and house_host; empty without an alias or without a house.
std::string house_paymail_of_alias(const std::string& alias);

// Keeps the wallet's alias and the registries in step: the alias normalised (normalize_alias), or,
// when the wallet has none, the identity's registry name adopted (the wallet file saved and, with
// `emit`, "[TW-VORN]" "paymail" emitted); the alias claimed in the paymail registry and given to the
// wallet's entry in "wallets.json". Files are written only when their content changes. Nothing
// unless the wallet is HD with an identity key. Caller holds wallet_mutex; never from painting.
void sync_paymail_alias(bool emit);
