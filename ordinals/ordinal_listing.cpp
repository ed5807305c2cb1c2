/*
 * Builds the ordinal and token rows of the bound wallet by merging the last snapshot, the
 * indexer's lists, recent finds, certificates and the wallet's own records. run_listing drives a
 * ListingRun through numbered stages: gather items, turn them into rows, check doubtful ones,
 * complete them from content, drop spent ones, save, and fold the lots of a token. The run gives
 * up wallet_mutex around its batches of requests and takes it back through take(), which also
 * detects a change of wallet. listing_mutex lets one listing run at a time and guards the cached
 * addresses.
 */
#include "ordinals/ordinal_listing.h"

#include "core/text_helpers.h"
#include "ordinals/art_tags.h"
#include "ordinals/bsv20_fields.h"
#include "ordinals/chain_caches.h"
#include "ordinals/content_fetch.h"
#include "ordinals/decimal_amounts.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/foreign_owned.h"
#include "ordinals/identity_certificates.h"
#include "ordinals/indexer_output_fields.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ord_inbox.h"
#include "ordinals/ord_snapshot.h"
#include "ordinals/owned_ordinals.h"
#include "ordinals/recent_ordinals.h"
#include "ordinals/token_balances.h"
#include "ordinals/token_walk.h"
#include "ordinals/txo_artwork.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_state.h"
#include "wallet/hd_keys.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

using nlohmann::json;

namespace {

const char* const kWalletChanged = "error: wallet changed.";
const char* const kIndexDown = "error: 1Sat index unavailable. 1-sat coins are held back from spend.";
// Returned when the address requests or the token walk could not get their threads; the later
// batches go on without their results instead.
const char* const kNoTasks = "error: a listing task could not start.";

using TextSet = std::unordered_set<std::string>;

// Runs `work` on a thread of its own while the caller goes on; the end of the scope waits for it.
// When no thread can be started, the work runs on the caller's thread when it waits.
class StageInBackground {
public:
    // The thread receives a copy of the function, and the member stays behind so that wait() can
    // run it if the start failed. Whatever the work captures by reference must outlive this
    // object. The work must not let an exception out, since one leaving a thread ends the process.
    explicit StageInBackground(std::function<void()> work) : work_(std::move(work)) {
        try {
            thread_ = std::thread(work_);
        } catch (const std::system_error&) {
        }
    }
    ~StageInBackground() { wait(); }
    void wait() {
        if (thread_.joinable()) thread_.join();
        else if (work_) work_();
        // With the function cleared, a second wait, such as the destructor's after an explicit
        // one, does nothing.
        work_ = nullptr;
    }
    StageInBackground(const StageInBackground&) = delete;
    StageInBackground& operator=(const StageInBackground&) = delete;

private:
    std::function<void()> work_;
    std::thread thread_;
};

// The false forbids the network, so this may run under wallet_mutex; an origin missing from the
// cache counts as no token.
bool cached_bsv20(const std::string& origin, std::string& type, Bytes& content, Bsv20Fields& fields) {
    return fetch_inscription_content(origin, type, content, false) && parse_bsv20_fields(content, fields);
}

// A row's body and type from the content cache.
struct CachedContent {
    bool have = false;
    std::string type;
    Bytes body;
};

// A row for an inscription the wallet holds, from a found or a stored record: the fields the two share.
template <class Item> TwVornOrdRow row_from_item(const Item& item, const char* default_type) {
    TwVornOrdRow row = init_ord_row();
    row.origin = item.origin;
    row.txid = item.txid;
    row.vout = item.vout;
    // Found items pass "application/bsv-20" as the default and stored ones "local". Amount,
    // decimals and token id are not copied here, so callers that have them must set them.
    row.content_type = item.type.empty() ? default_type : item.type;
    row.address = item.address;
    row.name = item.name;
    row.icon = item.icon;
    row.kind = read_art_kind(item.origin);
    return row;
}

// Two origins have one key exactly when same_origin holds for them: an outpoint by its txid in
// lower case or reversed, whichever sorts first, and its vout; any other text by itself.
// Made in the one text parse_outpoint gives, as the listing makes several keys per row.
std::string origin_index_key(const std::string& origin) {
    std::string txid;
    int32_t vout = 0;
    // An outpoint key starts with a hex digit, so the "=" keeps free text from colliding with one.
    if (!parse_outpoint(origin, txid, vout)) return "=" + origin;
    for (char& c : txid)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // the byte-reversed txid, read in place: its k-th character is that of pair 31 - k/2
    auto reversed_at = [&](size_t k) { return txid[62 - (k & ~size_t{1}) + (k & 1)]; };
    // Position 0 reads character 62, position 1 reads 63 and position 2 reads 60: the byte pairs
    // run backwards while the two digits of a pair keep their order.
    size_t k = 0;
    while (k < 64 && reversed_at(k) == txid[k]) ++k;
    // A txid that starts with ff and ends with 0a gives a key that starts with 0a and ends with
    // ff, the same key its reversed spelling gives. If k reached 64 both spellings are equal and
    // nothing is swapped. Sixteen swaps exchange all 32 pairs.
    if (k < 64 && reversed_at(k) < txid[k])
        for (size_t pair = 0; pair < 16; ++pair) {
            std::swap(txid[2 * pair], txid[62 - 2 * pair]);
            std::swap(txid[2 * pair + 1], txid[63 - 2 * pair]);
        }
    txid += ':';
    txid += std::to_string(vout);
    return txid;
}

// One listing run: its working sets and the wallet lock it takes and releases.
struct ListingRun {
    // The caller's own vector, worked on in place, so it holds intermediate rows until the run
    // ends.
    std::vector<TwVornOrdRow>& rows;
    // Starts unlocked; run_listing locks it first, and the stages then use release() and take().
    WalletLock lock{wallet_mutex, std::defer_lock};
    // The wallet_cache_key value read at the start, against which take() compares after each gap
    // without the lock.
    std::string key;
    std::vector<std::string> watch;
    // The ordinals receive addresses alone. It is empty for a wallet without an HD phrase, which
    // changes what counts as an answer from the indexer.
    TextSet ord_chain;
    std::vector<AddressScanSlot> slots;
    std::vector<LocalOrd> recent;  // the explorer's recent token lots (stage 8)
    std::vector<LocalOrd> found;
    std::vector<TwVornOrdRow> certificates;
    // `previous` is what the file held at the start and `snapshot` what this run would write; the
    // file is rewritten when they differ.
    OrdSnapshot previous, snapshot;
    TokenCandidates candidates;
    TokenOrigins origins;
    // These sets use different spellings, and a lookup must use that of its set: indexed_keys
    // holds outpoint_key texts; unspent_token_outpoints, gone and unconfirmed hold lower-cased
    // texts; spent and unknown hold origins exactly as the rows spell them.
    TextSet hidden_candidates, indexed_keys, unspent_token_outpoints, gone, unconfirmed, spent, unknown;
    // True once a token list came back as an array, even an empty one. It then spares the run both
    // the token walk and the spent walk.
    bool token_list_answered = false;
    // First set by note_indexer_answers under its stricter chain rule, which decides on the token
    // walk; later any output list that was read sets it too, before the doubtful rows are checked.
    bool indexer_answered = false;
    // Marks changes to owned_ordinals made in memory; one save_wallet after art_icons, the last
    // stage that sets it, writes them together.
    bool books_changed = false;
    std::vector<std::pair<std::string, std::string>> names_to_cache;
    // Stages 12 to 14 only append rows: the first row of each outpoint by its same_origin key.
    std::unordered_map<std::string, size_t> row_index;

