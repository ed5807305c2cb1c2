/*
 * Keeps the spent marks and pending change of the loaded wallet in step with two JSON files named
 * after the wallet's key. Loading merges a file into memory, while saving replaces the file with
 * what memory holds, so the functions that change spent marks load first, then edit, then save. A
 * mark is stored and removed under both txid byte orders. Private keys stay out of the files and
 * are derived again from the address on load.
 */
#include "wallet/coin_snapshots.h"

#include "core/json_read.h"
#include "core/data_root.h"
#include "wallet/coin_state.h"
#include "wallet/file_ops.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace {

using nlohmann::json;

// Folder made, then the compact text put in place through a temporary file, so a crash mid-write
// never leaves a snapshot that has lost its marks; nothing for the placeholder key.
void write_snapshot(const std::string& path, const json& doc) {
    if (wallet_cache_key() == "wallet") return;
    make_folders(data_root() + "/ord_snap");
    atomic_write_file(path, doc.dump());
}

bool read_snapshot(const std::string& path, json& doc) {
    std::string text;
    if (!read_file_text(path, text)) return false;
    // With exceptions turned off, broken or empty text parses to a discarded value, so a bad file
    // is treated like a missing one.
    doc = json::parse(text, nullptr, false);
    return !doc.is_discarded();
}

bool is_pending(const std::string& txid, int32_t vout) {
    for (const auto& row : pending_change)
        if (same_outpoint(row.txid, row.vout, txid, vout)) return true;
    return false;
}

}  // namespace

std::string wallet_cache_key() {
    std::string key = tw_vorn.bound_wallet_id;
    if (key.empty()) key = !tw_vorn.identity.empty() ? tw_vorn.identity : tw_vorn.address;
    // Works byte by byte: "ab-12" becomes "ab_12", and a two-byte UTF-8 letter becomes two
    // underscores. The result is plain ASCII, so the cut at 80 bytes below cannot split a
    // character.
    for (char& c : key) {
        unsigned char u = static_cast<unsigned char>(c);
        bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!alnum) c = '_';
    }
    if (key.empty()) key = "wallet";
    if (key.size() > 80) key.resize(80);
    return key;
}

std::string spent_snapshot_path() { return data_root() + "/ord_snap/" + wallet_cache_key() + "_spent.json"; }
std::string change_snapshot_path() { return data_root() + "/ord_snap/" + wallet_cache_key() + "_change.json"; }

// Writes the set as it stands, so a key found only in the file is lost unless load_spent_outpoints
// ran first.
void save_spent_outpoints() {
    json list = json::array();
    for (const auto& key : spent_outpoints) list.push_back(key);
    write_snapshot(spent_snapshot_path(), json{{"outpoints", list}});
}

void load_spent_outpoints() {
    json doc;
    if (!read_snapshot(spent_snapshot_path(), doc) || !doc.is_object()) return;
    auto list = doc.find("outpoints");
    if (list == doc.end() || !list->is_array()) return;
    for (const auto& item : *list)
        if (item.is_string() && !item.get_ref<const std::string&>().empty()) spent_outpoints.insert(item.get<std::string>());
}

void save_pending_change() {
    json coins = json::array();
    for (const auto& row : pending_change) {
        // A row skipped here disappears from the file, because the list is written even when it
        // ends up empty. Change that has since been spent therefore does not come back after a
        // restart.
        if (!is_hex64(row.txid) || row.sats <= 0 || is_locally_spent(row.txid, row.vout)) continue;
        const std::string addr = base58check_encode(0, Bytes(row.hash160.begin(), row.hash160.end()));
        if (addr.empty()) continue;
        coins.push_back({{"addr", addr}, {"sats", row.sats}, {"txid", row.txid}, {"vout", row.vout}});
    }
    write_snapshot(change_snapshot_path(), json{{"coins", coins}});
}

void load_pending_change() {
    json doc;
    if (!read_snapshot(change_snapshot_path(), doc) || !doc.is_object()) return;
    auto list = doc.find("coins");
    if (list == doc.end() || !list->is_array()) return;
    try {
        for (const auto& item : *list) {
            if (!item.is_object()) continue;
            const std::string txid = item.value("txid", std::string());
            const int32_t vout = read_key<int32_t>(item, "vout", -1, nullptr);
            const int64_t sats = read_key<int64_t>(item, "sats", 0, nullptr);
            const std::string addr = item.value("addr", std::string());
            // The defaults above make a row with a missing member fail these tests: no vout reads
            // as -1, no sats as 0. The is_pending test lets the file be loaded repeatedly without
            // doubling rows.
            if (!is_hex64(txid) || vout < 0 || sats <= 0 || addr.empty() || is_locally_spent(txid, vout) ||
                is_pending(txid, vout))
                continue;
            PendingChange row;
            // A row whose address yields no own key is dropped, since it could not be signed for.
            if (!key_for_address(addr, row.private_key, row.public_key, row.hash160)) continue;
            row.txid = txid;
            row.vout = vout;
            row.sats = sats;
            row.height = 0;
            pending_change.push_back(std::move(row));
        }
    } catch (const json::exception&) {
        // a member of another type ends the load; the rows appended before it stay
    }
}

namespace {

// Both forms get the same time, so they age together. An empty result from reverse_txid means
// there is no second form to mark.
void mark_one_spent(const std::string& txid, int32_t vout, std::chrono::steady_clock::time_point now) {
    const std::string key = outpoint_key(txid, vout);
    spent_outpoints.insert(key);
    spend_times[key] = now;
    const std::string reversed = reverse_txid(txid);
    if (!reversed.empty()) {
        const std::string rkey = outpoint_key(reversed, vout);
        spent_outpoints.insert(rkey);
        spend_times[rkey] = now;
    }
}

}  // namespace

void mark_spent(const std::string& txid, int32_t vout) {
    load_spent_outpoints();
    mark_one_spent(txid, vout, std::chrono::steady_clock::now());
    save_spent_outpoints();
}

void mark_spent_inputs(const std::vector<TwVornUtxo>& inputs, size_t first) {
    // Inputs before `first` stay unmarked; a `first` at or past the end returns without touching
    // the file.
    if (first >= inputs.size()) return;
    load_spent_outpoints();
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = first; i < inputs.size(); ++i) mark_one_spent(inputs[i].txid, inputs[i].vout, now);
    save_spent_outpoints();
}

void unmark_spent_coins(const std::vector<TwVornCoin>& coins, bool all) {
    if (coins.empty()) return;
    // Without this load, a mark held only in the file would be missed and return with the next
    // load, and the save below would drop the file's other marks.
    load_spent_outpoints();
    bool removed = false;
    for (const auto& coin : coins) {
        if (!all && spent_recently(coin.txid, coin.vout)) continue;
        for (const std::string& txid : {coin.txid, reverse_txid(coin.txid)}) {
            if (txid.empty()) continue;
            const std::string key = outpoint_key(txid, coin.vout);
            spend_times.erase(key);
            if (spent_outpoints.erase(key)) removed = true;
        }
    }
    if (removed) save_spent_outpoints();
}

void zero_int64(int64_t& value) { value = 0; }
