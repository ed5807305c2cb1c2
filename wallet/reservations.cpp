/*
 * Reads the companion's JSON reservation files for the bound wallet and answers which coins they
 * keep from being spent. A path function picks the file from the bound wallet id,
 * read_companion_list hands its rows to a loader's callback, and the loaded records feed the
 * single-coin tests and the sets gathered for companion_reserves. Failure leans towards reserved:
 * a test whose load fails answers true, and a rewrite whose load fails is not made. The path is
 * worked out anew at each load and save, so the same wallet must stay bound between the two.
 */
#include "wallet/reservations.h"

#include "core/checked_number.h"
#include "core/data_root.h"
#include "core/json_members.h"
#include "core/text_helpers.h"
#include "wallet/chain_lookups.h"
#include "wallet/file_ops.h"
#include "wallet/outpoints.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_test_hooks.h"

#include <ctime>
#include <thread>

namespace {

using nlohmann::json;

bool key_char(char c, bool underscore_too) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           (underscore_too && c == '_');
}

std::string companion_path(const char* folder, const char* prefix, const std::string& key) {
    const std::string dir = data_root() + folder;
    make_folders(dir);
    return dir + prefix + key + ".json";
}

bool save_rows(const std::string& path, const char* member, const json& rows) {
    return atomic_write_file(path, json{{member, rows}}.dump(2));
}

// A member naming a coin: absent or null reads as empty; any other non-text value throws, which
// makes the whole file unreadable, since the coin it may reserve cannot be known.
std::string coin_member(const json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || it->is_null()) return std::string();
    return it->get<std::string>();
}

// The keep rule of a button row: non-empty text, or a value of another type (kept rather than
// letting the row's inputs through).
bool present_member(const json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && !it->is_null() && (!it->is_string() || !it->get_ref<const std::string&>().empty());
}

bool flag_member(const json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_boolean() && it->get<bool>();
}

// Takes the lock again before returning, so the caller still owns it, but wallet state such as the
// bound id may have changed meanwhile. A lock that is not held is left alone, since unlocking it
// would throw.
void pause_before_reread(WalletLock* lock) {
    if (lock && lock->owns_lock()) {
        lock->unlock();
        std::this_thread::sleep_for(companion_reread_pause);
        lock->lock();
        return;
    }
    std::this_thread::sleep_for(companion_reread_pause);
}

}  // namespace

std::string unreadable_file_text(const std::string& path) {
    return "Vorn's file " + path + " could not be read, so no coin was spent (it may say which coins are reserved). "
           "Try again in a moment.";
}

bool read_companion_list(const std::string& path, const char* list_member,
                         const std::function<void(const json& list)>& read_rows, std::string& error,
                         WalletLock* lock) {
    // A setting of zero or less still reads the file once. The default of 5 gives up to five reads
    // with four pauses between them.
    for (int attempt = 0; attempt < std::max(companion_read_attempts, 1); ++attempt) {
        if (attempt > 0) pause_before_reread(lock);
        if (!path_exists(path)) {
            read_rows(json::array());
            return true;
        }
        std::string text;
        if (!read_file_text(path, text)) continue;
        // With exceptions turned off, bad JSON gives a discarded value, which is not an object, so
        // the next line treats it like any other wrong shape.
        const json doc = json::parse(text, nullptr, false);
        if (!doc.is_object()) continue;
        auto list = doc.find(list_member);
        try {
            // An absent member is an empty list, but one present with another type, null included,
            // leads to another read. A callback may have thrown halfway through an earlier
            // attempt, so it must start from cleared rows.
            if (list == doc.end()) read_rows(json::array());
            else if (list->is_array()) read_rows(*list);
            else continue;
            return true;
        } catch (const json::exception&) {
            // a half-written or foreign row: read the file again
        }
    }
    error = unreadable_file_text(path);
    return false;
}

// "AB12:0" becomes "ab12_0". A second pass changes nothing more, so a key already normalised can
// be passed in again, as drop_stale_listing_reserve does.
std::string normalize_outpoint(const std::string& text) {
    std::string out = lower_copy(text);
    for (char& c : out)
        if (c == ':') c = '_';
    return out;
}

std::string reserve_coin_key(const std::string& txid, int32_t vout) {
    return normalize_outpoint(txid + "_" + std::to_string(vout));
}