    explicit ListingRun(std::vector<TwVornOrdRow>& out) : rows(out) {}

    void release() {
        if (lock.owns_lock()) lock.unlock();
    }
    // Takes wallet_mutex again; false when another wallet was bound meanwhile.
    bool take() {
        // The mutex is held on return whatever the answer. Pointers into owned_ordinals obtained
        // before a release must be looked up again, as another thread may have changed the list
        // meanwhile.
        if (!lock.owns_lock()) lock.lock();
        return wallet_cache_key() == key;
    }

    // emplace keeps the first row of a key. The stored positions hold only while rows are
    // appended: once check_doubtful_rows or clean_by_owned_state rebuilds the vector the index is
    // stale, and the stages after that do not use it.
    void index_rows() {
        row_index.clear();
        for (size_t i = 0; i < rows.size(); ++i) row_index.emplace(origin_index_key(rows[i].origin), i);
    }
    TwVornOrdRow* row_for(const std::string& origin) { return row_at(origin_index_key(origin)); }
    // The returned pointer is good until the next append, which may move the vector's storage.
    TwVornOrdRow* row_at(const std::string& index_key) {
        auto it = row_index.find(index_key);
        return it == row_index.end() ? nullptr : &rows[it->second];
    }
    void append_row(TwVornOrdRow row) { append_row_at(origin_index_key(row.origin), std::move(row)); }
    void append_row_at(std::string index_key, TwVornOrdRow row) {
        // The size is read before the push, so it is the position the new row is about to take.
        row_index.emplace(std::move(index_key), rows.size());
        rows.push_back(std::move(row));
    }

