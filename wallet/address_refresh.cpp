#include "wallet/address_refresh.h"

#include "core/checked_number.h"
#include "core/service_settings.h"
#include "ordinals/inscription_index.h"
#include "wallet/chain_lookups.h"
#include "wallet/chain_replies.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_listing.h"
#include "wallet/coin_snapshots.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"
#include "wallet/tw_vorn_wallet.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

namespace {

using nlohmann::json;

std::vector<TwVornCoin> without_spent(const std::vector<TwVornCoin>& coins) {
    std::vector<TwVornCoin> out;
    for (const auto& c : coins)
        if (!is_locally_spent(c.txid, c.vout)) out.push_back(c);
    return out;
}

bool txid_is_last_send(const std::string& txid) { return !last_send_txid.empty() && same_outpoint(last_send_txid, 0, txid, 0); }

// Step 2 of apply_refreshes for one job.
void merge_job(AddressRefresh& job, bool filtered, int64_t balance) {
    std::vector<TwVornCoin> copy = job.coins;
    if (job.ok) unmark_spent_coins(copy, false);
    if (job.ok && job.complete) check_pending_change(job.address, copy);
    copy = without_spent(copy);
    update_coin_cache(job.address, copy, job.ok, !job.complete, filtered, balance);
    store_inscription_index(job.address, job.inscription_outpoints, job.inscriptions_ok);
}

}  // namespace

void destroy_address_refresh(AddressRefresh& job) { job = AddressRefresh{}; }

int64_t fetch_address_balance(const std::string& address) {
    if (address.empty()) return -1;
    std::string body, error;
    if (!http_get(woc_base + "/address/" + address + "/balance", body, error, 8, false)) return -1;
    return read_address_balance(body);
}

void run_address_refresh(AddressRefresh& job, bool with_inscriptions) {
    std::string error;
    job.ok = tw_vorn_list_utxos(job.address, job.coins, error, job.drop_mempool_spent, &job.complete);
    if (job.ok) job.balance = fetch_address_balance(job.address);
    if (with_inscriptions) job.inscriptions_ok = fetch_inscription_outpoints(job.address, job.inscription_outpoints);
}

void run_refreshes(std::vector<AddressRefresh>& jobs, bool with_inscriptions) {
    if (jobs.empty()) return;
    // Each worker takes the next job in list order; every thread writes only the job it took.
    std::atomic<size_t> next{0};
    const size_t count = std::min(jobs.size(), max_refresh_threads);
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (size_t t = 0; t < count; ++t)
        threads.emplace_back([&] {
            for (size_t i = next++; i < jobs.size(); i = next++) run_address_refresh(jobs[i], with_inscriptions);
        });
    for (auto& thread : threads) thread.join();
}

void check_pending_change(const std::string& address, const std::vector<TwVornCoin>& coins) {
    Hash160 hash{};
    if (!address_hash160(address, hash)) return;
    std::unordered_set<std::string> listed;
    for (const auto& c : coins) {
        listed.insert(outpoint_key(c.txid, c.vout));
        const std::string reversed = reverse_txid(c.txid);
        if (!reversed.empty()) listed.insert(outpoint_key(reversed, c.vout));
    }
    bool absent_send = false;
    const size_t before = pending_change.size();
    for (auto it = pending_change.begin(); it != pending_change.end();) {
        bool drop = false;
        if (it->hash160 != hash) {
            drop = false;
        } else if (is_locally_spent(it->txid, it->vout)) {
            drop = true;
        } else if (listed.count(outpoint_key(it->txid, it->vout)) ||
                   (it->txid.size() == 64 && listed.count(outpoint_key(reverse_txid(it->txid), it->vout)))) {
            drop = false;
        } else if (txid_is_last_send(it->txid)) {
            if (std::chrono::steady_clock::now() - last_send_at >= std::chrono::seconds(20)) {
                drop = true;
            } else if (tx_presence(it->txid) == 1) {
                absent_send = true;
                drop = true;
            }
        } else {
            drop = true;
        }
        if (drop) {
            destroy_pending_change(*it);
            it = pending_change.erase(it);
        } else {
            ++it;
        }
    }
    if (absent_send) unmark_spent_coins(coins, true);
    if (pending_change.size() != before) save_pending_change();
}

void apply_refreshes(std::vector<AddressRefresh>& jobs) {
    load_pending_change();
    for (auto& job : jobs) merge_job(job, job.ok && job.drop_mempool_spent, job.balance);
}

bool refresh_stale_addresses(WalletLock& lock, std::string& error) {
    if (!tw_vorn_load_wallet()) {
        error = "no wallet";
        return false;
    }
    std::vector<std::string> addresses;
    own_addresses(addresses);
    const std::string key = wallet_cache_key();
    std::vector<AddressRefresh> jobs;
    for (const auto& address : addresses)
        if (!coin_cache_fresh(address)) {
            AddressRefresh job;
            job.address = address;
            job.drop_mempool_spent = true;
            jobs.push_back(std::move(job));
        }
    if (jobs.empty()) return true;
    lock.unlock();
    run_refreshes(jobs, false);
    lock.lock();
    if (!tw_vorn_load_wallet() || wallet_cache_key() != key) {
        error = "wallet changed.";
        return false;
    }
    apply_refreshes(jobs);
    return true;
}

bool refresh_one_address(WalletLock& lock, const std::string& address, std::vector<TwVornCoin>& coins,
                         std::string& error) {
    AddressRefresh job;
    job.address = address;
    job.drop_mempool_spent = false;
    const std::string key = wallet_cache_key();
    lock.unlock();
    std::string list_error;
    job.ok = tw_vorn_list_utxos(job.address, job.coins, list_error, false, &job.complete);
    job.inscriptions_ok = fetch_inscription_outpoints(job.address, job.inscription_outpoints);
    lock.lock();
    if (!tw_vorn_load_wallet() || wallet_cache_key() != key) {
        error = "wallet changed.";
        return false;
    }
    merge_job(job, false, -1);
    coins = without_spent(job.coins);
    if (job.ok) return true;
    if (error.empty()) error = "utxo lookup failed";
    return false;
}

bool indexer_coins(const std::string& address, std::vector<TwVornCoin>& coins) {
    coins.clear();
    if (address.empty()) return false;
    std::string body, error;
    if (!http_get(ordinals_base + "/txos/address/" + address + "/unspent", body, error, 20, false)) return false;
    return read_indexer_coins(body, coins);
}

void indexer_rescue(WalletLock& lock) {
    std::vector<std::string> addresses;
    own_addresses(addresses);
    const std::string key = wallet_cache_key();
    lock.unlock();
    std::vector<std::vector<TwVornCoin>> found(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) indexer_coins(addresses[i], found[i]);
    lock.lock();
    if (!tw_vorn_load_wallet() || wallet_cache_key() != key) return;
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (found[i].empty()) continue;
        unmark_spent_coins(found[i], false);
        update_coin_cache(addresses[i], found[i], true, true, false, -1);
        check_pending_change(addresses[i], found[i]);
    }
}
