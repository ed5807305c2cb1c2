/*
 * Provides the listing's network tasks, which fill address slots, judge doubtful rows and collect
 * spent outpoints, and the helpers that key, test, find and append rows. A task receives an index
 * into a container the caller has already sized and writes to its own element, or to a shared set
 * under a mutex, so run_listing_tasks can spread the indexes over threads. A failed request shows
 * in the slots and candidates as a flag left false or a doubt left standing, not as an error text.
 */
#include "ordinals/ord_rows.h"

#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "ordinals/bsv20_fields.h"
#include "ordinals/chain_caches.h"
#include "ordinals/content_fetch.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/owned_ordinals.h"
#include "ordinals/token_balances.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"

using nlohmann::json;

TwVornOrdRow init_ord_row() { return TwVornOrdRow{}; }

OrdRowCandidate init_row_candidate() { return OrdRowCandidate{}; }

std::string ord_row_label(const TwVornOrdRow& row) {
    // An origin shorter than 12 characters is taken whole. A lot named Gold with amount 25 gives
    // "Gold  25".
    std::string label = row.name.empty() ? row.origin.substr(0, 12) : row.name;
    if (!row.amt.empty()) label += "  " + row.amt;
    return label;
}

bool ord_row_offered(const TwVornOrdRow& row) { return !row.identity && !row.origin.empty(); }

void fetch_address_txos(const AddressTxosTask& task) {
    fetch_address_txo_list(task);
    fetch_address_tokens(task);
}

void fetch_address_txo_list(const AddressTxosTask& task) {
    if (!task.slots || task.index >= task.slots->size()) return;
    AddressScanSlot& slot = (*task.slots)[task.index];
    std::string error;
    slot.txos_ok = http_get(ordinals_base + "/txos/address/" + slot.address + "/unspent", slot.txos_body, error,
                            task.timeout_seconds, false);
}

void fetch_address_tokens(const AddressTxosTask& task) {
    if (!task.slots || task.index >= task.slots->size()) return;
    AddressScanSlot& slot = (*task.slots)[task.index];
    json tokens;
    // The balances arrive in a local and enter the slot together with tokens_ok, so a failed
    // request leaves no half answer there.
    if (fetch_token_balances(slot.address, tokens, task.on_ordinals_chain ? 25 : task.timeout_seconds)) {
        slot.tokens = std::move(tokens);
        slot.tokens_ok = true;
    }
}

// With verify_spent set the explorer decides: spent drops the row, unspent settles it, and an
// unclear answer keeps it with verify_spent still set, which the listing reads as unconfirmed.
// Otherwise a row already marked keep is put to the indexer, and to the explorer when that request
// fails.
void check_txo_owner(std::vector<OrdRowCandidate>& candidates, uint64_t index,
                     const std::unordered_set<std::string>& owners) {
    if (index >= candidates.size()) return;
    OrdRowCandidate& c = candidates[index];
    std::string spender;
    if (c.verify_spent) {
        // Without a usable txid nothing can be asked, and both flags stay as the caller set them.
        if (!is_hex64(c.row.txid)) return;
        const int32_t state = check_outpoint_spent(c.row.txid, c.row.vout, spender);
        if (state == spent_state_spent) {
            c.keep = false;
            c.verify_spent = false;
            return;
        }
        c.keep = true;
        if (state == spent_state_unspent) c.verify_spent = false;
        return;
    }
    if (!c.keep) return;
    std::string body, error;
    if (http_get(ordinals_base + "/txos/" + c.row.txid + "_" + std::to_string(c.row.vout), body, error, 8, false)) {
        try {
            const json txo = json::parse(body);
            auto text = [&](const char* key) {
                if (!txo.is_object()) return std::string();
                auto it = txo.find(key);
                return it != txo.end() && it->is_string() ? it->get<std::string>() : std::string();
            };
            const std::string spend = text("spend"), owner = text("owner");
            // A recorded spend outweighs the owner. A record with neither text, for instance one
            // that is not a JSON object, keeps the row.
            if (!spend.empty()) c.keep = false;
            else if (owner.empty()) c.keep = true;
            else c.keep = owners.count(owner) > 0;
        } catch (const std::exception&) {
            c.keep = false;
        }
        return;
    }
    // Unlike the verify_spent branch, an unknown state drops the row here.
    c.keep = check_outpoint_spent(c.row.txid, c.row.vout, spender) == spent_state_unspent;
}