    void build_watch_addresses();
    // The requests that need only the watch addresses, six at a time as in the later stages, so a
    // steady listing opens no connection; each of the indexer's lists is parsed and its records
    // read into `read_lists` by the thread that fetched it, while the other requests run.
    bool fetch_by_address(std::vector<IndexerOutputList>& read_lists);
    void note_indexer_answers();
    void gather_token_candidates();
    void read_token_lists();
    // The found items from `from` on, in their order; a run takes them in two goes.
    void found_into_rows(size_t from);
    // Takes the records' rows.
    void indexer_outputs_into_rows(const AddressScanSlot& slot, std::vector<IndexerOutputFields>& records);
    void owned_into_rows();
    bool check_doubtful_rows();
    void clean_by_owned_state();
    // Each row with its cached content (contents[i] for rows[i]); the names to cache go to
    // names_to_cache, written after the pass.
    void complete_from_content(const std::vector<CachedContent>& contents);
    void apply_token_infos(const TokenInfoMap& infos);
    void order_rows();
    void hide_and_dedupe();
    bool spent_walk();
    bool token_spent_check();
    void art_icons();
    void build_snapshot();
    void fold_tokens();
};

// The ordinals addresses of the last listing's wallet, known by a digest of its phrase and its
// receive counter, so a steady listing derives no key. Guarded by listing_mutex.
struct DerivedWatch {
    Bytes phrase_digest;
    uint64_t receive_count = 0;
    std::vector<std::string> receive, change;
};
DerivedWatch derived_watch;

const DerivedWatch& ordinals_addresses() {
    const Bytes digest = sha256(reinterpret_cast<const uint8_t*>(tw_vorn.mnemonic.data()), tw_vorn.mnemonic.size());
    // A changed phrase or receive counter misses the cache. The stored digest starts empty and a
    // SHA-256 digest is 32 bytes long, so the first call derives.
    if (derived_watch.phrase_digest == digest && derived_watch.receive_count == tw_vorn.recv[5]) return derived_watch;
    DerivedWatch fresh;
    fresh.phrase_digest = digest;
    fresh.receive_count = tw_vorn.recv[5];
    std::string priv, pub, address;
    // A counter from a shared file bounds the derivations, not the other way round.
    for (uint64_t i = 0; i <= tw_vorn.recv[5] && i < 100000; ++i) {
        if (derive_account_key(5, static_cast<uint32_t>(i), priv, pub, address)) fresh.receive.push_back(address);
        wipe_string(priv);
    }
    // The receive counter plays no part here: the first five change addresses are watched in any
    // case.
    for (uint32_t j = 0; j < 5; ++j) {
        if (derive_ord_change_key(j, priv, pub, address)) fresh.change.push_back(address);
        wipe_string(priv);
    }
    // Replaced whole at the end, so an exception during the derivations leaves the earlier
    // addresses intact.
    derived_watch = std::move(fresh);
    return derived_watch;
}

void ListingRun::build_watch_addresses() {
    TextSet seen;
    add_unique_text(seen, watch, tw_vorn.identity);
    add_unique_text(seen, watch, tw_vorn.address);
    // Without an HD phrase the identity and current address are all that is watched, and ord_chain
    // stays empty.
    if (!tw_vorn.hd || tw_vorn.mnemonic.empty()) return;
    const DerivedWatch& derived = ordinals_addresses();
    for (const std::string& address : derived.receive) {
        add_unique_text(seen, watch, address);
        ord_chain.insert(address);
    }
    // Change addresses are watched but kept out of ord_chain, so an answer for one of them does
    // not pass for an answer about the receive chain.
    for (const std::string& address : derived.change) add_unique_text(seen, watch, address);
}

bool ListingRun::fetch_by_address(std::vector<IndexerOutputList>& read_lists) {
    std::mutex recent_mutex;
    // the indexer's lists first, then the token lists, the recent finds and, last, the certificates:
    // that task waits for wallet_mutex, which this run's thread holds meanwhile
    const uint64_t lists = slots.size(), tokens = 2 * lists, certificate_task = tokens + watch.size();
    // With 3 addresses, tasks 0 to 2 fetch output lists, 3 to 5 token lists, 6 to 8 recent finds
    // and 9 the certificates, 10 in all. The ranges rely on one slot per watch address.
    return run_listing_tasks(certificate_task + 1, 6, [&](uint64_t i) {
        if (i < lists) {
            AddressScanSlot& slot = slots[i];
            fetch_address_txo_list(AddressTxosTask{i, ord_chain.count(slot.address) > 0, 8, &slots});
            if (!slot.txos_ok) return;
            // Element i belongs to this task alone and needs no lock, unlike `recent`, which
            // several tasks append to under recent_mutex.
            read_lists[i] = read_indexer_output_list(slot.txos_body, 6);
            // Swapping with an empty string gives the body's memory back at once; from here on the
            // parsed records are used.
            std::string().swap(slot.txos_body);
        } else if (i < tokens) {
            const uint64_t slot = i - lists;
            fetch_address_tokens(AddressTxosTask{slot, ord_chain.count(slots[slot].address) > 0, 8, &slots});
        } else if (i == certificate_task) {
            scan_identity_certificates(watch, certificates);
        } else {
            scan_recent_address(watch, i - tokens, recent, recent_mutex);
        }
    });
}

// Either list of an address counts as an answer. When the wallet has ordinals receive addresses,
// one of those must have answered: a reply for the identity address alone says nothing about the
// chain.
void ListingRun::note_indexer_answers() {
    bool answered_any = false, answered_chain = false;
    for (const AddressScanSlot& slot : slots) {
        if (!slot.txos_ok && !slot.tokens_ok) continue;
        answered_any = true;
        if (ord_chain.count(slot.address)) answered_chain = true;
    }
    indexer_answered = ord_chain.empty() ? answered_any : answered_chain;
}

// Needs wallet_mutex for owned_ordinals, and the snapshot's lots already in `found`. The ids of
// the previous snapshot are added last, so tokens known from an earlier run stay candidates even
// when no held item names them.
void ListingRun::gather_token_candidates() {
    // the owned items, the found ones and the ids are mostly the same outpoints: each body is read once
    CachedBodyMemo bodies;
    for (const OwnedOrdinal& item : tw_vorn.owned_ordinals) add_token_candidate(candidates, item.origin, &bodies);
    for (const LocalOrd& item : found) add_token_candidate(candidates, item.origin, &bodies);
    for (const std::string& id : previous.token_ids) add_token_candidate(candidates, id, &bodies);
    // owned_ordinals does not change in this stage: one index answers every hidden question
    const HiddenOwnedIndex hidden(&bodies);
    for (const LocalOrd& item : found) map_token_origins(origins, item.origin, &hidden, &bodies);
    for (const std::string& c : candidates.list)
        if (hidden.is_hidden(c)) hidden_candidates.insert(c);
}

void ListingRun::read_token_lists() {
    for (const AddressScanSlot& slot : slots) {
        if (!slot.tokens_ok || !slot.tokens.is_array()) continue;
        token_list_answered = true;
        for (const json& item : slot.tokens) {
            try {
                if (!item.is_object()) continue;
                auto spend = item.find("spend");
                // A missing, null or empty "spend" means unspent; any other value skips the item
                // before its balance is recorded.
                if (spend != item.end() && !spend->is_null() && !(spend->is_string() && spend->get_ref<const std::string&>().empty()))
                    continue;
                record_item_balance(item);
                std::string outpoint = json_text(item, "outpoint");
                if (outpoint.empty()) outpoint = json_text(item, "origin");
                // The outpoint comes from "outpoint", then "origin", then txid and vout, with 0
                // for a missing vout. An item with no txid either ends up as "_0", which the
                // length test below drops, since a full outpoint has at least 64 + 1 + 1 = 66
                // characters.
                if (outpoint.empty()) {
                    auto v = item.find("vout");
                    outpoint = json_text(item, "txid") + "_" +
                               std::to_string(v != item.end() && v->is_number_integer() ? v->get<int64_t>() : 0);
                }
                if (outpoint.size() > 65) unspent_token_outpoints.insert(lower_copy(outpoint));
            } catch (const std::exception&) {
            }
        }
    }
}

void ListingRun::found_into_rows(size_t from) {
    for (size_t i = from; i < found.size(); ++i) {
        const LocalOrd& item = found[i];
        if (OwnedOrdinal* owned = find_owned_ordinal(item.origin)) {
            // A hidden item gets neither a row nor new details, so a hide survives the item being
            // found again.
            if (owned->hidden) continue;
            // The stored item follows two rules: type, name and icon are filled when empty and
            // otherwise left alone, while amount, decimals and token id follow the latest
            // non-empty value. An empty value erases nothing under either rule.
            auto fill = [&](std::string& field, const std::string& value) {
                if (field.empty() && !value.empty()) {
                    field = value;
                    books_changed = true;
                }
            };
            auto take_new = [&](std::string& field, const std::string& value) {
                if (!value.empty() && field != value) {
                    field = value;
                    books_changed = true;
                }
            };
            fill(owned->type, item.type);
            fill(owned->name, item.name);
            fill(owned->icon, item.icon);
            take_new(owned->amt, item.amt);
            take_new(owned->dec, item.dec);
            take_new(owned->token_id, item.token_id);
        } else if (add_owned_ordinal(item)) {
            books_changed = true;
        }
        std::string index_key = origin_index_key(item.origin);
        if (TwVornOrdRow* row = row_at(index_key)) {
            // The first non-empty value wins in the row. Lots from the snapshot file carry no
            // amount, so a row made from one takes its amount from a token list or recent find of
            // the second go.
            if (row->amt.empty()) row->amt = item.amt;
            if (row->dec.empty()) row->dec = item.dec;
            if (row->token_id.empty()) row->token_id = item.token_id;
            continue;
        }
        TwVornOrdRow row = row_from_item(item, "application/bsv-20");
        row.amt = item.amt;
        row.dec = item.dec;
        row.token_id = item.token_id;
        append_row_at(std::move(index_key), std::move(row));
    }
}

void ListingRun::indexer_outputs_into_rows(const AddressScanSlot& slot, std::vector<IndexerOutputFields>& records) {
    TextSet address_keys;
    for (IndexerOutputFields& record : records) {
        try {
            const std::string& origin = record.origin;
            const std::string& txid = record.txid;
            const int32_t vout = record.vout;
            if (record.kind == IndexerOutputFields::unreadable) continue;
            if (record.kind == IndexerOutputFields::plain) {
                auto& owned = tw_vorn.owned_ordinals;
                for (auto it = owned.begin(); it != owned.end(); ++it) {
                    if (!same_origin(it->origin, origin) && !(is_hex64(txid) && it->txid == txid && it->vout == vout)) continue;
                    // The indexer calls this output plain, yet the stored item is removed only
                    // when the wallet did not create it and it holds no type, name, icon, amount
                    // or token id. An item with any such detail stays.
                    if (!it->created && it->type.empty() && it->name.empty() && it->icon.empty() && it->amt.empty() &&
                        it->token_id.empty()) {
                        owned.erase(it);
                        books_changed = true;
                    }
                    // Leaving the loop is required after erase, which invalidates the iterator;
                    // one record settles at most one item.
                    break;
                }
                continue;
            }
            // the outpoint and address go into the row only when it is a new one: most records
            // complete a row the found items made
            TwVornOrdRow row = std::move(record.row);
            const std::string stored_kind = read_art_kind(origin);
            // The record's own kind wins for the row. It is stored only when no kind was stored
            // before, so a stored kind is not overwritten.
            if (row.kind.empty()) row.kind = stored_kind;
            else if (stored_kind.empty()) store_art_kind(origin, row.kind);
            if (is_hex64(txid)) {
                std::string outpoint = outpoint_key(txid, vout);
                address_keys.insert(outpoint);
                indexed_keys.insert(std::move(outpoint));
            }
            if (OwnedOrdinal* owned = find_owned_ordinal(origin)) {
                if (owned->type.empty() && !row.content_type.empty()) {
                    owned->type = row.content_type;
                    books_changed = true;
                }
            } else {
                LocalOrd item;
                item.origin = origin;
                item.txid = txid;
                item.vout = vout;
                item.type = row.content_type;
                item.address = slot.address;
                // Amounts and token names enter the new stored item for token records alone; for
                // another inscription they stay empty.
                if (record.token) {
                    item.amt = record.amt;
                    item.dec = record.dec;
                    item.token_id = record.token_id;
                    item.name = record.token_name;
                    item.icon = record.icon;
                }
                if (add_owned_ordinal(item)) books_changed = true;
            }
            std::string index_key = origin_index_key(origin);
            if (TwVornOrdRow* existing = row_at(index_key)) {
                if (existing->content_type.empty()) existing->content_type = row.content_type;
                // The indexer's output replaces the row's txid and vout even when these are set,
                // because it names where the item sits now. Type, address and kind are only filled
                // when empty.
                if (is_hex64(txid)) {
                    existing->txid = txid;
                    existing->vout = vout;
                }
                if (existing->address.empty()) existing->address = slot.address;
                if (existing->kind.empty()) existing->kind = row.kind;
                // An identity record's name replaces the name already in the row; any other record
                // only fills an empty one.
                if (row.identity) {
                    existing->identity = true;
                    if (!row.name.empty()) existing->name = row.name;
                } else if (existing->name.empty()) {
                    existing->name = row.name;
                }
            } else {
                // `origin` and `txid` above are references to these two strings, so they are moved
                // out last, after the stored item and index_key were made from them.
                row.origin = std::move(record.origin);
                row.txid = std::move(record.txid);
                row.vout = vout;
                row.address = slot.address;
                append_row_at(std::move(index_key), std::move(row));
            }
        } catch (const std::exception&) {
            // one unreadable record is left out; the rest of the list is read
        }
    }
    // Handed over once per address after its whole list was gone through, even when no inscription
    // was in it.
    store_inscription_index(slot.address, address_keys, true);
}

void ListingRun::owned_into_rows() {
    for (TwVornOrdRow& cert : certificates) {
        if (row_for(cert.origin)) continue;
        // Counts the outpoint as indexed, so check_doubtful_rows does not question this
        // certificate.
        if (is_hex64(cert.txid)) indexed_keys.insert(outpoint_key(cert.txid, cert.vout));
        append_row(cert);
    }
    for (const OwnedOrdinal& item : tw_vorn.owned_ordinals) {
        // Stored items that no other source listed still get a row. One without a type becomes
        // "local", which check_doubtful_rows leaves alone unless a kind is stored for it.
        if (item.hidden) continue;
        std::string index_key = origin_index_key(item.origin);
        if (!row_at(index_key)) append_row_at(std::move(index_key), row_from_item(item, "local"));
    }
}

bool ListingRun::check_doubtful_rows() {
    TextSet answered;
    bool chain_answered = false;
    for (const AddressScanSlot& slot : slots)
        if (slot.txos_ok) {
            answered.insert(slot.address);
            if (ord_chain.count(slot.address)) chain_answered = true;
        }
    std::vector<TwVornOrdRow> unchecked;
    std::vector<OrdRowCandidate> candidates_list;
    for (TwVornOrdRow& row : rows) {
        // Doubt falls on artwork, certificates, images and JSON bodies that the indexer did not
        // list. Other rows pass here; tokens among them get their own test in token_spent_check.
        const bool checkable = row.kind == "Artwork" || row.kind == "Certificate" ||
                               row.content_type.rfind("image/", 0) == 0 || row.content_type == "application/json";
        if (row.identity || !checkable || (is_hex64(row.txid) && indexed_keys.count(outpoint_key(row.txid, row.vout)))) {
            unchecked.push_back(std::move(row));
            continue;
        }
        OrdRowCandidate c = init_row_candidate();
        if (chain_answered) {
            const OwnedOrdinal* owned = find_owned_ordinal(row.origin);
            // The chain's lists came without this row. It goes on only as the wallet's own
            // creation at a chain address that was not spent locally, since a new item may not be
            // indexed yet; the task then asks about the output itself.
            c.keep = owned && owned->created && !owned->hidden && ord_chain.count(owned->address) && is_hex64(row.txid) &&
                     !is_locally_spent(row.txid, row.vout);
        } else if (!row.address.empty() && answered.count(row.address)) {
            // The list of the row's own address arrived without it, so it is gone without a
            // further request.
            gone.insert(lower_copy(row.origin));
            continue;
        } else {
            // No list covers this row, so its absence proves nothing and the explorer is asked
            // whether the output is spent.
            c.verify_spent = true;
            c.keep = is_hex64(row.txid);
        }
        c.row = std::move(row);
        candidates_list.push_back(std::move(c));
    }
    rows = std::move(unchecked);
    release();
    const bool ran = run_listing_tasks(candidates_list.size(), 4,
                                       [&](uint64_t i) { check_txo_owner(candidates_list, i, ord_chain); });
    if (!take()) return false;
    for (OrdRowCandidate& c : candidates_list) {
        if (c.verify_spent || !ran) {
            // A check that stayed open or did not run leaves the row visible but unconfirmed. Both
            // spellings are noted because row_in_set matches either one, and build_snapshot then
            // keeps the row out of the saved lots.
            unconfirmed.insert(lower_copy(c.row.origin));
            unconfirmed.insert(lower_copy(c.row.txid) + "_" + std::to_string(c.row.vout));
            rows.push_back(std::move(c.row));
        } else if (c.keep) {
            rows.push_back(std::move(c.row));
        } else {
            gone.insert(lower_copy(c.row.origin));
        }
    }
    return true;
}

void ListingRun::clean_by_owned_state() {
    std::vector<TwVornOrdRow> kept;
    // origin -> its first row in kept, viewing the origins kept holds: kept never grows past its
    // reserve, so no origin moves
    kept.reserve(rows.size());
    std::unordered_map<std::string_view, size_t> first_of;
    for (TwVornOrdRow& row : rows) {
        const OwnedOrdinal* owned = find_owned_ordinal(row.origin);
        if (owned && owned->hidden) continue;
        if (owned && row.name.empty()) row.name = owned->name;
        auto at = first_of.find(row.origin);
        if (at == first_of.end()) {
            kept.push_back(std::move(row));
            first_of.emplace(kept.back().origin, kept.size() - 1);
            continue;
        }
        TwVornOrdRow* first = &kept[at->second];
        // A repeated origin gives its name, type and kind to the first row where that one has
        // none, then disappears. One identity mark is enough to make the merged row an identity
        // row.
        if (first->name.empty()) first->name = row.name;
        if (first->content_type.empty()) first->content_type = row.content_type;
        if (first->kind.empty()) first->kind = row.kind;
        first->identity = first->identity || row.identity;
    }
    rows = std::move(kept);
}

void ListingRun::complete_from_content(const std::vector<CachedContent>& contents) {
    // contents and rows are matched by position, so no row may be added, removed or moved between
    // reading the contents and this pass.
    for (size_t i = 0; i < rows.size(); ++i) {
        TwVornOrdRow& row = rows[i];
        const std::string& type = contents[i].type;
        const Bytes& content = contents[i].body;
        Bsv20Fields fields;
        const bool have = contents[i].have;
        const bool token = have && parse_bsv20_fields(content, fields);
        if (row.content_type.empty()) row.content_type = type;
        OwnedOrdinal* owned = find_owned_ordinal(row.origin);
        const std::string cached_name = read_ord_cache_name(row.origin);
        // The first non-empty name wins: the cached one, the token body's, the stored item's, the
        // row's own and, for tokens, the symbol. With nothing cached, a body naming Gold beats a
        // stored Silver.
        std::string name = cached_name;
        if (name.empty() && token) name = fields.name;
        if (name.empty() && owned) name = owned->name;
        if (name.empty()) name = row.name;
        if (token) {
            row.token_id = fields.id.empty() ? row.origin : fields.id;
            fill_token_amounts(row, fields, owned);
            // The stored item takes over amount, decimals and token id together when the amount
            // differs; an empty amount does not wipe a stored one.
            if (owned && !row.amt.empty() && owned->amt != row.amt) {
                owned->amt = row.amt;
                owned->dec = row.dec;
                owned->token_id = row.token_id;
                books_changed = true;
            }
            if (row.icon.empty()) row.icon = fields.icon;
            if (name.empty()) name = fields.sym;
        }
        const std::string featured = featured_token_name(row.token_id);
        // A featured name replaces a missing or ticker-like name, not a fuller one.
        if (!featured.empty() && (name.empty() || is_ticker_like(name))) name = featured;
        auto name_row = [&](const std::string& n) {
            row.name = n;
            // the name the cache gave back needs no write: the listing names every row every run.
            // No later row reads this one's name: the rows are one per origin since the clean-up.
            if (n != cached_name) names_to_cache.emplace_back(row.origin, n);
            if (owned && owned->name != n) {
                owned->name = n;
                books_changed = true;
            }
        };
        if (!name.empty()) name_row(name);
        // a label needs a JSON object body: an image or text is passed over without a copy
        const bool object_body = have && !content.empty() && content[0] == '{';
        const std::string label = object_body ? body_certificate_label(std::string(content.begin(), content.end())) : std::string();
        if (!label.empty()) {
            // The certificate's label outranks the name chosen above, and the identity mark makes
            // ord_row_offered refuse the row for sending.
            row.identity = true;
            name_row(label);
        }
    }
}

void ListingRun::apply_token_infos(const TokenInfoMap& infos) {
    for (TwVornOrdRow& row : rows) {
        auto it = infos.find(row.token_id);
        if (it == infos.end()) continue;
        OwnedOrdinal* owned = find_owned_ordinal(row.origin);
        const auto& [name, icon] = it->second;
        // Fetched token details give way to a name that is neither empty nor ticker-like, and to
        // an icon the row already has.
        if ((row.name.empty() || is_ticker_like(row.name)) && !name.empty()) {
            row.name = name;
            write_ord_cache_name(row.origin, name);
            if (owned && owned->name != name) {
                owned->name = name;
                books_changed = true;
            }
        }
        if (row.icon.empty() && !icon.empty()) {
            row.icon = icon;
            if (owned && owned->icon != icon) {
                owned->icon = icon;
                books_changed = true;
            }
        }
    }
}

void ListingRun::order_rows() {
    // positions are sorted and each row moved once: a row is a dozen strings
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Rows with an amount come first, then origins in text order. An artwork at position 0 and a
    // lot with an amount at position 1 give the order 1, 0. The comparison reads `rows`, so the
    // rows can be moved only after the sort.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const TwVornOrdRow &a = rows[x], &b = rows[y];
        const bool ta = !a.amt.empty(), tb = !b.amt.empty();
        if (ta != tb) return ta;
        return a.origin < b.origin;
    });
    std::vector<TwVornOrdRow> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

