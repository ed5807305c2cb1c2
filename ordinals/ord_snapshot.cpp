/*
 * Stores what a listing found as JSON and reads it back for the next run, keeping the last parsed
 * file in memory. A load first stamps the file by size and change time; if the stamp matches the
 * kept one it copies the kept snapshot, otherwise it parses the file and keeps the result when the
 * stamp is old enough to rely on. A save writes the file and drops the kept copy. The kept copy is
 * shared by all callers and guarded by kept_mutex, which is not held while the file is read or
 * written.
 */
#include "ordinals/ord_snapshot.h"

#include "core/data_root.h"
#include "core/json_members.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/inscription_envelope.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

using nlohmann::json;

namespace {

// Wrongly shaped entries of the text arrays are skipped one by one, whereas a vout of the wrong
// type throws and makes the caller discard the whole file. A top-level value that is not an object
// gives an empty snapshot without an exception.
void read_snapshot(const json& value, OrdSnapshot& out) {
    if (!value.is_object()) return;
    if (auto it = value.find("txids"); it != value.end() && it->is_array())
        for (const json& e : *it)
            if (e.is_string() && e.get_ref<const std::string&>().size() == 64) out.txids.push_back(e.get<std::string>());
    // 66 characters is the shortest outpoint text: 64 txid digits, a separator and a one-digit
    // vout.
    if (auto it = value.find("token_ids"); it != value.end() && it->is_array())
        for (const json& e : *it)
            if (e.is_string() && e.get_ref<const std::string&>().size() >= 66) out.token_ids.push_back(e.get<std::string>());
    if (auto it = value.find("lots"); it != value.end() && it->is_array()) {
        for (const json& e : *it) {
            if (!e.is_object()) continue;
            OwnedOrdinal lot;
            lot.origin = strict_string_member(e, "origin");
            lot.txid = strict_string_member(e, "txid");
            lot.type = strict_string_member(e, "type");
            lot.name = strict_string_member(e, "name");
            lot.icon = strict_string_member(e, "icon");
            lot.address = strict_string_member(e, "address");
            if (auto v = e.find("vout"); v != e.end()) lot.vout = v->get<int32_t>();
            if (lot.origin.size() < 66) continue;
            std::string txid;
            int32_t vout = 0;
            // A lot without a full txid is taken to sit at its origin, so txid and vout both come
            // from there and a vout read above is overwritten.
            if (lot.txid.size() != 64 && parse_outpoint(lot.origin, txid, vout)) {
                lot.txid = txid;
                lot.vout = vout;
            }
            out.lots.push_back(std::move(lot));
        }
    }
    if (auto it = value.find("gone"); it != value.end() && it->is_array()) {
        out.gone_listed = true;
        for (const json& e : *it)
            if (e.is_string() && e.get_ref<const std::string&>().size() >= 66) out.gone.push_back(e.get<std::string>());
    }
}

// The last snapshot read from a file, to answer the next load of the same unchanged file without a
// parse. A file is known unchanged by its size and change time, which may move in coarse steps: one
// changed less than kSettled ago is read every time.
constexpr auto kSettled = std::chrono::seconds(2);

struct FileStamp {
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> settled_stamp(const std::string& path) {
    try {
        std::error_code error;
        const std::filesystem::path file(path);
        const auto time = std::filesystem::last_write_time(file, error);
        if (error) return std::nullopt;
        const auto size = std::filesystem::file_size(file, error);
        // A change time in the future gives a negative age, so it counts as unsettled too.
        if (error || std::filesystem::file_time_type::clock::now() - time < kSettled) return std::nullopt;
        return FileStamp{time, size};
    } catch (const std::exception&) {
        return std::nullopt;  // a path the library cannot convert: the file is read every time
    }
}

std::mutex kept_mutex;
struct KeptSnapshot {
    std::string path;
    FileStamp stamp;
    OrdSnapshot snapshot;
};
// Holds one snapshot at most; parsing another wallet's file replaces or clears it.
std::optional<KeptSnapshot> kept;  // guarded by kept_mutex

}  // namespace

OrdSnapshot init_ord_snapshot() { return OrdSnapshot{}; }

bool same_ord_snapshot(const OrdSnapshot& a, const OrdSnapshot& b) {
    auto same_lot = [](const OwnedOrdinal& x, const OwnedOrdinal& y) {
        return x.origin == y.origin && x.txid == y.txid && x.vout == y.vout && x.type == y.type && x.name == y.name &&
               x.icon == y.icon && x.address == y.address;
    };
    // std::equal with both end iterators also compares the lengths, so a shorter list of lots is
    // not equal to its longer continuation.
    return a.gone_listed == b.gone_listed && a.token_ids == b.token_ids && a.txids == b.txids && a.gone == b.gone &&
           std::equal(a.lots.begin(), a.lots.end(), b.lots.begin(), b.lots.end(), same_lot);
}

std::string ord_snapshot_path(const std::string& key) { return data_root() + "/ord_snap/" + key + ".json"; }

bool load_ord_snapshot(const std::string& key, OrdSnapshot& out) {
    out = init_ord_snapshot();
    if (key.empty()) return false;
    const std::string path = ord_snapshot_path(key);
    // The stamp must be taken before the read. If the file is replaced in between, the new content
    // is kept under the old stamp, and the next load sees a different stamp and parses again.
    const std::optional<FileStamp> stamp = settled_stamp(path);
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(kept_mutex);
        if (stamp && kept && kept->path == path && kept->stamp == *stamp) {
            out = kept->snapshot;
            known = true;
        }
    }
    if (!known) {
        std::string text;
        if (!read_file_text(path, text)) return false;
        try {
            read_snapshot(json::parse(text), out);
        } catch (const std::exception&) {
            out = init_ord_snapshot();
            keep_damaged_file(path);
            return false;
        }
        std::lock_guard<std::mutex> lock(kept_mutex);
        if (stamp) kept = KeptSnapshot{path, *stamp, out};
        else kept.reset();
    }
    // Token ids alone give false, although `out` then holds them.
    return !out.lots.empty() || !out.txids.empty() || !out.gone.empty();
}

void save_ord_snapshot(const std::string& key, const OrdSnapshot& snapshot) {
    if (key.empty()) return;
    make_folders(data_root() + "/ord_snap");
    json lots = json::array();
    for (const OwnedOrdinal& lot : snapshot.lots) {
        json o = {{"origin", lot.origin}, {"txid", lot.txid}, {"vout", lot.vout}};
        if (!lot.type.empty()) o["type"] = lot.type;
        if (!lot.name.empty()) o["name"] = lot.name;
        if (!lot.icon.empty()) o["icon"] = lot.icon;
        if (!lot.address.empty()) o["address"] = lot.address;
        lots.push_back(std::move(o));
    }
    // "gone" is written even when empty, so loading a saved file sets gone_listed.
    const json file = {{"gone", snapshot.gone}, {"lots", lots}, {"token_ids", snapshot.token_ids}, {"txids", snapshot.txids}};
    std::string text;
    try {
        // Invalid UTF-8 in a name is replaced instead of making dump throw, so one bad name does
        // not cost the whole snapshot.
        text = file.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const std::exception&) {
        return;
    }
    atomic_write_file(ord_snapshot_path(key), text);
    std::lock_guard<std::mutex> lock(kept_mutex);
    kept.reset();
}