void prefetch_row_content(const std::vector<std::string>& origins, uint64_t index) {
    if (index >= origins.size()) return;
    std::string type;
    Bytes content;
    fetch_inscription_content(origins[index], type, content, true);
}

void find_spent_token_outpoints(const std::vector<std::string>& origins, uint64_t index,
                                std::unordered_set<std::string>& spent, std::mutex& mutex) {
    if (index >= origins.size()) return;
    std::string txid, spender;
    int32_t vout = 0;
    if (!parse_outpoint(origins[index], txid, vout)) return;
    // An unknown state leaves the token listed. The request comes before the lock, so a slow
    // answer does not hold up the other tasks.
    if (check_outpoint_spent(txid, vout, spender) != spent_state_spent) return;
    std::lock_guard<std::mutex> lock(mutex);
    spent.insert(lower_copy(origins[index]));
}

std::string row_key(const TwVornOrdRow& row) {
    if (row.txid.size() != 64) return lower_copy(row.origin);
    // one allocation: the listing keys every row
    std::string key;
    // 64 txid characters, the underscore and up to 11 characters of an int32_t such as -2147483648
    // make 76.
    key.reserve(76);
    key = row.txid;
    key = lower_copy(std::move(key));
    key += '_';
    key += std::to_string(row.vout);
    return key;
}

bool is_token_row(const TwVornOrdRow& row) {
    return !row.token_id.empty() || !row.amt.empty() ||
           (row.content_type.size() >= 6 && row.content_type.find("bsv-20") != std::string::npos);
}

bool row_in_set(const std::unordered_set<std::string>& set, const TwVornOrdRow& row) {
    if (set.empty()) return false;
    if (set.count(lower_copy(row.origin))) return true;
    return is_hex64(row.txid) && set.count(lower_copy(row.txid) + "_" + std::to_string(row.vout));
}

TwVornOrdRow* find_row_by_origin(std::vector<TwVornOrdRow>& rows, const std::string& origin) {
    for (TwVornOrdRow& row : rows)
        if (same_origin(row.origin, origin)) return &row;
    return nullptr;
}

void merge_token_rows(std::vector<TwVornOrdRow>& rows, const OwnedOrdinal& item) {
    if (item.hidden || item.origin.empty()) return;
    if (is_hex64(item.txid) && is_locally_spent(item.txid, item.vout)) return;
    for (const TwVornOrdRow& row : rows)
        if (same_origin(row.origin, item.origin)) return;
    std::string type;
    Bytes content;
    Bsv20Fields fields;
    // The false keeps this to the content cache, as the caller holds wallet_mutex and a request
    // would block its other users.
    if (!fetch_inscription_content(item.origin, type, content, false) || !parse_bsv20_fields(content, fields)) return;
    TwVornOrdRow row = init_ord_row();
    row.origin = item.origin;
    row.txid = item.txid;
    row.vout = item.vout;
    row.address = item.address;
    row.name = item.name;
    row.icon = item.icon;
    row.content_type = item.type.empty() ? "application/bsv-20" : item.type;
    // A body without an id names no earlier token, so the lot's own origin serves as the token id.
    row.token_id = fields.id.empty() ? item.origin : fields.id;
    fill_token_amounts(row, fields, &item);
    if (row.amt.empty() || row.amt == "0") return;
    rows.push_back(std::move(row));
}

void add_unique_text(std::unordered_set<std::string>& seen, std::vector<std::string>& list, const std::string& text) {
    if (text.empty() || !seen.insert(text).second) return;
    list.push_back(text);
}

bool run_listing_tasks(uint64_t count, uint32_t threads, const std::function<void(uint64_t)>& task) {
    try {
        // A throwing task still leaves the result true, so callers must read success from what the
        // task wrote.
        parallel_for(count, threads, [&task](uint64_t index) {
            try {
                task(index);
            } catch (const std::exception&) {
                // the task's own source is lost; the others go on
            }
        });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
