/*
 * Turns cached coins, pending change and explorer balances into one spendable figure and sends it
 * out as event lines, a small face file and the wallet view. The full pass is
 * tw_vorn_refresh_status: look for paid receive addresses, reread the wallet file, list addresses
 * with the lock released, merge, then sum and publish. publish_balance only sums what is already
 * cached. Both rely on spendable_balance, which reads shared coin state and needs wallet_mutex
 * held.
 */
#include "wallet/balances.h"
#include "wallet/paymail_calls.h"

#include "core/data_root.h"
#include "core/service_settings.h"
#include "wallet/address_refresh.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/chain_replies.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_listing.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_state.h"
#include "wallet/file_ops.h"
#include "wallet/hd_keys.h"
#include "wallet/http_client.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"
#include "wallet/payments.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_view.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <fstream>

namespace {

// How far past the last known receive index discovery looks: with that index at 10 it stops at
// 410.
constexpr uint32_t kDiscoveryReach = 400;
// Addresses per balance request, so a full reach of 400 takes 20 requests.
constexpr size_t kBatch = 20;
// Smallest amount in sats counted on a house oracle address: 999 is left out, 1000 counts.
constexpr int64_t kOracleFloor = 1000;
constexpr int64_t kLagAllowance = 8000;

void emit_status_events_for_no_wallet() {
    emit_wallet_event("[TW-VORN]", "status");
    emit_wallet_event("[TW-VORN]", "paymail");
    publish_wallet_view(WalletView{});
}

// Empty unless both alias and host are known, so no half address such as "name@" is published.
std::string paymail_field() {
    return tw_vorn.paymail.empty() || house_host.empty() ? std::string() : tw_vorn.paymail + "@" + house_host;
}

}  // namespace

// Only the length is checked here, 25 to 35 characters. A successful listing without coins gives
// 0, which is distinct from the -1 of a failure.
int64_t tw_vorn_address_balance(const std::string& address, std::string& error) {
    error.clear();
    if (address.size() < 25 || address.size() > 35) {
        error = "address looks wrong.";
        return -1;
    }
    std::vector<TwVornCoin> coins;
    if (!tw_vorn_list_utxos(address, coins, error, true, nullptr)) return -1;
    int64_t sum = 0;
    for (const TwVornCoin& c : coins) sum += c.value;
    return sum;
}

// The mutex is recursive, so a thread that already holds it may call this too.
std::string current_address() {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    return tw_vorn_load_wallet() ? tw_vorn.address : std::string();
}

// Copies selected fields from the wallet file into the loaded wallet, each by its own rule:
// receive indexes only rise, the avatar is cleared when the file has none, and the paymail is
// replaced only when the file holds a string.
void reload_wallet_fields() {
    if (tw_vorn.priv.empty() || tw_vorn.address.empty()) return;
    nlohmann::json doc;
    if (!open_wallet_json(current_wallet_file(), doc)) return;
    const uint32_t before = tw_vorn.recv[1];
    try {
        auto recv = doc.find("recv");
        if (recv != doc.end() && recv->is_array()) {
            for (size_t i = 0; i < recv->size() && i < 6; ++i) {
                const nlohmann::json& v = (*recv)[i];
                if (!v.is_number_integer()) continue;
                const uint32_t n = static_cast<uint32_t>(v.get<int64_t>());
                // With 12 in memory and 9 in the file, 12 stays, so an older file cannot make the
                // wallet forget receive addresses.
                if (n > tw_vorn.recv[i]) tw_vorn.recv[i] = n;
            }
        }
        auto avatar = doc.find("ord_avatar");
        tw_vorn.ord_avatar = avatar != doc.end() && avatar->is_string() ? avatar->get<std::string>() : std::string();
        auto paymail = doc.find("paymail");
        if (paymail != doc.end() && paymail->is_string()) tw_vorn.paymail = paymail->get<std::string>();
    } catch (const nlohmann::json::exception&) {
    }
    // Reached after a JSON exception as well, so the parsed wallet file is wiped either way.
    wipe_json(doc);
    if (tw_vorn.hd && tw_vorn.recv[1] != before) apply_hd_keys();
}

