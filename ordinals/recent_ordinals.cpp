/*
 * Looks through the recent explorer history of each watch address for token outputs.
 * ingest_woc_recent_ords gives parallel_for one index per address; scan_recent_address gathers
 * txids, fetches the transactions and keeps the BSV-20 outputs paid to a watch address. Tasks do
 * not compare finds, so a transaction in the history of two watch addresses can put the same
 * outpoint in the list twice.
 */
#include "ordinals/recent_ordinals.h"

#include "ordinals/address_history_scan.h"
#include "ordinals/chain_caches.h"
#include "ordinals/decimal_amounts.h"
#include "ordinals/explorer_outputs.h"
#include "wallet/balances.h"

#include <unordered_set>

using nlohmann::json;

void scan_recent_address(const std::vector<std::string>& watch, uint64_t index, std::vector<LocalOrd>& out,
                         std::mutex& mutex) {
    if (index >= watch.size() || watch[index].empty()) return;
    std::vector<std::string> txids;
    std::unordered_set<std::string> seen;
    for (const char* suffix : {"/unconfirmed/history", "/confirmed/history", "/history"}) {
        // The three lists fill one vector up to 24 txids; once it is full, the remaining suffixes
        // are not asked.
        if (txids.size() >= 24) break;
        address_history(HistoryRequest{&txids, 24, watch[index], &seen}, suffix);
    }
    // Finds gather in a local list first, so no task holds the mutex during a fetch.
    std::vector<LocalOrd> found;
    for (const std::string& txid : txids) {
        json tx;
        if (!fetch_tx_json(txid, tx) || !tx.is_object()) continue;
        auto vout = tx.find("vout");
        if (vout == tx.end() || !vout->is_array()) continue;
        for (size_t i = 0; i < vout->size(); ++i) {
            const int32_t n = explorer_output_index((*vout)[i], i);
            uint8_t hash[20];
            Bsv20Fields fields;
            std::string key;
            if (!parse_bsv20_output((*vout)[i], txid, n, hash, fields, key)) continue;
            if (watch_address_for(watch, hash).empty()) continue;
            LocalOrd item;
            item.origin = key;
            item.txid = txid;
            item.vout = n;
            item.type = "application/bsv-20";
            item.address = base58check_encode(0, Bytes(hash, hash + 20));
            item.name = fields.name;
            item.icon = fields.icon;
            item.amt = normalize_decimal(fields.amt);
            item.dec = fields.dec;
            // A token output that names no id is its own token, known by its key.
            item.token_id = fields.id.empty() ? key : fields.id;
            found.push_back(std::move(item));
        }
    }
    if (found.empty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    for (LocalOrd& item : found) out.push_back(std::move(item));
}

void ingest_woc_recent_ords(const std::vector<std::string>& watch, std::vector<LocalOrd>& out) {
    std::mutex mutex;
    parallel_for(watch.size(), 6, [&](uint64_t i) {
        // An exception that left the task would end a pool thread and the process with it.
        try {
            scan_recent_address(watch, i, out, mutex);
        } catch (const std::exception&) {
            // one address's failure removes only its finds
        }
    });
}