void ListingRun::hide_and_dedupe() {
    // A permanent hide needs the indexer's word: its token list for the lot's address answered
    // and does not hold the lot. A missing amount alone only leaves the row out of this run.
    TextSet listed_addresses;
    for (const AddressScanSlot& slot : slots)
        if (slot.tokens_ok && slot.tokens.is_array()) listed_addresses.insert(slot.address);
    bool hid = false;
    TextSet keys;
    keys.reserve(rows.size());
    std::vector<TwVornOrdRow> kept;
    kept.reserve(rows.size());
    for (TwVornOrdRow& row : rows) {
        if (row.content_type.find("bsv-20") != std::string::npos && row.amt.empty() &&
            (row.name.empty() || is_ticker_like(row.name))) {
            OwnedOrdinal* owned = find_owned_ordinal(row.origin);
            // row_in_set gives false for an empty set, so an answered but empty token list also
            // counts as not holding the lot.
            if (owned && !owned->hidden && listed_addresses.count(row.address) && !row_in_set(unspent_token_outpoints, row)) {
                owned->hidden = true;
                hid = true;
            }
            continue;
        }
        // Rows of one output share a key and the first stays. As order_rows put rows with an
        // amount in front, a token row wins over a bare row of the same output.
        std::string k = row_key(row);
        if (!k.empty() && !keys.insert(std::move(k)).second) continue;
        kept.push_back(std::move(row));
    }
    rows = std::move(kept);
    // Saved at once, so the hide is on file even if a later stage ends the run early.
    if (hid) save_wallet();
}