// The caller's list and `seen` set carry over between calls, so the histories of several addresses
// merge without duplicates up to one shared limit.
void address_history(const HistoryRequest& request, const std::string& path) {
    if (!request.txids || !request.seen || request.txids->size() >= request.limit) return;
    std::string body, error;
    if (!http_get(woc_base + "/address/" + request.address + path, body, error, 25, false)) return;
    std::vector<std::string> kept;
    // Read without a cap because the limit is applied from the end of the reply; capping here
    // could lose the entries wanted first.
    if (!read_history_txids(body, kept, SIZE_MAX)) return;
    // A reply of a, b, c with b already seen appends c, then a.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (request.txids->size() >= request.limit) break;
        if (request.seen->insert(*it).second) request.txids->push_back(*it);
    }
}

// Adds a coin only if it is not spent locally, not an inscription and not counted before. Without
// an address the inscription test is the one that needs none.
void count_spendable_coin(const TwVornCoin& coin, const std::string& address, SpendableCount& count) {
    if (is_locally_spent(coin.txid, coin.vout)) return;
    if (address.empty() ? is_known_inscription(coin) : is_address_inscription(address, coin)) return;
    if (!count.seen.insert(outpoint_key(coin.txid, coin.vout)).second) return;
    const std::string reversed = reverse_txid(coin.txid);
    // The reversed spelling is recorded too, so a coin that appears in the cache and in pending
    // change under opposite byte orders adds its value once.
    if (!reversed.empty()) count.seen.insert(outpoint_key(reversed, coin.vout));
    count.total += coin.value;
}

// Sums the current address, then the wallet's own house oracle addresses, then pending change on
// those oracle addresses. Returns -1 when the current address has no answered entry and nothing
// else was counted; with an answered entry, a sum of 0 is a real zero.
int64_t spendable_balance() {
    SpendableCount count;
    bool found = false;
    for (const CoinCacheEntry& e : coin_cache) {
        if (e.address != tw_vorn.address) continue;
        if (e.ok) {
            found = true;
            // A balance reported by the explorer is taken whole; the coins are summed one by one
            // only when there is none.
            if (e.reported_balance >= 0) count.total += e.reported_balance;
            else
                for (const TwVornCoin& c : e.coins) count_spendable_coin(c, e.address, count);
        }
        break;
    }
    // Being a house oracle is not enough: the wallet must also hold the key. The private key is
    // wiped at once, since only the yes or no is needed.
    auto own_oracle = [](const std::string& address) {
        if (!is_house_oracle(address)) return false;
        std::string priv, pub;
        Hash160 h{};
        bool own = key_for_address(address, priv, pub, h);
        wipe_string(priv);
        return own;
    };
    for (const CoinCacheEntry& e : coin_cache) {
        if (!e.ok || e.address.empty() || e.address == tw_vorn.address || !own_oracle(e.address)) continue;
        for (const TwVornCoin& c : e.coins)
            if (c.value >= kOracleFloor) count_spendable_coin(c, e.address, count);
    }
    Hash160 current{};
    const bool current_decodes = base58check_decode(tw_vorn.address, current.data());
    for (const PendingChange& p : pending_change) {
        // Change on the current address is skipped because that address is represented by its
        // cache entry alone.
        if (p.sats < kOracleFloor || (current_decodes && p.hash160 == current)) continue;
        // Rebuilds the address text from the hash, with 0x00 as the version byte of a mainnet
        // pay-to-public-key-hash address, because own_oracle works on text.
        const std::string address = base58check_encode(0x00, Bytes(p.hash160.begin(), p.hash160.end()));
        if (!own_oracle(address)) continue;
        count_spendable_coin(TwVornCoin{p.txid, p.vout, p.sats, 0}, address, count);
    }
    if (!found && count.total == 0) return -1;
    return count.total;
}

std::string balance_face_path() { return data_root() + "/tx_hist/" + wallet_cache_key() + "_face.json"; }

// A negative amount means unknown, so the file keeps the last known figure.
void write_balance_face(int64_t sats) {
    if (sats < 0 || tw_vorn.address.empty()) return;
    make_folders(data_root() + "/tx_hist");
    const std::string text = nlohmann::json{{"address", tw_vorn.address}, {"sats", sats}}.dump();
    atomic_write_file(balance_face_path(), text);
}

