/*
 * Brings chain listings into the shared coin state: copy what the requests need under the lock,
 * fetch without it, then lock again and merge. Each fetch fills an AddressRefresh, and merge_job
 * takes it through spent marks, pending change, coin cache and inscription index in that order.
 * Change of the latest send gets a grace period of 20 seconds, during which its absence from a
 * listing does not by itself drop it. A SendProbe carries that question from the locked planning
 * step through the unlocked request to the merge.
 */
#include "wallet/address_refresh.h"

#include "core/checked_number.h"
#include "core/service_settings.h"
#include "wallet/chain_lookups.h"
#include "wallet/chain_replies.h"
#include "wallet/coin_cache.h"
#include "wallet/coin_listing.h"
#include "wallet/coin_snapshots.h"
#include "wallet/http_client.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"
#include "wallet/tw_vorn_wallet.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using nlohmann::json;

std::vector<TwVornCoin> without_spent(const std::vector<TwVornCoin>& coins) {
    std::vector<TwVornCoin> out;
    for (const auto& c : coins)
        if (!is_locally_spent(c.txid, c.vout)) out.push_back(c);
    return out;
}

// Both sides get output 0, so only the txids decide the match; with no send recorded nothing
// matches.
bool txid_is_last_send(const std::string& txid) { return !last_send_txid.empty() && same_outpoint(last_send_txid, 0, txid, 0); }

using PresenceOf = std::function<int(const std::string& txid)>;

// Looks a 64-character txid up in both byte orders, because the same transaction may be written
// either way round.
bool listed_in(const std::unordered_set<std::string>& listed, const std::string& txid, int32_t vout) {
    return listed.count(outpoint_key(txid, vout)) || (txid.size() == 64 && listed.count(outpoint_key(reverse_txid(txid), vout)));
}

// Stores each coin under both byte orders of its txid, so three coins give up to six keys; an
// empty reversal adds none.
std::unordered_set<std::string> listed_keys(const std::vector<TwVornCoin>& coins) {
    std::unordered_set<std::string> listed;
    for (const auto& c : coins) {
        listed.insert(outpoint_key(c.txid, c.vout));
        const std::string reversed = reverse_txid(c.txid);
        if (!reversed.empty()) listed.insert(outpoint_key(reversed, c.vout));
    }
    return listed;
}

// Goes through the pending change of one address and leaves other addresses' rows alone. The first
// matching rule wins: spent locally is dropped, listed is kept, change of the latest send gets its
// grace period, and whatever remains is dropped. Absence from `coins` therefore counts as evidence
// against a row. An address that does not decode changes nothing.
void check_pending_change_with(const std::string& address, const std::vector<TwVornCoin>& coins,
                               const PresenceOf& presence_of) {
    Hash160 hash{};
    if (!address_hash160(address, hash)) return;
    const std::unordered_set<std::string> listed = listed_keys(coins);
    bool absent_send = false;
    const size_t before = pending_change.size();
    for (auto it = pending_change.begin(); it != pending_change.end();) {
        bool drop = false;
        if (it->hash160 != hash) {
            drop = false;
        } else if (is_locally_spent(it->txid, it->vout)) {
            drop = true;
        } else if (listed_in(listed, it->txid, it->vout)) {
            drop = false;
        } else if (txid_is_last_send(it->txid)) {
            // The age is tested before the presence, so an unlisted row of a 5-second-old send
            // stays unless the answer is 1, while at 20 seconds it goes without a question.
            if (std::chrono::steady_clock::now() - last_send_at >= std::chrono::seconds(20)) {
                drop = true;
            } else if (presence_of(it->txid) == 1) {
                absent_send = true;
                drop = true;
            }
        } else {
            drop = true;
        }
        if (drop) {
            // The row is destroyed while the iterator is still valid; erase then yields the next
            // row, which is why only the other branch advances.
            destroy_pending_change(*it);
            it = pending_change.erase(it);
        } else {
            ++it;
        }
    }
    // Done once after the loop, however many rows the absent send had, and with true where
    // merge_job passes false.
    if (absent_send) unmark_spent_coins(coins, true);
    // The loop only removes rows, so a changed size is enough to tell that there is something to
    // save.
    if (pending_change.size() != before) save_pending_change();
}