// Stands in for the token list when none answered: it asks the explorer about the origin of each
// token row and of each visible stored item whose cached body is a token, one after another
// without the lock, then drops the spent ones.
bool ListingRun::spent_walk() {
    std::vector<std::string> walk_origins;
    TextSet seen;
    for (const TwVornOrdRow& row : rows)
        if (!row.token_id.empty() || !row.amt.empty()) add_unique_text(seen, walk_origins, row.origin);
    for (const OwnedOrdinal& item : tw_vorn.owned_ordinals) {
        std::string type;
        Bytes content;
        Bsv20Fields fields;
        if (!item.hidden && cached_bsv20(item.origin, type, content, fields)) add_unique_text(seen, walk_origins, item.origin);
    }
    release();
    for (const std::string& origin : walk_origins) {
        std::string txid, spender;
        int32_t vout = 0;
        if (!parse_outpoint(origin, txid, vout)) continue;
        const int32_t state = check_outpoint_spent(txid, vout, spender);
        // A spent origin loses its row below. An unclear one, including a transaction the explorer
        // does not know, keeps its row but is held back from the saved lots by build_snapshot.
        if (state == spent_state_spent) spent.insert(origin);
        else if (state == spent_state_unknown || state == spent_state_no_such_tx) unknown.insert(origin);
    }
    if (!take()) return false;
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const TwVornOrdRow& r) { return spent.count(r.origin) > 0; }),
               rows.end());
    for (const OwnedOrdinal& item : tw_vorn.owned_ordinals) {
        std::string type;
        Bytes content;
        Bsv20Fields fields;
        if (item.hidden || spent.count(item.origin) || !cached_bsv20(item.origin, type, content, fields)) continue;
        // Unspent stored tokens that lost their row earlier, or had none, are appended after the
        // sorted rows. Origins are compared as exact text here, like the `spent` set.
        if (std::any_of(rows.begin(), rows.end(), [&](const TwVornOrdRow& r) { return r.origin == item.origin; })) continue;
        TwVornOrdRow row = init_ord_row();
        row.origin = item.origin;
        row.txid = item.txid;
        row.vout = item.vout;
        row.content_type = item.type.empty() ? "application/bsv-20" : item.type;
        row.address = item.address;
        row.name = item.name;
        row.icon = item.icon;
        row.token_id = fields.id.empty() ? item.origin : fields.id;
        fill_token_amounts(row, fields, &item);
        rows.push_back(std::move(row));
    }
    return true;
}