// Does nothing when stdout is a terminal. `spent` is what a send just took, and zero or less skips
// the correction below.
void publish_balance(int64_t spent) {
    if (stdout_is_terminal()) return;
    int64_t b = spendable_balance();
    if (b >= 0) {
        if (tw_vorn.last_balance >= 0 && spent > 0) {
            // With 100000 last time and 30000 spent, 70000 is expected. A sum of 40000 is below
            // 70000 - 8000 and is replaced by 70000, while 65000 is within the allowance and
            // stands.
            const int64_t expected = std::max<int64_t>(tw_vorn.last_balance - spent, 0);
            // The explorer has not listed the change of the send yet.
            if (b < expected - kLagAllowance) b = expected;
        }
        tw_vorn.last_balance = b;
        write_balance_face(b);
        publish_wallet_balance_text(std::to_string(b));
    }
    // Sent for -1 too, so the reader of the events also learns that the balance is unknown.
    emit_event_line(std::string("[TW-BALANCE]") + '\x1f' + std::to_string(b) + '\x1f' + tw_vorn.bound_wallet_id);
}

// An empty batch counts as success without a request. `highest` passes from batch to batch, and
// false makes discovery stop asking.
bool post_balance_batch(const std::vector<ReceiveCandidate>& candidates, uint32_t& highest) {
    if (candidates.empty()) return true;
    nlohmann::json addresses = nlohmann::json::array();
    for (const ReceiveCandidate& c : candidates) addresses.push_back(c.address);
    std::string reply, error;
    if (!http_post_json(woc_base + "/addresses/balance", nlohmann::json{{"addresses", addresses}}.dump(), reply, error,
                        20, 4))
        return false;
    return read_balance_batch(reply, candidates, highest);
}

void discover_receive_addresses() {
    // One discovery at a time; the disconnect never takes this one, so it never waits for a request.
    std::lock_guard<std::mutex> running(discovery_run_mutex);
    std::vector<ReceiveCandidate> candidates;
    uint32_t last = 0;
    std::string key;
    {
        // discovery_mutex is taken before wallet_mutex here and again after the requests; swapping
        // the two in one place could deadlock.
        std::lock_guard<std::mutex> discovery(discovery_mutex);
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        if (!tw_vorn_load_wallet() || !tw_vorn.hd) return;
        key = wallet_cache_key();
        last = tw_vorn.recv[1];
        // Continues where the last run stopped: with receive index 5 and next index 25 it asks 25
        // to 405. Once the reach is used up it returns until the receive index grows.
        const uint32_t start = std::max(last + 1, discovery_next_index);
        if (start > last + kDiscoveryReach) return;
        for (uint32_t i = start; i <= last + kDiscoveryReach; ++i) {
            std::string priv, pub, address;
            bool ok = derive_account_key(1, i, priv, pub, address);
            // Only the address is needed, so the private key is wiped before the result is tested
            // and a failed derivation is covered too.
            wipe_string(priv);
            if (!ok || address.empty()) break;
            candidates.push_back({i, address});
        }
    }
    uint32_t highest = last;
    bool any = false;
    uint32_t last_asked = 0;
    for (size_t at = 0; at < candidates.size(); at += kBatch) {
        std::vector<ReceiveCandidate> batch(candidates.begin() + static_cast<std::ptrdiff_t>(at),
                                            candidates.begin() + static_cast<std::ptrdiff_t>(std::min(at + kBatch, candidates.size())));
        // Answers from earlier batches still count. If 25 to 44 answered and 45 to 64 failed, the
        // next run starts at 45.
        if (!post_balance_batch(batch, highest)) break;
        any = true;
        last_asked = batch.back().index;
    }
    std::lock_guard<std::mutex> discovery(discovery_mutex);
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // A disconnect or another wallet meanwhile: these answers are about addresses it does not have.
    if (!tw_vorn_load_wallet() || !tw_vorn.hd || wallet_cache_key() != key) return;
    if (any) discovery_next_index = std::max(discovery_next_index, last_asked + 1);
    // The wallet's index may have risen while the requests ran, so it is compared again and only
    // ever raised.
    if (highest > last && tw_vorn.recv[1] < highest) {
        tw_vorn.recv[1] = highest;
        save_wallet();
    }
}