// The returned function refers to the probe and must not outlive it. Its answer 2 keeps a young
// row, since only 1 drops one inside the 20 seconds.
PresenceOf answer_of(const SendProbe& probe) {
    return [&probe](const std::string& txid) {
        if (probe.presence < 0 || !same_outpoint(probe.txid, 0, txid, 0)) return 2;  // not asked: undetermined
        return probe.presence;
    };
}

// Step 2 of apply_refreshes for one job.
void merge_job(AddressRefresh& job, bool filtered, int64_t balance, const SendProbe& probe) {
    // Filtering happens on a copy, so job.coins keeps the listing that refresh_one_address filters
    // again for its caller.
    std::vector<TwVornCoin> copy = job.coins;
    // Comes first because the pending-change check and without_spent both read the local spent
    // marks.
    if (job.ok) unmark_spent_coins(copy, false);
    // A partial listing must not get here: a coin it merely failed to show would cost its
    // pending-change row.
    if (job.ok && job.complete) check_pending_change(job.address, copy, probe);
    copy = without_spent(copy);
    update_coin_cache(job.address, copy, job.ok, !job.complete, filtered, balance);
    store_inscription_index(job.address, job.inscription_outpoints, job.inscriptions_ok, job.plain_outpoints);
}

}  // namespace

void destroy_address_refresh(AddressRefresh& job) { job = AddressRefresh{}; }

int64_t fetch_address_balance(const std::string& address) {
    if (address.empty()) return -1;
    std::string body, error;
    if (!http_get(woc_base + "/address/" + address + "/balance", body, error, 8, false)) return -1;
    return read_address_balance(body);
}

// The balance is asked only after a successful listing, so a failed job keeps the balance it came
// with. The inscription lookup does not depend on the listing, and failures are reported through
// the job's flags alone.
void run_address_refresh(AddressRefresh& job, bool with_inscriptions) {
    std::string error;
    job.ok = tw_vorn_list_utxos(job.address, job.coins, error, job.drop_mempool_spent, &job.complete);
    if (job.ok) job.balance = fetch_address_balance(job.address);
    if (with_inscriptions)
        job.inscriptions_ok = fetch_inscription_outpoints(job.address, job.inscription_outpoints, &job.plain_outpoints);
}

void run_refreshes(std::vector<AddressRefresh>& jobs, bool with_inscriptions) {
    if (jobs.empty()) return;
    // Each worker takes the next job in list order; every thread writes only the job it took.
    std::atomic<size_t> next{0};
    // Three jobs start three threads, twenty jobs start eight.
    const size_t count = std::min(jobs.size(), max_refresh_threads);
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (size_t t = 0; t < count; ++t)
        threads.emplace_back([&] {
            // The atomic increment hands each index to one thread; a thread ends at its first
            // index past the list, so the counter may finish above the job count.
            for (size_t i = next++; i < jobs.size(); i = next++) run_address_refresh(jobs[i], with_inscriptions);
        });
    // The workers hold references to `next` and `jobs`, so they must end before this function
    // returns.
    for (auto& thread : threads) thread.join();
}

void check_pending_change(const std::string& address, const std::vector<TwVornCoin>& coins) {
    check_pending_change_with(address, coins, [](const std::string& txid) { return tx_presence(txid); });
}

void check_pending_change(const std::string& address, const std::vector<TwVornCoin>& coins, const SendProbe& probe) {
    check_pending_change_with(address, coins, answer_of(probe));
}

// A probe with an empty txid means there is nothing to ask. It stays so for a send of 20 seconds
// or more, whose unlisted change is dropped without asking.
SendProbe plan_send_probe() {
    SendProbe probe;
    if (last_send_txid.empty() || std::chrono::steady_clock::now() - last_send_at >= std::chrono::seconds(20)) return probe;
    for (const PendingChange& row : pending_change)
        if (txid_is_last_send(row.txid)) probe.rows.push_back(PendingChange{row.txid, row.vout, row.sats, row.height, "", "", row.hash160});
    if (!probe.rows.empty()) probe.txid = last_send_txid;
    return probe;
}