bool ListingRun::token_spent_check() {
    // An empty answer does not replace the remembered outpoints, so these outlast a run in which
    // the token lists failed or held nothing.
    if (token_list_answered && !unspent_token_outpoints.empty()) {
        known_token_outpoints = unspent_token_outpoints;
        known_token_outpoints_key = key;
    }
    // The key ties the remembered outpoints to one wallet; after a switch to another they are not
    // used here.
    const bool remembered = known_token_outpoints_key == key && !known_token_outpoints.empty();
    std::vector<std::string> queue;
    TextSet queued;
    for (const TwVornOrdRow& row : rows) {
        if (!is_token_row(row)) continue;
        const std::string lo = lower_copy(row.origin);
        // A token that this run's list or the remembered one holds needs no request, so a steady
        // listing asks nothing at this point.
        if (unspent_token_outpoints.count(lo) || (remembered && known_token_outpoints.count(lo))) continue;
        add_unique_text(queued, queue, row.origin);
    }
    TextSet found_spent;
    if (!queue.empty()) {
        std::mutex mutex;
        release();
        // The result is ignored: a token whose check did not run or gave no clear answer is not in
        // found_spent and stays listed.
        run_listing_tasks(queue.size(), 6, [&](uint64_t i) { find_spent_token_outpoints(queue, i, found_spent, mutex); });
        if (!take()) return false;
    }
    std::vector<TwVornOrdRow> kept;
    for (TwVornOrdRow& row : rows) {
        if (is_token_row(row)) {
            const OwnedOrdinal* owned = find_owned_ordinal(row.origin);
            if (owned && owned->hidden) continue;
            // The wallet's own record of a spend counts at once, even while a list still shows the
            // output.
            if (is_hex64(row.txid) && is_locally_spent(row.txid, row.vout)) continue;
            if (found_spent.count(lower_copy(row.origin))) continue;
        }
        kept.push_back(std::move(row));
    }
    rows = std::move(kept);
    // Stored items that sit in the transaction last_send_txid names are put back when no row has
    // them, as an indexer's list may lag behind the wallet's own send. merge_token_rows refuses
    // those that are hidden, spent or without an amount.
    if (remembered && is_hex64(last_send_txid)) {
        const std::string send = lower_copy(last_send_txid);
        std::vector<OwnedOrdinal> of_send;
        for (const OwnedOrdinal& item : tw_vorn.owned_ordinals)
            if (lower_copy(item.txid) == send) of_send.push_back(item);
        for (const OwnedOrdinal& item : of_send) merge_token_rows(rows, item);
    }
    return true;
}

void ListingRun::art_icons() {
    // the first image row of each name; this stage changes no row's name, type or origin
    std::unordered_map<std::string, std::string> art_of;
    for (const TwVornOrdRow& art : rows)
        if (art.content_type.rfind("image/", 0) == 0) art_of.emplace(art.name, art.origin);
    for (TwVornOrdRow& row : rows) {
        if (!row.icon.empty() || row.content_type.find("bsv-20") == std::string::npos || row.name.empty()) continue;
        // A token named Gold takes the image row named "Gold art"; the icon is that image's
        // origin.
        auto art = art_of.find(row.name + " art");
        if (art == art_of.end()) continue;
        row.icon = art->second;
        if (OwnedOrdinal* owned = find_owned_ordinal(row.origin); owned && owned->icon.empty()) {
            owned->icon = art->second;
            books_changed = true;
        }
    }
}

