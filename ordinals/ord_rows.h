// The rows of the ordinal listing and the small operations the listing applies to them: the row
// and candidate records, the per-address indexer fetch, the owner check of a doubtful row, the
// content prefetch, the spent check of token outpoints, keys and tests on rows, and the merge of a
// wallet-held token lot into the token rows.
// The tasks (fetch_address_txos, check_txo_owner, prefetch_row_content, find_spent_token_outpoints)
// run on parallel_for threads without wallet_mutex; each writes only its own slot or candidate, or
// a set under the mutex the caller passes. merge_token_rows reads owned_ordinals: caller holds
// wallet_mutex. The rest is pure.
#pragma once

#include "wallet/tw_vorn_session.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

struct TwVornOrdRow {
    std::string origin;        // the outpoint that names the item; rows are matched by it
    std::string txid;          // the output that holds the item now (may be empty)
    int32_t vout = 0;
    int64_t satoshis = 1;
    int32_t height = 0;        // 0 unconfirmed or unknown
    std::string content_type;
    std::string address;
    std::string name;
    std::string icon;
    std::string amt;           // decimal digits; empty for anything but a token lot
    std::string dec;
    std::string token_id;
    std::vector<std::string> merged;  // origins of the lots of one token folded into this row
    std::string kind;          // "Artwork", "Certificate" or empty
    bool identity = false;     // an identity certificate: shown, never offered for sending
};

// A row the listing doubts, with its verdict.
struct OrdRowCandidate {
    TwVornOrdRow row;
    bool keep = false;
    bool verify_spent = false;
};

// The indexer's answers for one watch address.
struct AddressScanSlot {
    std::string address;
    std::string txos_body;        // the unspent-output list; meaningful only with txos_ok
    nlohmann::json tokens;        // the token balance array; null until a fetch succeeds
    bool txos_ok = false;
    bool tokens_ok = false;
};

struct AddressTxosTask {
    uint64_t index = 0;
    bool on_ordinals_chain = false;  // one of the wallet's ordinals receive addresses
    int32_t timeout_seconds = 8;
    std::vector<AddressScanSlot>* slots = nullptr;
};

TwVornOrdRow init_ord_row();
OrdRowCandidate init_row_candidate();

// The label the write window shows: the name, or the first 12 characters of the origin, then two
// blanks and the amount when there is one.
std::string ord_row_label(const TwVornOrdRow& row);
// Whether the write window offers the row: not an identity row and a non-empty origin.
bool ord_row_offered(const TwVornOrdRow& row);

// The slot's "/txos/address/<a>/unspent" list (the task's time-out, 404 a failure) and its token
// balances (25 s on the ordinals chain, else the task's time-out).
void fetch_address_txos(const AddressTxosTask& task);
// Its two halves, for a caller that waits on them apart: the unspent-output list (txos_body,
// txos_ok) and the token balances (tokens, tokens_ok).
void fetch_address_txo_list(const AddressTxosTask& task);
void fetch_address_tokens(const AddressTxosTask& task);

// Decides keep and verify_spent of one candidate from the explorer's spent answer (verify_spent
// set) or the indexer's record of the output ("spend", "owner" against the address set).
void check_txo_owner(std::vector<OrdRowCandidate>& candidates, uint64_t index,
                     const std::unordered_set<std::string>& owners);

// Fetches the content of one origin into the content cache (network allowed, result dropped).
void prefetch_row_content(const std::vector<std::string>& origins, uint64_t index);

// Inserts the lower-cased text into `spent` (under `mutex`) when its outpoint is spent.
void find_spent_token_outpoints(const std::vector<std::string>& origins, uint64_t index,
                                std::unordered_set<std::string>& spent, std::mutex& mutex);

// The lower-cased txid, "_" and vout for a 64-character txid, else the lower-cased origin.
std::string row_key(const TwVornOrdRow& row);
// A token id or an amount, or a content type of 6+ characters containing "bsv-20".
bool is_token_row(const TwVornOrdRow& row);
// The lower-cased origin, or for a 64-hex txid the lower-cased txid_vout, is in the set.
bool row_in_set(const std::unordered_set<std::string>& set, const TwVornOrdRow& row);
// The first row whose origin names the same outpoint (same_origin); null when none.
TwVornOrdRow* find_row_by_origin(std::vector<TwVornOrdRow>& rows, const std::string& origin);

// Appends a token row for a wallet-held lot whose cached content is a BSV-20 body, unless it is
// hidden, locally spent, already listed or holds no amount (empty or "0"). Caller holds wallet_mutex.
void merge_token_rows(std::vector<TwVornOrdRow>& rows, const OwnedOrdinal& item);

// Appends a non-empty text the first time the set sees it.
void add_unique_text(std::unordered_set<std::string>& seen, std::vector<std::string>& list, const std::string& text);

// Runs the task for every index on parallel_for threads; each run of the task is guarded, so no
// exception leaves a thread. False when the threads could not be started (the stage did not run
// whole).
bool run_listing_tasks(uint64_t count, uint32_t threads, const std::function<void(uint64_t)>& task);
