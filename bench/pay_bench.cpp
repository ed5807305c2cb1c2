// The engine-side cost of one payment with 50 inputs (gathering the cached coins, building,
// signing, serialising and recording the send, with every network route left out) next to the bare
// signing and serialising of the same transaction, measured in the same run.
#include "wallet/broadcast.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_state.h"
#include "wallet/file_ops.h"
#include "wallet/hd_keys.h"
#include "wallet/inscription_index.h"
#include "wallet/spendable.h"
#include "wallet/split_payment.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tx_build.h"
#include "wallet/tx_sign.h"
#include "wallet/wallet_lock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
// Results are stored here so the compiler cannot drop the signing and serialising as unused work.
volatile size_t sink;

// Puts the shared coin state back to one fixed start: nothing spent, no change pending, and 50
// cached coins at the wallet's own address. Each round needs this because finish_send records the
// coins it was given.
void reset_coin_state() {
    spent_outpoints.clear();
    spend_times.clear();
    pending_change.clear();
    last_send_txid.clear();
    // The snapshots on disk go too, so no record of an earlier round outlives the cleared globals.
    delete_file(spent_snapshot_path());
    delete_file(change_snapshot_path());
    CoinCacheEntry entry;
    entry.address = tw_vorn.address;
    // Hashing i with a fixed byte gives each coin an id of its own, so the repeating i % 4 never
    // makes two coins alike.
    for (int i = 0; i < 50; ++i)
        entry.coins.push_back({hex_encode(sha256(Bytes{static_cast<uint8_t>(i), 0x7E})), i % 4, 1000, 100});
    entry.fetched_at = clock_type::now();
    entry.ok = entry.filtered = true;
    coin_cache = {entry};
    InscriptionIndexEntry index;
    index.address = tw_vorn.address;
    index.fetched_at = clock_type::now();
    index.ok = true;
    inscription_index = {index};
}

}  // namespace

int main() {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    tw_vorn.hd = true;
    tw_vorn.bound_wallet_id = "bench";
    tw_vorn.mnemonic = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
    // Must come before the public key is hashed and before reset_coin_state copies
    // tw_vorn.address.
    if (!apply_hd_keys()) return 1;
    Hash160 own{};
    Bytes h = hash160(hex_decode(tw_vorn.pub));
    std::copy(h.begin(), h.end(), own.begin());
    // One changed byte keeps the payee's hash apart from the change hash.
    Hash160 payee = own;
    payee[0] ^= 0x55;
    // 49,000 of the 50,000 held: 49 coins would cover the amount but leave nothing for a fee, so
    // all 50 are needed, as the size check after building confirms.
    const int64_t amount = 50 * 1000 - 1000;

    double engine = 0, bare = 0;
    int runs = 0;
    // Only engine time counts towards the two seconds; the reset runs before t0 and stays out of
    // both figures.
    while (engine < 2.0 && runs < 500) {
        reset_coin_state();
        auto t0 = clock_type::now();
        std::vector<TwVornUtxo> coins;
        int64_t total = 0, fee = 0;
        std::string error;
        if (!gather_spendable(coins, total, error, &tw_vorn.address, false)) return 2;
        std::vector<TxOutput> outputs;
        if (!build_payment_tx(coins, outputs, payee, own, amount, "", fee, error) || coins.size() != 50) return 3;
        if (!sign_payment_inputs(coins, outputs, own)) return 4;
        Bytes raw = serialize_tx(coins, outputs, false);
        SendContext context;
        // A transaction id is the double SHA-256 of the raw bytes, written in reverse byte order.
        Bytes id = sha256d(raw);
        std::reverse(id.begin(), id.end());
        context.txid = hex_encode(id);
        context.hex = hex_encode(raw);
        context.inputs = coins;
        context.outputs = outputs;
        context.has_change = true;
        context.change = own;
        std::string result;
        finish_send(context, result, context.txid);
        if (result.rfind("success", 0) != 0) return 5;
        auto t1 = clock_type::now();
        // the same transaction signed and serialised once more, with nothing around it
        if (!sign_payment_inputs(coins, outputs, own)) return 6;
        sink = serialize_tx(coins, outputs, false).size();
        auto t2 = clock_type::now();
        engine += std::chrono::duration<double>(t1 - t0).count();
        bare += std::chrono::duration<double>(t2 - t1).count();
        ++runs;
    }
    std::printf("%-34s %10.2f ms   baseline %10.2f ms   ratio %.2f\n", "payment engine work, 50 inputs",
                1000 * engine / runs, 1000 * bare / runs, engine / bare);
    // Clears what the last round's send recorded, in memory and on disk.
    reset_coin_state();
    return 0;
}
