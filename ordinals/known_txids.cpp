/*
 * Collects transaction ids from local sources into one list, in the order they are first met. The
 * gatherers share the list and a set of what it holds, and add_txid keeps the two in step.
 * known_local_txids runs the sources that need no wallet lock; owned_ordinal_txids is left to
 * callers that hold it.
 */
#include "ordinals/known_txids.h"

#include "core/data_root.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ord_inbox.h"
#include "wallet/tw_vorn_session.h"

#include "wallet/wallet_files.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

void add_txid(std::vector<std::string>& txids, std::unordered_set<std::string>& seen, const std::string& txid) {
    if (seen.insert(txid).second) txids.push_back(txid);
}

// The outpoint's txid when the text is one and the txid has 64 characters.
bool outpoint_txid(const std::string& text, std::string& txid) {
    // The output number is needed only for parsing, so several outpoints of one transaction give
    // one txid.
    int32_t vout = 0;
    return parse_outpoint(text, txid, vout) && txid.size() == 64;
}

}  // namespace

void ord_cache_txids(std::vector<std::string>& txids, std::unordered_set<std::string>& seen) {
    for (const std::string& file : folder_file_names(ord_cache_folder())) {
        std::string txid;
        // The key is the file name up to its first dot, so the ".bin", ".typ" and ".nam" files of
        // one key add one txid.
        if (outpoint_txid(file.substr(0, file.find('.')), txid)) add_txid(txids, seen, txid);
    }
}

void owned_ordinal_txids(std::vector<std::string>& txids, std::unordered_set<std::string>& seen) {
    for (const OwnedOrdinal& item : tw_vorn.owned_ordinals) {
        std::string txid;
        // Takes the transaction of the origin, not the one that holds the item now.
        if (!item.hidden && outpoint_txid(item.origin, txid)) add_txid(txids, seen, txid);
    }
}

void tx_hist_txids(std::vector<std::string>& txids, std::unordered_set<std::string>& seen) {
    const std::string folder = data_root() + "/tx_hist";
    for (const std::string& file : folder_file_names(folder)) {
        std::string text;
        if (!read_file_text(folder + "/" + file, text)) continue;
        json doc;
        try {
            doc = json::parse(text);
        } catch (const std::exception&) {
            continue;
        }
        if (!doc.is_object()) continue;
        auto rows = doc.find("rows");
        if (rows == doc.end() || !rows->is_array()) continue;
        try {
            for (const json& row : *rows) {
                if (!row.is_object()) continue;
                auto t = row.find("txid");
                // A row without "txid" gives an empty text and fails the length test, while one of
                // another type throws and leaves the loop; txids added before it stay.
                const std::string txid = t != row.end() ? t->get<std::string>() : std::string();
                if (txid.size() == 64) add_txid(txids, seen, txid);
                // Counts the whole list, including what other sources put there, and ends only
                // this file's loop.
                if (txids.size() >= kKnownTxidRowBound) break;
            }
        } catch (const std::exception&) {
            // a txid that is no text ends this file's rows
        }
    }
}

void known_local_txids(const std::vector<std::string>& addresses, std::vector<std::string>& txids) {
    // Seeded from the caller's list, so a txid already there is not appended again.
    std::unordered_set<std::string> seen(txids.begin(), txids.end());
    inbox_txids_all(txids, seen);
    inbox_txids_for_addresses(addresses, txids, seen);
    ord_cache_txids(txids, seen);
    // Comes last because its row bound counts everything gathered above.
    tx_hist_txids(txids, seen);
}