// One missing row is enough to ask, and however many are missing there is one request. A probe
// that already has an answer is left as it is.
void ask_send_probe(SendProbe& probe, const std::vector<std::pair<std::string, const std::vector<TwVornCoin>*>>& listings) {
    if (probe.txid.empty() || probe.presence >= 0) return;
    bool needed = false;
    for (const auto& [address, coins] : listings) {
        Hash160 hash{};
        if (!coins || !address_hash160(address, hash)) continue;
        const std::unordered_set<std::string> listed = listed_keys(*coins);
        for (const PendingChange& row : probe.rows)
            if (row.hash160 == hash && !listed_in(listed, row.txid, row.vout)) needed = true;
    }
    if (needed) probe.presence = tx_presence(probe.txid);
}

void ask_send_probe(SendProbe& probe, const std::vector<AddressRefresh>& jobs) {
    std::vector<std::pair<std::string, const std::vector<TwVornCoin>*>> listings;
    for (const AddressRefresh& job : jobs)
        if (job.ok && job.complete) listings.emplace_back(job.address, &job.coins);
    ask_send_probe(probe, listings);
}

void apply_refreshes(std::vector<AddressRefresh>& jobs) {
    // Must precede the planning, which reads pending_change.
    load_pending_change();
    SendProbe probe = plan_send_probe();
    ask_send_probe(probe, jobs);
    apply_refreshes(jobs, probe);
}

void apply_refreshes(std::vector<AddressRefresh>& jobs, const SendProbe& probe) {
    load_pending_change();
    for (auto& job : jobs) merge_job(job, job.ok && job.drop_mempool_spent, job.balance, probe);
}

// With nothing stale this returns true without releasing the lock. Otherwise true means the merge
// ran, not that each lookup succeeded: a failed job is merged with its ok flag false.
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
    load_pending_change();
    SendProbe probe = plan_send_probe();
    lock.unlock();
    run_refreshes(jobs, false);
    ask_send_probe(probe, jobs);
    lock.lock();
    if (!tw_vorn_load_wallet() || wallet_cache_key() != key) {
        error = "wallet changed.";
        return false;
    }
    apply_refreshes(jobs, probe);
    return true;
}

// On "wallet changed." `coins` is left untouched; after a failed lookup it still receives what the
// listing left, less the locally spent coins. The lock is held again on each return.
bool refresh_one_address(WalletLock& lock, const std::string& address, std::vector<TwVornCoin>& coins,
                         std::string& error) {
    AddressRefresh job;
    job.address = address;
    job.drop_mempool_spent = false;
    const std::string key = wallet_cache_key();
    load_pending_change();
    SendProbe probe = plan_send_probe();
    lock.unlock();
    std::string list_error;
    job.ok = tw_vorn_list_utxos(job.address, job.coins, list_error, false, &job.complete);
    job.inscriptions_ok = fetch_inscription_outpoints(job.address, job.inscription_outpoints, &job.plain_outpoints);
    if (job.ok && job.complete) ask_send_probe(probe, {{job.address, &job.coins}});
    lock.lock();
    if (!tw_vorn_load_wallet() || wallet_cache_key() != key) {
        error = "wallet changed.";
        return false;
    }
    // No balance was fetched and no mempool filtering asked for, hence false and -1.
    merge_job(job, false, -1, probe);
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

// Asks for each address in turn while unlocked; found[i] belongs to addresses[i]. If the wallet
// changed meanwhile, the results are discarded without an error.
void indexer_rescue(WalletLock& lock) {
    std::vector<std::string> addresses;
    own_addresses(addresses);
    const std::string key = wallet_cache_key();
    SendProbe probe = plan_send_probe();
    lock.unlock();
    std::vector<std::vector<TwVornCoin>> found(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) indexer_coins(addresses[i], found[i]);
    std::vector<std::pair<std::string, const std::vector<TwVornCoin>*>> listings;
    for (size_t i = 0; i < addresses.size(); ++i)
        if (!found[i].empty()) listings.emplace_back(addresses[i], &found[i]);
    ask_send_probe(probe, listings);
    lock.lock();
    if (!tw_vorn_load_wallet() || wallet_cache_key() != key) return;
    for (size_t i = 0; i < addresses.size(); ++i) {
        // An empty list can mean a failed request as well as no plain coins, so the cached coins
        // stay as they are.
        if (found[i].empty()) continue;
        unmark_spent_coins(found[i], false);
        // Stored as answered but partial and without a balance, because the indexer's list leaves
        // out inscriptions and token lots.
        update_coin_cache(addresses[i], found[i], true, true, false, -1);
        check_pending_change(addresses[i], found[i], probe);
    }
}