std::string reserve_file_key() {
    std::string key = tw_vorn.bound_wallet_id.empty() ? "none" : tw_vorn.bound_wallet_id;
    // An id of "my id:1" gives "my_id_1" here and "myid1" in button_file_key. Each kind of file
    // must keep its own rule, or existing files are no longer found.
    for (char& c : key)
        if (!key_char(c, false)) c = '_';
    if (key.empty()) key = "wallet";
    if (key.size() > 64) key.resize(64);
    return key;
}

std::string button_file_key() {
    std::string key;
    for (char c : tw_vorn.bound_wallet_id.empty() ? std::string("none") : tw_vorn.bound_wallet_id)
        if (key_char(c, true)) key.push_back(c);
    // Dropping bytes can leave nothing: an id of ":::" ends as "none", where reserve_file_key
    // gives "___".
    if (key.empty()) key = "none";
    if (key.size() > 64) key.resize(64);
    return key;
}

std::string listing_reserves_path() { return companion_path("/bazarine", "/reserves_", reserve_file_key()); }
std::string display_reserves_path() { return companion_path("/showloft", "/reserves_", reserve_file_key()); }
std::string trade_holds_path() { return companion_path("/dealyard", "/reserves_", reserve_file_key()); }
std::string button_uses_path() { return companion_path("/paypeg", "/novorn_", button_file_key()); }

bool load_listing_reserves(std::vector<ListingReserve>& rows, std::string* error, WalletLock* lock) {
    std::string sentence;
    bool ok = read_companion_list(listing_reserves_path(), "reserves", [&](const json& list) {
        // This may run again after a row threw, so the rows of the failed attempt go first;
        // otherwise they would be listed twice.
        rows.clear();
        for (const auto& item : list) {
            if (!item.is_object()) continue;
            ListingReserve row;
            row.utxo = normalize_outpoint(coin_member(item, "utxo"));
            row.origin = string_member(item, "origin");
            row.listing = lower_copy(string_member(item, "listing"));
            row.exp = json_member_number<int64_t>(item, "exp", 0);
            if (!row.utxo.empty()) rows.push_back(std::move(row));
        }
    }, sentence, lock);
    // A failed attempt may have left the rows that stood before the bad one; clearing them keeps a
    // partial list from the caller.
    if (!ok) rows.clear();
    if (!ok && error) *error = sentence;
    return ok;
}

bool load_display_reserves(std::vector<DisplayReserve>& rows, std::string* error, WalletLock* lock) {
    std::string sentence;
    bool ok = read_companion_list(display_reserves_path(), "reserves", [&](const json& list) {
        rows.clear();
        for (const auto& item : list) {
            if (!item.is_object()) continue;
            DisplayReserve row;
            row.pic_utxo = normalize_outpoint(coin_member(item, "pic_utxo"));
            row.cert_utxo = normalize_outpoint(coin_member(item, "cert_utxo"));
            row.pic = string_member(item, "pic");
            row.cert = string_member(item, "cert");
            // The default of -1 keeps a price that could not be read apart from a price of 0.
            row.price_sats = json_member_number<int64_t>(item, "price_sats", -1);
            // an unreadable end reads as none: the picture stays reserved
            row.exp = json_member_number<int64_t>(item, "exp", 0);
            row.spot = json_member_number<int32_t>(item, "spot", 0);
            if (!row.pic_utxo.empty()) rows.push_back(std::move(row));
        }
    }, sentence, lock);
    if (!ok) rows.clear();
    if (!ok && error) *error = sentence;
    return ok;
}

bool load_trade_holds(std::vector<TradeHold>& rows, std::string* error, WalletLock* lock) {
    std::string sentence;
    bool ok = read_companion_list(trade_holds_path(), "holds", [&](const json& list) {
        rows.clear();
        for (const auto& item : list) {
            if (!item.is_object()) continue;
            TradeHold row;
            row.utxo = coin_member(item, "utxo");
            row.listing = string_member(item, "listing");
            row.trade = string_member(item, "trade");
            row.sats = json_member_number<int64_t>(item, "sats", 0);
            row.cover = json_member_number<int64_t>(item, "cover", 0);
            if (!row.utxo.empty()) rows.push_back(std::move(row));
        }
    }, sentence, lock);
    if (!ok) rows.clear();
    if (!ok && error) *error = sentence;
    return ok;
}