void ListingRun::build_snapshot() {
    std::vector<const TwVornOrdRow*> remaining;
    // Rows whose spent state stayed open are shown in this run but not saved as lots, so the
    // snapshot does not turn a doubt into a finding.
    for (const TwVornOrdRow& row : rows)
        if (!unknown.count(row.origin) && !row_in_set(unconfirmed, row)) remaining.push_back(&row);
    snapshot = init_ord_snapshot();
    TextSet ids;
    for (const std::string& c : candidates.list) add_unique_text(ids, snapshot.token_ids, c);
    for (const TwVornOrdRow* row : remaining) add_unique_text(ids, snapshot.token_ids, row->token_id);
    TextSet txids;
    // Earlier txids come first and are all carried over, so the list keeps a stable order and
    // grows only at its end.
    for (const std::string& t : previous.txids) add_unique_text(txids, snapshot.txids, t);
    for (const TwVornOrdRow* row : remaining)
        if (is_hex64(row->txid)) add_unique_text(txids, snapshot.txids, row->txid);
    TextSet lot_origins;
    for (const TwVornOrdRow* row : remaining) {
        if (row->origin.size() <= 65 || !lot_origins.insert(row->origin).second) continue;
        OwnedOrdinal lot;
        lot.origin = row->origin;
        lot.txid = row->txid;
        lot.vout = row->vout;
        lot.type = row->content_type;
        lot.address = row->address;
        lot.name = row->name;
        lot.icon = row->icon;
        snapshot.lots.push_back(std::move(lot));
    }
    // the listed outpoints matter only to a gone one, which most runs have none of
    TextSet listed;
    if (!previous.gone.empty() || !gone.empty())
        for (const TwVornOrdRow& row : rows) {
            if (row_in_set(unconfirmed, row)) continue;
            listed.insert(lower_copy(row.origin));
            if (is_hex64(row.txid)) listed.insert(lower_copy(row.txid) + "_" + std::to_string(row.vout));
        }
    TextSet gone_seen;
    auto add_gone = [&](const std::string& g) {
        const std::string lo = lower_copy(g);
        // An outpoint that is listed again leaves the gone list. Unconfirmed rows were not put
        // into `listed`, so they cannot bring one back.
        if (lo.size() > 65 && !listed.count(lo)) add_unique_text(gone_seen, snapshot.gone, lo);
    };
    for (const std::string& g : previous.gone) add_gone(g);
    std::vector<std::string> run_gone(gone.begin(), gone.end());
    // An unordered set has no fixed order, and same_ord_snapshot compares in order; without the
    // sort, equal findings could look changed and cause a needless write.
    std::sort(run_gone.begin(), run_gone.end());
    for (const std::string& g : run_gone) add_gone(g);
    // A saved file always has the array, so the flag must be set here for the comparison with the
    // loaded snapshot to succeed.
    snapshot.gone_listed = true;
}

void ListingRun::fold_tokens() {
    // A row with a token id but no amount is dropped when another row of that token has one;
    // otherwise it stays as the token's only trace.
    TextSet held_ids;
    for (const TwVornOrdRow& row : rows)
        if (!row.token_id.empty() && !row.amt.empty()) held_ids.insert(lower_copy(row.token_id));
    std::vector<TwVornOrdRow> list;
    list.reserve(rows.size());
    for (TwVornOrdRow& row : rows)
        if (row.token_id.empty() || !row.amt.empty() || !held_ids.count(lower_copy(row.token_id))) list.push_back(std::move(row));
    std::vector<TwVornOrdRow> out;
    out.reserve(list.size());
    std::vector<bool> folded(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
        if (folded[i]) continue;
        TwVornOrdRow& head = list[i];
        if (head.token_id.empty() || head.amt.empty()) {
            out.push_back(std::move(head));
            continue;
        }
        // The head is copied into the lots because its amount and origin are rebuilt below from
        // the sum over them.
        std::vector<TwVornOrdRow> lots{head};
        for (size_t j = i + 1; j < list.size(); ++j)
            if (!folded[j] && !list[j].token_id.empty() && !list[j].amt.empty() && list[j].token_id == head.token_id) {
                folded[j] = true;
                lots.push_back(std::move(list[j]));  // a folded row is not read again
            }
        head.amt.clear();
        head.merged.clear();
        const std::string lower_id = lower_copy(head.token_id);
        TextSet seen;
        for (const TwVornOrdRow& lot : lots) {
            const std::string lo = lower_copy(lot.origin);
            if (seen.count(lo)) continue;
            // The lot that is the token's own id is left out of the sum when the known unspent
            // outpoints do not hold it and another lot exists, so an output that is no longer held
            // does not inflate the amount.
            if (!known_token_outpoints.empty() && lo == lower_id && !known_token_outpoints.count(lo) &&
                std::any_of(lots.begin(), lots.end(), [&](const TwVornOrdRow& o) { return o.origin != lot.origin; }))
                continue;
            seen.insert(lo);
            head.merged.push_back(lot.origin);
            // Lots of 100 and 250 give one row with amount 350 and both origins in `merged`. A
            // repeated origin was skipped above and counts once.
            head.amt = add_decimal(head.amt, lot.amt);
            if (head.dec.empty()) head.dec = lot.dec;
            if (head.icon.empty()) head.icon = lot.icon;
            if (head.name.empty()) head.name = lot.name;
            // One unconfirmed lot makes the whole row unconfirmed.
            if (lot.height < 1) head.height = 0;
        }
        if (head.merged.empty()) head.merged.push_back(head.origin);
        // The first counted lot names the row, which differs from the head when the head's own lot
        // was left out.
        head.origin = head.merged.front();
        out.push_back(std::move(head));
    }
    rows = std::move(out);
}

