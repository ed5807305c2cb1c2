/*
 * Empties coin records in place, resetting their numbers and flags as well as their strings.
 */
#include "wallet/coin_state.h"

#include <openssl/crypto.h>

void destroy_coin_cache_entry(CoinCacheEntry& entry) {
    entry.address.clear();
    entry.coins.clear();
    entry.coins.shrink_to_fit();
    entry.ok = false;
    entry.filtered = false;
    entry.reported_balance = -1;
}

void destroy_pending_change(PendingChange& change) {
    // clear() alone would leave the key's bytes in the string's buffer, so they are overwritten
    // while the size is still known.
    if (!change.private_key.empty()) OPENSSL_cleanse(change.private_key.data(), change.private_key.size());
    change.private_key.clear();
    change.txid.clear();
    change.public_key.clear();
    change.vout = 0;
    change.sats = 0;
    change.height = 0;
    change.hash160.fill(0);
}