bool load_button_uses(std::vector<ButtonUse>& rows, std::string* error, WalletLock* lock) {
    std::string sentence;
    bool ok = read_companion_list(button_uses_path(), "uses", [&](const json& list) {
        rows.clear();
        for (const auto& item : list) {
            if (!item.is_object()) continue;
            ButtonUse row;
            row.id = string_member(item, "id");
            row.payee = string_member(item, "payee");
            row.sats = json_member_number<int64_t>(item, "sats", 0);
            row.message = string_member(item, "message");
            row.raw = string_member(item, "raw");
            row.txid = string_member(item, "txid");
            row.copied = flag_member(item, "copied");
            // The exception thrown below is of the kind read_companion_list catches, so it leads
            // to another read instead of reaching the caller.
            auto inputs = item.find("inputs");
            // inputs of another shape cannot be known: unreadable, like a coin member
            if (inputs != item.end() && !inputs->is_null() && !inputs->is_array())
                throw json::type_error::create(302, "button inputs are not a list", nullptr);
            if (inputs != item.end() && inputs->is_array())
                for (const auto& input : *inputs)
                    if (input.is_string()) row.inputs.push_back(normalize_outpoint(input.get<std::string>()));
            // The test looks at the JSON, not at row.id and row.raw, which stay empty for a value
            // of another type: an id of 7 still keeps the row and its inputs.
            if (present_member(item, "id") && present_member(item, "raw")) rows.push_back(std::move(row));
        }
    }, sentence, lock);
    if (!ok) rows.clear();
    if (!ok && error) *error = sentence;
    return ok;
}

// Replaces the whole list, so the rows must include those that are to stay, not just the changed
// ones. The same goes for save_trade_holds.
bool save_listing_reserves(const std::vector<ListingReserve>& rows) {
    json list = json::array();
    for (const auto& r : rows)
        list.push_back({{"exp", r.exp}, {"listing", r.listing}, {"origin", r.origin}, {"utxo", r.utxo}});
    return save_rows(listing_reserves_path(), "reserves", list);
}

bool save_trade_holds(const std::vector<TradeHold>& rows) {
    json list = json::array();
    for (const auto& r : rows)
        list.push_back({{"cover", r.cover}, {"listing", r.listing}, {"sats", r.sats}, {"trade", r.trade}, {"utxo", r.utxo}});
    return save_rows(trade_holds_path(), "holds", list);
}

// Stops at the first file that fails and leaves in `out` what was gathered until then, so after
// false the sets are incomplete and must not be used to pick coins.
bool load_companion_reservations(CompanionReservations& out, bool with_trade_holds, std::string& error,
                                 WalletLock* lock) {
    out = CompanionReservations{};
    std::vector<ListingReserve> listed;
    if (!load_listing_reserves(listed, &error, lock)) return false;
    for (auto& r : listed) out.listed.insert(std::move(r.utxo));

    std::vector<DisplayReserve> displays;
    if (!load_display_reserves(displays, &error, lock)) return false;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (auto& r : displays) {
        // With now at 1000, an exp of 999 drops the row, while 1000 and 0 keep it. is_on_display
        // applies the same limits, so the two must change together.
        if (r.exp > 0 && r.exp < now) continue;
        out.displayed.insert(r.pic_utxo);
        if (!r.cert_utxo.empty()) out.displayed.insert(r.cert_utxo);
    }

    std::vector<ButtonUse> uses;
    if (lock) {
        if (!load_button_uses(uses, &error, lock)) return false;
    } else {
        // Covers the button file alone and ends with this block; the trade holds below are read
        // without it.
        WalletLock own(wallet_mutex);
        if (!load_button_uses(uses, &error, &own)) return false;
    }
    for (auto& u : uses)
        for (auto& input : u.inputs) out.button.insert(std::move(input));

    // When the holds are not loaded, out.held stays empty, and companion_reserves then reports no
    // trade hold even with allow_trade_held false.
    if (with_trade_holds) {
        std::vector<TradeHold> holds;
        if (!load_trade_holds(holds, &error, lock)) return false;
        for (auto& h : holds) out.held.insert(std::move(h.utxo));
    }
    return true;
}

// Works on the loaded sets and reads no file. allow_trade_held lifts the held test alone: a coin
// both held and listed is still reserved.
bool companion_reserves(const CompanionReservations& files, const std::string& txid, int32_t vout,
                        bool allow_trade_held) {
    const std::string key = reserve_coin_key(txid, vout);
    return files.listed.count(key) || files.displayed.count(key) || files.button.count(key) ||
           (!allow_trade_held && files.held.count(key));
}