std::string run_listing(ListingRun& run) {
    // stage 2: the wallet, its inbox, other wallets' names, the watch addresses
    run.lock.lock();
    if (!tw_vorn_load_wallet()) return "error: no Vorn wallet.";
    merge_ord_inbox();
    collect_foreign_owned();
    run.build_watch_addresses();
    if (run.watch.empty()) return "error: no watch addresses.";
    run.key = wallet_cache_key();
    run.release();
    // stage 3
    token_balance_amounts.clear();
    token_balance_decs.clear();
    clear_spent_cache();
    run.snapshot = init_ord_snapshot();
    // stages 6, 8 and 10 ask only by the watch addresses: their requests run while this thread
    // reads the snapshot, gathers the candidates and their rows, and parses the indexer's lists
    for (const std::string& address : run.watch) {
        AddressScanSlot slot;
        slot.address = address;
        run.slots.push_back(std::move(slot));
    }
    bool requests_ran = false;
    // Sized before the requests start: the threads write to its elements, so it must not grow or
    // move while they run.
    std::vector<IndexerOutputList> txo_lists(run.slots.size());
    {
        StageInBackground requests([&] {
            requests_ran = run.fetch_by_address(txo_lists);
        });
        // stage 4: the previous snapshot's lots are the first found items
        if (!run.take()) return kWalletChanged;
        load_ord_snapshot(run.key, run.previous);
        run.release();
        {
            TextSet seen;
            for (const OwnedOrdinal& lot : run.previous.lots)
                if (seen.insert(lot.origin).second) run.found.push_back(lot);
        }
        // stage 5, and stage 11 for the snapshot's lots, the first found items
        if (!run.take()) return kWalletChanged;
        run.gather_token_candidates();
        run.index_rows();
        // Rows from the snapshot are made while the requests run, which is why the found items are
        // taken in two goes.
        run.found_into_rows(0);
        // The mutex must be free before the scope closes, because its end waits for the requests
        // and the certificate task needs wallet_mutex to finish.
        run.release();
    }
    // Marks where the second go starts. Items appended to `found` after this point come from the
    // token lists, the recent finds and the token walk.
    const size_t snapshot_found = run.found.size();
    if (!requests_ran) return kNoTasks;
    run.note_indexer_answers();
    // stages 7 and 8
    run.read_token_lists();
    for (const AddressScanSlot& slot : run.slots)
        if (slot.tokens_ok) ingest_token_items(slot, slot.tokens, run.found);
    for (LocalOrd& item : run.recent) run.found.push_back(std::move(item));
    // stage 9: the token walk when the indexer said nothing
    if (!run.token_list_answered && !run.indexer_answered) {
        std::mutex mutex;
        std::vector<LocalOrd> walked;
        // The stage holds pointers to run state and locals; they stay valid because
        // run_listing_tasks comes back before this block ends.
        const TokenWalkStage stage{&run.candidates.list, &run.origins, &run.hidden_candidates, &run.watch, &mutex, &walked};
        if (!run_listing_tasks(run.candidates.list.size(), 4, [&](uint64_t i) { walk_token_candidates(stage, i); }))
            return kNoTasks;
        for (LocalOrd& item : walked) run.found.push_back(std::move(item));
    }
    // stage 11 on: wallet_mutex held except where a stage releases it
    if (!run.take()) return kWalletChanged;
    run.found_into_rows(snapshot_found);
    for (size_t i = 0; i < run.slots.size(); ++i) {
        const AddressScanSlot& slot = run.slots[i];
        if (!slot.txos_ok || !txo_lists[i].answered) continue;
        // A list that was read counts as an answer whatever its address. That opens the check of
        // doubtful rows and the saving of a snapshot, which without any answer would record mere
        // silence as findings.
        run.indexer_answered = true;
        run.indexer_outputs_into_rows(slot, txo_lists[i].records);
    }
    run.owned_into_rows();
    if (run.indexer_answered && !run.check_doubtful_rows()) return kWalletChanged;
    run.clean_by_owned_state();
    // stage 17: content, fetched once per missing origin
    {
        std::vector<std::string> missing;
        TextSet seen;
        std::vector<CachedContent> contents(run.rows.size());
        for (size_t i = 0; i < run.rows.size(); ++i) {
            CachedContent& c = contents[i];
            c.have = read_ord_cache(run.rows[i].origin, c.type, c.body);
            if (!c.have) add_unique_text(seen, missing, run.rows[i].origin);
        }
        if (!missing.empty()) {
            run.release();
            // The result is ignored: content that could not be fetched leaves `have` false, and
            // the row is completed from its stored fields.
            run_listing_tasks(missing.size(), 6, [&](uint64_t i) { prefetch_row_content(missing, i); });
            if (!run.take()) return kWalletChanged;
            // what the fetches wrote is read afresh
            for (size_t i = 0; i < run.rows.size(); ++i)
                contents[i].have = read_ord_cache(run.rows[i].origin, contents[i].type, contents[i].body);
        }
        run.complete_from_content(contents);
    }
    // the rows' new names are cached while the later stages run, several files at once: under Wine
    // each new file is a search of the whole folder, and 200 new token lots took 2 s one by one
    std::optional<StageInBackground> name_writes;
    if (!run.names_to_cache.empty())
        name_writes.emplace([&run] {
            try {
                write_ord_cache_names(run.names_to_cache, 6);
            } catch (const std::exception&) {
                // the names are written again by the next listing
            }
        });
    // stage 18: token names and icons
    {
        std::vector<std::string> ids;
        TextSet seen;
        // A token id of 65 characters or less is no full outpoint and is not asked about. A row
        // with a proper name still asks when its icon is missing.
        for (const TwVornOrdRow& row : run.rows)
            if (row.token_id.size() > 65 && (row.name.empty() || is_ticker_like(row.name) || row.icon.empty()))
                add_unique_text(seen, ids, row.token_id);
        TokenInfoMap infos;
        if (!ids.empty()) {
            std::mutex mutex;
            run.release();
            {
                StageInBackground details([&] {
                    run_listing_tasks(ids.size(), 6, [&](uint64_t i) { fetch_token_infos(ids, i, infos, mutex); });
                });
                // the indexer's lists are done with: they are freed while the details are under way
                std::vector<IndexerOutputList>().swap(txo_lists);
            }
            if (!run.take()) return kWalletChanged;
        }
        run.apply_token_infos(infos);
    }
    // Sorting must come before the removal of duplicates, which keeps the first row of each
    // output.
    run.order_rows();
    run.hide_and_dedupe();
    if (!run.token_list_answered && !run.spent_walk()) return kWalletChanged;
    if (!run.token_spent_check()) return kWalletChanged;
    run.art_icons();
    if (run.books_changed) save_wallet();
    // Without an answer from the indexer the earlier snapshot stays on file, so an outage does not
    // wipe what the last good run found.
    if (run.indexer_answered && wallet_cache_key() == run.key) {
        run.build_snapshot();
        // most runs find what the last one found: the file is then left as it is
        if (!same_ord_snapshot(run.snapshot, run.previous)) save_ord_snapshot(run.key, run.snapshot);
    }
    // Folding comes after the snapshot, because the file keeps every lot by itself while the
    // caller gets one row per token with the amounts added up.
    run.fold_tokens();
    // An unreachable indexer is reported only when there is nothing to show; otherwise the rows
    // from the wallet's own records are returned as a success.
    if (!run.indexer_answered && run.rows.empty()) return kIndexDown;
    return {};
}

}  // namespace

std::string tw_vorn_list_ordinals(std::vector<TwVornOrdRow>& rows, bool, bool) {
    // Held for the whole run, requests included, so a second caller waits until the first listing
    // has ended.
    std::lock_guard<std::mutex> listing(listing_mutex);
    // a run reads the content, names and kinds of every item several times over
    const OrdCacheReadScope content_reads;
    const ArtKindReadScope kind_reads;
    rows.clear();
    ListingRun run(rows);
    std::string result;
    try {
        result = run_listing(run);
    } catch (const std::exception&) {
        result = "error: the ordinal listing failed.";
    }
    // After an exception the mutex may still be held, so it is released here for every outcome;
    // release() does nothing when it is already free.
    run.release();
    return result;
}
