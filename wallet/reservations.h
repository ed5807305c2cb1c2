// The companion's reservation files under the data root: marketplace listings ("/bazarine"),
// pictures on display ("/showloft"), trade holds ("/dealyard") and prepared payment-button
// transactions ("/paypeg"). They are read so that no reserved coin is ever spent; the listing and
// trade files are rewritten in two narrow cases (a stale listing, holds following the change).
// A missing file means nothing of that kind is reserved. A row whose coin member can be read
// reserves that coin whatever its other members hold (a member of another type, null or out of
// range reads as absent). A file that exists but cannot be read, is not JSON or not the file's
// shape, or holds a row whose coin member cannot be read (the companion may be writing it) is read
// again a few times over about a second; when it still fails the loaders answer false with a
// sentence naming the file, and the single-coin tests answer true, so an unreadable file never
// lets a reserved coin through.
// Nothing is cached: every load reads its file afresh. No lock of its own: is_button_input and
// remove_listing_reserve take wallet_mutex (recursive); everything else runs under whatever lock
// its caller holds. The re-reads sleep on the calling thread; a loader given the caller's
// WalletLock releases it for each pause, so an unreadable file never stalls other wallet work.
#pragma once

#include "wallet/wallet_lock.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

struct ListingReserve {
    std::string utxo;     // normalised on reading
    std::string origin;
    std::string listing;  // listing txid, lower-cased on reading
    int64_t exp = 0;      // kept, never tested
};

struct DisplayReserve {
    std::string pic_utxo, cert_utxo;  // normalised on reading
    std::string pic, cert;
    int64_t price_sats = -1;
    int64_t exp = 0;  // Unix seconds; 0 or less means no end
    int32_t spot = 0;
};

struct TradeHold {
    std::string utxo;  // exactly as written (not normalised)
    std::string listing, trade;
    int64_t sats = 0;
    int64_t cover = 0;
};

struct ButtonUse {
    std::string id, payee, message, raw, txid;
    int64_t sats = 0;
    bool copied = false;
    std::vector<std::string> inputs;  // normalised
};

// How often an unreadable companion file is read in all (the pause between reads:
// companion_reread_pause, wallet/wallet_test_hooks.h).
inline int companion_read_attempts = 5;

// Reads the JSON object at `path` and hands its `list_member` array (an empty array when the member
// is absent) to `read_rows`, which may throw nlohmann::json exceptions. True for a missing file.
// A file that cannot be opened, is not a JSON object, has a non-array member or makes `read_rows`
// throw is read again (companion_read_attempts in all); false with the sentence in `error` when
// every attempt failed. `lock`, when given and held, is released for each pause between reads.
bool read_companion_list(const std::string& path, const char* list_member,
                         const std::function<void(const nlohmann::json& list)>& read_rows, std::string& error,
                         WalletLock* lock = nullptr);
// The sentence of a companion file that stayed unreadable.
std::string unreadable_file_text(const std::string& path);

// Lower-cased, every ":" turned into "_".
std::string normalize_outpoint(const std::string& text);
// normalize_outpoint of txid, "_", decimal vout: how a coin is looked up in these files.
std::string reserve_coin_key(const std::string& txid, int32_t vout);

// The bound wallet id or "none"; letters, digits and "-" kept, other bytes "_"; "wallet" when
// empty; at most 64 bytes. Caller holds wallet_mutex (reads the bound id).
std::string reserve_file_key();
// The bound wallet id or "none"; letters, digits, "-" and "_" kept, other bytes dropped; "none"
// when empty; at most 64 bytes.
std::string button_file_key();
// The file paths; each creates its folder.
std::string listing_reserves_path();
std::string display_reserves_path();
std::string trade_holds_path();
std::string button_uses_path();

// The rows that pass each record's keep rule. False (rows as far as they are known cleared, the
// sentence in `error` when given) when the file exists but stays unreadable. A button row whose id
// or raw is present but not text is kept, so its inputs stay reserved. `lock` as for
// read_companion_list.
bool load_listing_reserves(std::vector<ListingReserve>& rows, std::string* error = nullptr, WalletLock* lock = nullptr);
bool load_display_reserves(std::vector<DisplayReserve>& rows, std::string* error = nullptr, WalletLock* lock = nullptr);
bool load_trade_holds(std::vector<TradeHold>& rows, std::string* error = nullptr, WalletLock* lock = nullptr);
bool load_button_uses(std::vector<ButtonUse>& rows, std::string* error = nullptr, WalletLock* lock = nullptr);
// Write the rows (exactly the record's members) indented by two spaces over the file; true when the
// file could be opened for writing.
bool save_listing_reserves(const std::vector<ListingReserve>& rows);
bool save_trade_holds(const std::vector<TradeHold>& rows);

// Single-coin tests; each reads its file afresh. True also when the file stays unreadable.
bool is_listing_reserved(const std::string& txid, int32_t vout);
bool is_on_display(const std::string& txid, int32_t vout);
bool is_trade_held(const std::string& txid, int32_t vout);
bool is_button_input(const std::string& txid, int32_t vout);

// Removes every listing row whose utxo is normalize_outpoint(text) or whose listing is the
// lower-cased text, and saves when one went (never over an unreadable file). Always "".
std::string remove_listing_reserve(const std::string& text);
// Drops the coin's listing reservation when its 64-hex listing txid is unknown to the explorer
// (tx_presence answers "not found"); true when one was removed. Call without wallet_mutex held: the
// explorer lookup runs here.
bool drop_stale_listing_reserve(const std::string& txid, int32_t vout);
// Points every hold on one of the spent inputs at the new outpoint and value; saves when one moved.
// Nothing for an empty input list or outpoint, new_sats <= 0, or an unreadable or empty hold file.
void move_trade_holds(const std::vector<std::string>& inputs, const std::string& new_outpoint, int64_t new_sats);

// Every reservation file read once, for filtering many coins in one pass (a coin gathering).
struct CompanionReservations {
    std::unordered_set<std::string> listed;     // listing utxos
    std::unordered_set<std::string> displayed;  // pic and cert utxos of displays not yet ended
    std::unordered_set<std::string> held;       // trade-hold utxos as written
    std::unordered_set<std::string> button;     // payment-button inputs
};
// Loads the four files (the trade holds only when `with_trade_holds`). False with the sentence of
// the first file that stayed unreadable. With the caller's held `lock` the pauses between re-reads
// release it (the caller then checks that its wallet is still the one it started with); without
// one the button file is read under a wallet_mutex of its own that its pauses release.
bool load_companion_reservations(CompanionReservations& out, bool with_trade_holds, std::string& error,
                                 WalletLock* lock = nullptr);
// The coin is listed, on display, a button input, or (unless allow_trade_held) trade-held.
bool companion_reserves(const CompanionReservations& files, const std::string& txid, int32_t vout,
                        bool allow_trade_held);