bool is_listing_reserved(const std::string& txid, int32_t vout) {
    std::vector<ListingReserve> rows;
    if (!load_listing_reserves(rows)) return true;
    const std::string key = reserve_coin_key(txid, vout);
    for (const auto& r : rows)
        if (r.utxo == key) return true;
    return false;
}

bool is_on_display(const std::string& txid, int32_t vout) {
    std::vector<DisplayReserve> rows;
    if (!load_display_reserves(rows)) return true;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::string key = reserve_coin_key(txid, vout);
    // An empty cert_utxo cannot match, since the key holds at least "_" and a number.
    for (const auto& r : rows)
        if ((r.exp <= 0 || r.exp >= now) && (r.pic_utxo == key || r.cert_utxo == key)) return true;
    return false;
}

bool is_trade_held(const std::string& txid, int32_t vout) {
    std::vector<TradeHold> rows;
    if (!load_trade_holds(rows)) return true;
    const std::string key = reserve_coin_key(txid, vout);
    for (const auto& r : rows)
        if (r.utxo == key) return true;
    return false;
}

bool is_button_input(const std::string& txid, int32_t vout) {
    WalletLock lock(wallet_mutex);
    std::vector<ButtonUse> rows;
    if (!load_button_uses(rows, nullptr, &lock)) return true;
    const std::string key = reserve_coin_key(txid, vout);
    for (const auto& r : rows)
        for (const auto& input : r.inputs)
            if (input == key) return true;
    return false;
}

std::string remove_listing_reserve(const std::string& text) {
    WalletLock lock(wallet_mutex);
    std::vector<ListingReserve> rows;
    // Noted before the load, because a pause in it may let another wallet be bound.
    // save_listing_reserves works out its path anew, so without the comparison below one wallet's
    // rows would be written over another wallet's file.
    const std::string path = listing_reserves_path();
    if (!load_listing_reserves(rows, nullptr, &lock)) return {};
    if (listing_reserves_path() != path) return {};  // the bound wallet changed during a re-read
    // One text serves both tests: "AB:1" is tried as the coin "ab_1" and as the listing "ab:1", so
    // the caller need not say which it passes.
    const std::string key = normalize_outpoint(text), listing = lower_copy(text);
    const size_t before = rows.size();
    std::erase_if(rows, [&](const ListingReserve& r) { return r.utxo == key || r.listing == listing; });
    if (rows.size() != before) save_listing_reserves(rows);
    return {};
}

bool drop_stale_listing_reserve(const std::string& txid, int32_t vout) {
    std::vector<ListingReserve> rows;
    std::string listing;
    const std::string key = reserve_coin_key(txid, vout);
    {
        // The block ends this lock before tx_presence asks the explorer. remove_listing_reserve
        // then reads the file again, so this older copy of the rows is never written back.
        WalletLock lock(wallet_mutex);
        if (!load_listing_reserves(rows, nullptr, &lock)) return false;
    }
    bool found = false;
    for (const auto& r : rows)
        if (r.utxo == key) {
            listing = r.listing;
            found = true;
            break;
        }
    // A listing that is not a 64-digit txid cannot be looked up, so its reservation stays.
    if (!found || !is_hex64(listing)) return false;
    // Only the answer 1, not found, lets the reservation go; it stays on any other answer.
    if (tx_presence(listing) != 1) return false;
    remove_listing_reserve(key);
    return true;
}

void move_trade_holds(const std::vector<std::string>& inputs, const std::string& new_outpoint, int64_t new_sats) {
    if (new_outpoint.empty() || inputs.empty() || new_sats <= 0) return;
    std::vector<TradeHold> holds;
    if (!load_trade_holds(holds) || holds.empty()) return;
    std::unordered_set<std::string> spent;
    for (const auto& input : inputs) spent.insert(normalize_outpoint(input));
    bool moved = false;
    // Holds on several spent inputs all end on the same new outpoint, each with the full new_sats
    // and its own cover unchanged. With inputs "A:0" and "B:1", new outpoint "C:2" and 900 sats, a
    // hold on "a_0" with 500 sats becomes one on "c_2" with 900.
    for (auto& h : holds)
        if (spent.count(h.utxo)) {
            h.utxo = normalize_outpoint(new_outpoint);
            h.sats = new_sats;
            moved = true;
        }
    if (moved) save_trade_holds(holds);
}
