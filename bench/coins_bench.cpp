// gather_spendable over 5,000 cached coins on 400 receive addresses with every companion
// reservation and offer-lock file present, next to a plain pass over the same coins (each key
// derived once, each coin copied with its key, the same sort) measured in the same run.
#include "bench/bench_timing.h"
#include "core/data_root.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_state.h"
#include "wallet/file_ops.h"
#include "wallet/hd_keys.h"
#include "wallet/own_keys.h"
#include "wallet/reservations.h"
#include "wallet/spendable.h"
#include "wallet/wallet_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// A throwaway wallet is built in a temporary data folder, its coin cache is filled with made-up
// coins, and the same cache is then read by gather_spendable and by a hand-written pass. The order
// of set-up matters: the data folder is chosen first, then the session and its keys, then the
// companion files and the cache. Coin ids are computed from a number, which lets the companion
// files name coins that are put in the cache later. Both timed bodies also destroy the coins they
// made, so that cost is on both sides of the ratio.
const char* const phrase = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
volatile int64_t sink;

// A run goes through the whole wallet, so it is timed singly: at least three runs and two seconds.
double seconds_per_run(const std::function<void()>& body) { return seconds_per_call(body, 2.0, 3); }

std::string txid_of(int n) {
    // Hashing a numbered label gives the same 64 hex digits for the same number on every call,
    // which is what ties the companion files to the cached coins.
    const std::string label = "bench coin " + std::to_string(n);
    return hex_encode(sha256(Bytes(label.begin(), label.end())));
}

std::string set_data_root() {
#ifdef _WIN32
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The process id in the name keeps two benches running at once out of each other's folder.
    const std::string base = std::string(temp) + "qm_coins_bench_" + std::to_string(GetCurrentProcessId());
    make_folders(base);
    SetEnvironmentVariableA("LOCALAPPDATA", base.c_str());
    return base;
#else
    const std::string base = "/tmp/qm_coins_bench_" + std::to_string(getpid());
    make_folders(base);
    setenv("LOCALAPPDATA", base.c_str(), 1);
    return base;
#endif
}

// Every fourth hundred coins is named by one of the companion's files, so the filter has work.
void write_companion_files() {
    using nlohmann::json;
    json listed = json::array(), shown = json::array(), held = json::array(), inputs = json::array(), locks = json::array();
    // Fifty rounds name five coins each, at offsets 0, 25, 50, 60 and 75 of every hundred, so 250
    // different coins are listed. The first round names coins 0, 25, 50, 60 and 75. The output is
    // 0 throughout, matching the coins made in main, and is joined by a colon in the inputs and by
    // an underscore elsewhere.
    for (int i = 0; i < 5000; i += 100) {
        listed.push_back({{"utxo", txid_of(i) + "_0"}, {"listing", txid_of(i + 1)}, {"origin", "o"}, {"exp", 0}});
        shown.push_back({{"pic_utxo", txid_of(i + 25) + "_0"}, {"cert_utxo", ""}, {"exp", 0}});
        held.push_back({{"utxo", txid_of(i + 50) + "_0"}, {"sats", 1000}});
        inputs.push_back(txid_of(i + 60) + ":0");
        locks.push_back(txid_of(i + 75) + "_0");
    }
    write_file_text(listing_reserves_path(), json{{"reserves", listed}}.dump(2));
    write_file_text(display_reserves_path(), json{{"reserves", shown}}.dump(2));
    write_file_text(trade_holds_path(), json{{"holds", held}}.dump(2));
    write_file_text(button_uses_path(), json{{"uses", {{{"id", "b"}, {"raw", "01"}, {"inputs", inputs}}}}}.dump(2));
    write_file_text(offer_locks_path(), json{{"utxos", locks}}.dump(2));
}

}  // namespace

int main() {
    const std::string base = set_data_root();
    tw_vorn = TwVornSession{};
    tw_vorn.bound_wallet_id = "wbench";
    tw_vorn.hd = true;
    tw_vorn.mnemonic = phrase;
    tw_vorn.recv = {0, 399, 0, 0, 0, 0};
    if (!apply_hd_keys()) {
        std::printf("could not derive the bench wallet\n");
        return 1;
    }
    write_companion_files();

    // 5,000 coins, 12 or 13 per receive address, confirmed and unconfirmed, values of every size.
    std::vector<std::string> addresses;
    std::string priv, pub, address;
    for (uint32_t i = 0; i < 400; ++i) {
        derive_account_key(1, i, priv, pub, address);
        addresses.push_back(address);
    }
    std::vector<std::vector<TwVornCoin>> per_address(400);
    // Coins are dealt round the addresses, so the first 200 get 13 and the rest 12. Values run
    // from 2 to 100,001 satoshis and none repeats, since 7919 shares no factor with 100,000; coin
    // 1 gets 7,921. Every ninth coin has height 0, which the sort below treats as unconfirmed.
    for (int n = 0; n < 5000; ++n)
        per_address[n % 400].push_back({txid_of(n), 0, 2 + (n * 7919) % 100000, n % 9 == 0 ? 0 : 800000 + n});
    for (uint32_t i = 0; i < 400; ++i) update_coin_cache(addresses[i], per_address[i], true, false, true, -1);

    size_t gathered = 0;
    const double gather = seconds_per_run([&] {
        std::vector<TwVornUtxo> coins;
        int64_t total = 0;
        std::string error;
        gather_spendable(coins, total, error, nullptr, false);
        // Kept for the report, where it shows how many of the 5,000 coins were gathered.
        gathered = coins.size();
        sink = total;
        for (auto& c : coins) destroy_utxo(c);
    });

    const double plain = seconds_per_run([&] {
        std::vector<TwVornUtxo> coins;
        int64_t total = 0;
        std::string p, q, a;
        for (uint32_t i = 0; i < 400; ++i) {
            derive_account_key(1, i, p, q, a);
            Hash160 hash{};
            address_hash160(a, hash);
            // Cache entry i is paired with the key of receive index i, so this pass depends on the
            // cache being in the order in which main filled it.
            for (const auto& c : coin_cache[i].coins) {
                TwVornUtxo u;
                u.txid = c.txid;
                u.vout = c.vout;
                u.satoshis = c.value;
                u.height = c.height;
                u.private_key = p;
                u.public_key = q;
                u.hash160 = hash;
                coins.push_back(std::move(u));
                total += c.value;
            }
            // The key text is wiped once its coins have their copies; those copies are left to
            // destroy_utxo.
            wipe_string(p);
        }
        std::stable_sort(coins.begin(), coins.end(), [](const TwVornUtxo& x, const TwVornUtxo& y) {
            // Confirmed coins come before unconfirmed ones whatever their value, then larger
            // before smaller: 7,921 satoshis at height 800,001 precede 100,000 at height 0.
            if ((x.height != 0) != (y.height != 0)) return x.height != 0;
            return x.satoshis > y.satoshis;
        });
        sink = total;
        for (auto& c : coins) destroy_utxo(c);
    });

    std::printf("%-34s %10.2f ms   baseline %10.2f ms   ratio %.2f   (%zu of 5000 coins gathered)\n",
                "gather_spendable 5000 coins", gather * 1e3, plain * 1e3, gather / plain, gathered);
    std::error_code ec;
    // The error code overload keeps a failed clean-up from throwing after the figures are printed.
    std::filesystem::remove_all(base, ec);
    return 0;
}