// Works in two locked blocks with the requests between them. The first fills in the status and
// picks the jobs, the second merges and publishes. Without a wallet the status stays at its
// defaults and blank events go out.
void tw_vorn_refresh_status(TwVornStatus& status) {
    status = TwVornStatus{};
    discover_receive_addresses();
    std::vector<AddressRefresh> jobs;
    SendProbe probe;
    std::string key, alias, identity_pub, address, avatar, ord_address;
    bool indexer_down = false;
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        if (!tw_vorn_load_wallet()) {
            emit_status_events_for_no_wallet();
            return;
        }
        reload_wallet_fields();
        paymail_calls().sync_paymail_alias(true);
        if (!tw_vorn.identity_pub.empty()) paymail_calls().set_avatar(tw_vorn.ord_avatar);
        std::vector<std::string> addresses;
        own_addresses(addresses);
        key = wallet_cache_key();
        const auto now = std::chrono::steady_clock::now();
        indexer_down = indexer_failed && now - indexer_failed_at < std::chrono::seconds(20);
        for (const std::string& a : addresses) {
            // The current address is listed again on each pass, even when its cache entry is
            // fresh.
            bool needed = a == tw_vorn.address || !coin_cache_fresh(a);
            // Fresh coins still need a job when their inscription entry is missing or 20 seconds
            // old. While the indexer counts as down this is skipped, since the run below would not
            // ask it anyway.
            if (!needed && !indexer_down) {
                auto it = std::find_if(inscription_index.begin(), inscription_index.end(),
                                       [&](const InscriptionIndexEntry& e) { return e.address == a; });
                needed = it == inscription_index.end() || now - it->fetched_at >= std::chrono::seconds(20);
            }
            if (!needed) continue;
            AddressRefresh job;
            job.address = a;
            job.drop_mempool_spent = true;
            jobs.push_back(std::move(job));
        }
        status.ok = true;
        status.hd = tw_vorn.hd;
        status.address = tw_vorn.address;
        alias = tw_vorn.paymail;
        identity_pub = tw_vorn.identity_pub;
        address = tw_vorn.address;
        avatar = tw_vorn.ord_avatar;
        ord_address = paymail_calls().ordinals_address();
        load_pending_change();
        probe = plan_send_probe();
    }
    run_refreshes(jobs, !indexer_down);
    ask_send_probe(probe, jobs);
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        // After a wallet change the status keeps what the first block wrote, and nothing is merged
        // or published.
        if (!tw_vorn_load_wallet() || wallet_cache_key() != key) return;
        apply_refreshes(jobs, probe);
        std::vector<std::string> addresses;
        own_addresses(addresses);
        bool answered = false;
        // One answered cache entry of an own address is enough, so an earlier success still counts
        // when this pass's requests failed.
        for (const CoinCacheEntry& e : coin_cache)
            if (e.ok && std::find(addresses.begin(), addresses.end(), e.address) != addresses.end()) answered = true;
        for (const AddressRefresh& j : jobs) answered = answered || j.ok;
        status.answered = answered;
        const int64_t t = spendable_balance();
        if (t >= 0) {
            tw_vorn.last_balance = t;
            write_balance_face(t);
            status.balance = t;
        } else {
            // The caller gets the last known balance here, while the event and the view below show
            // "-".
            status.balance = tw_vorn.last_balance;
        }
        status.address = tw_vorn.address;
        status.hd = tw_vorn.hd;
        const std::string balance_text = t >= 0 && answered ? std::to_string(t) : "-";
        emit_wallet_event("[TW-VORN]", "status", tw_vorn.address, balance_text, tw_vorn.hd ? "hd" : "legacy");
        emit_wallet_event("[TW-VORN]", "paymail", paymail_field());
        publish_wallet_view(WalletView{tw_vorn.hd, paymail_field(), balance_text});
    }
    // Uses the values copied before the requests and runs after the block above has released its
    // lock.
    paymail_calls().reclaim_if_changed(alias, identity_pub, address, avatar, ord_address);
    paymail_calls().refresh_paymail_role();
}
