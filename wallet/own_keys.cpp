/*
 * Answers ownership questions by deriving the wallet's addresses again and comparing them, instead
 * of keeping a table of keys. An HD wallet is searched along its receive counters and then at its
 * identity key, while a legacy wallet has just its current key. Hash lookups go through the same
 * derivation helpers but discard the private key at once.
 */
#include "wallet/own_keys.h"

#include "wallet/coin_state.h"
#include "wallet/hd_keys.h"
#include "wallet/outpoints.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"

#include <algorithm>

namespace {

// The address of m/44'/236'/1'/0/i (private key wiped); empty when the derivation fails.
std::string receive_address(uint32_t index) {
    std::string priv, pub, address;
    derive_account_key(1, index, priv, pub, address);
    wipe_string(priv);
    return address;
}

std::string identity_address() {
    // The stored identity spares a derivation; without one the address is derived, and a failure
    // leaves it to the callers' empty checks.
    if (!tw_vorn.identity.empty()) return tw_vorn.identity;
    std::string priv, pub, address;
    derive_identity_key(priv, pub, address);
    wipe_string(priv);
    return address;
}

bool hash_of(const std::string& address, const Hash160& hash) {
    Hash160 other{};
    return !address.empty() && address_hash160(address, other) && other == hash;
}

}  // namespace

bool address_hash160(const std::string& address, Hash160& hash) { return base58check_decode(address, hash.data()); }

bool derive_identity_key(std::string& priv_hex, std::string& pub_hex, std::string& address) {
    return derive_key_path({44 | hardened_index, 236 | hardened_index, 100 | hardened_index, 0, 0}, priv_hex, pub_hex,
                           address);
}

bool key_for_address(const std::string& address, std::string& priv_hex, std::string& pub_hex, Hash160& hash) {
    // Both key outputs are cleared before the first test, so a refusal cannot leave a key from an
    // earlier call in the caller's strings.
    wipe_string(priv_hex);
    pub_hex.clear();
    // The hash is filled in before ownership is known, so a caller must go by the return value and
    // not by the hash.
    if (!address_hash160(address, hash)) return false;
    if (!tw_vorn.hd) {
        if (address.empty() || address != tw_vorn.address) return false;
        priv_hex = tw_vorn.priv;
        pub_hex = tw_vorn.pub;
        return true;
    }
    std::string priv, pub, derived;
    for (uint32_t account = 0; account <= 5; ++account) {
        // The counter itself is included: with recv[account] at 3, indexes 0, 1, 2 and 3 are
        // tried.
        for (uint32_t i = 0; i <= tw_vorn.recv[account]; ++i) {
            // A failed derivation ends this account only; the search goes on with the next one.
            if (!derive_account_key(account, i, priv, pub, derived)) break;
            if (derived == address) {
                priv_hex = std::move(priv);
                pub_hex = std::move(pub);
                return true;
            }
            wipe_string(priv);
        }
    }
    if (derive_identity_key(priv, pub, derived) && derived == address) {
        priv_hex = std::move(priv);
        pub_hex = std::move(pub);
        return true;
    }
    wipe_string(priv);
    return false;
}

bool is_own_hash160(const Hash160& hash, const std::vector<TwVornUtxo>& inputs, const Hash160* change) {
    // The comparisons that need no derivation come first, so the usual change and input hashes are
    // settled before the receive chain is walked.
    if (change && *change == hash) return true;
    for (const auto& input : inputs)
        if (input.hash160 == hash) return true;
    if (hash_of(tw_vorn.address, hash)) return true;
    if (!tw_vorn.hd) return false;
    for (uint32_t i = 0; i <= tw_vorn.recv[1]; ++i)
        if (hash_of(receive_address(i), hash)) return true;
    return hash_of(identity_address(), hash);
}

std::string address_for_hash160(const Hash160& hash) {
    if (hash_of(tw_vorn.address, hash)) return tw_vorn.address;
    if (tw_vorn.hd) {
        for (uint32_t i = 0; i <= tw_vorn.recv[1]; ++i) {
            std::string address = receive_address(i);
            if (hash_of(address, hash)) return address;
        }
        std::string identity = identity_address();
        if (hash_of(identity, hash)) return identity;
    }
    for (const auto& entry : coin_cache)
        if (hash_of(entry.address, hash)) return entry.address;
    return {};
}

void own_addresses(std::vector<std::string>& addresses) {
    addresses.clear();
    auto add = [&](const std::string& a) {
        if (!a.empty() && std::find(addresses.begin(), addresses.end(), a) == addresses.end()) addresses.push_back(a);
    };
    if (tw_vorn.hd) {
        for (uint32_t i = 0; i <= tw_vorn.recv[1]; ++i) add(receive_address(i));
        // Adds the identity only when it is already stored; an empty one is dropped by add.
        add(tw_vorn.identity);
    } else {
        add(tw_vorn.address);
    }
    std::string priv, pub;
    Hash160 hash{};
    for (const auto& row : house_oracles)
        for (size_t column : {size_t{2}, size_t{0}, size_t{1}})
            if (!row[column].empty() && key_for_address(row[column], priv, pub, hash)) add(row[column]);
    // Each key_for_address call wipes the key of the call before it, so only the last one is left
    // to clear here.
    wipe_string(priv);
}
