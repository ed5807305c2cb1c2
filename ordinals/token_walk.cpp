/*
 * Finds unspent token outputs of the watch addresses by following spends from known outpoints.
 * add_token_candidate collects the tokens worth a walk and map_token_origins files known outputs
 * under their token; both must be done before walk_token_candidates runs, which picks the starting
 * points for one candidate. walk_token_chain then goes from output to spending transaction until
 * it meets unspent outputs. Each task collects its own finds and takes the stage's mutex only to
 * append them.
 */
#include "ordinals/token_walk.h"

#include "ordinals/address_history_scan.h"
#include "ordinals/bsv20_fields.h"
#include "ordinals/chain_caches.h"
#include "ordinals/content_fetch.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/inscription_envelope.h"

using nlohmann::json;

namespace {

// A deploy names no id because its own outpoint is the id. Other ops without one give an empty id,
// which the walk treats as unknown, not as a mismatch.
std::string output_token_id(const Bsv20Fields& fields, const std::string& key) {
    if (!fields.id.empty()) return fields.id;
    if (fields.op == "deploy+mint" || fields.op == "deploy") return key;
    return {};
}

}  // namespace

void add_token_candidate(TokenCandidates& candidates, const std::string& outpoint, CachedBodyMemo* memo) {
    if (outpoint.size() < 66) return;
    // Stands in when the caller has no memo; it is declared out here so that it outlives the facts
    // reference.
    CachedBodyMemo own;
    const CachedBodyFacts& facts = (memo ? *memo : own).of(outpoint);
    const std::string& type = facts.type;
    std::string candidate;
    if (facts.token) {
        candidate = facts.id.empty() ? outpoint : facts.id;
    } else if (type.empty()) {
        // With no cached type the output may still be a token, so it is kept for the walk to
        // decide. Images are ruled out, and other types, such as text/plain, leave the candidate
        // empty.
        candidate = outpoint;
    } else if (type.rfind("image/", 0) == 0) {
        return;
    } else if (type.find("bsv-20") != std::string::npos || type.find("bsv20") != std::string::npos) {
        candidate = outpoint;
    }
    if (!candidate.empty() && candidates.seen.insert(candidate).second) candidates.list.push_back(candidate);
}

void map_token_origins(TokenOrigins& map, const std::string& origin, const HiddenOwnedIndex* hidden,
                       CachedBodyMemo* memo) {
    if (origin.size() < 66) return;
    const std::string key = token_id_of(origin, memo);
    if (hidden ? hidden->is_hidden(key) : is_hidden_owned(key)) return;
    map[key].push_back(origin);
}

void walk_token_candidates(const TokenWalkStage& stage, uint64_t index) {
    if (!stage.candidates || index >= stage.candidates->size() || !stage.watch || !stage.result || !stage.mutex) return;
    const std::string& candidate = (*stage.candidates)[index];
    std::vector<LocalOrd> found;
    auto filed = stage.origins ? stage.origins->find(candidate) : TokenOrigins::const_iterator{};
    // Known outputs are better starting points than the token id: each distinct one is walked
    // forward, without going back to the deploy. Only a candidate with none filed starts from its
    // own outpoint and follows ids.
    if (stage.origins && filed != stage.origins->end() && !filed->second.empty()) {
        std::unordered_set<std::string> walked;
        for (const std::string& origin : filed->second)
            if (walked.insert(origin).second) walk_token_chain(origin, *stage.watch, found, false);
    } else if (!stage.hidden || !stage.hidden->count(candidate)) {
        walk_token_chain(candidate, *stage.watch, found, true);
    }
    if (found.empty()) return;
    std::lock_guard<std::mutex> lock(*stage.mutex);
    for (LocalOrd& item : found) stage.result->push_back(std::move(item));
}

// A depth-first walk over a stack of outpoints. Transactions that cannot be fetched and outputs
// that are not tokens end just their own branch.
void walk_token_chain(const std::string& start, const std::vector<std::string>& watch, std::vector<LocalOrd>& out,
                      bool follow) {
    if (start.size() < 66 || watch.empty()) return;
    std::vector<std::string> stack{start};
    std::unordered_set<std::string> taken;
    std::string first_id;
    // Every pop uses up a step, repeats included, so a token with many transfers cannot keep the
    // walk going without end.
    for (int step = 0; step < kTokenWalkSteps && !stack.empty(); ++step) {
        const std::string text = stack.back();
        stack.pop_back();
        if (text.empty() || !taken.insert(text).second) continue;
        std::string txid;
        int32_t vout = 0;
        if (!parse_outpoint(text, txid, vout)) continue;
        json tx;
        if (!fetch_tx_json(txid, tx) || !tx.is_object()) continue;
        auto outputs = tx.find("vout");
        if (outputs == tx.end() || !outputs->is_array() || static_cast<size_t>(vout) >= outputs->size()) continue;
        uint8_t hash[20];
        Bsv20Fields fields;
        std::string key;
        if (!parse_bsv20_output((*outputs)[static_cast<size_t>(vout)], txid, vout, hash, fields, key)) continue;
        const std::string id = output_token_id(fields, key);
        if (!id.empty()) {
            // The first id met fixes the token for the whole walk; outputs with a different id are
            // dropped below.
            if (first_id.empty()) first_id = id;
            // Starting from a transfer, this also queues the deploy it names, whose other branches
            // may lead to watch addresses.
            if (follow && id != text && !taken.count(id)) stack.push_back(id);
        }
        if (!first_id.empty() && !id.empty() && id != first_id) continue;
        std::string spender;
        const int32_t state = check_outpoint_spent(txid, vout, spender);
        // Without a clear answer the output is neither listed nor followed, so an explorer failure
        // can hide a lot but not list a spent one.
        if (state == spent_state_unknown || state == spent_state_no_such_tx) continue;
        if (state == spent_state_unspent) {
            const std::string address = watch_address_for(watch, hash);
            if (address.empty()) continue;
            LocalOrd item;
            item.origin = text;
            item.txid = txid;
            item.vout = vout;
            item.type = "application/bsv-20";
            item.address = address;
            item.name = fields.name;
            item.icon = fields.icon;
            out.push_back(std::move(item));
            continue;
        }
        // The output is spent, so the walk goes on with the token outputs of the spending
        // transaction.
        json next;
        if (!fetch_tx_json(spender, next) || !next.is_object()) continue;
        auto next_outputs = next.find("vout");
        if (next_outputs == next.end() || !next_outputs->is_array()) continue;
        for (size_t i = 0; i < next_outputs->size(); ++i) {
            const int32_t n = explorer_output_index((*next_outputs)[i], i);
            uint8_t h[20];
            Bsv20Fields f;
            std::string k;
            if (!parse_bsv20_output((*next_outputs)[i], spender, n, h, f, k)) continue;
            const std::string next_id = output_token_id(f, k);
            // Outputs are skipped only when both ids are known and differ. Those that remain are
            // queued by their key and get their spent state checked when popped.
            if (!next_id.empty() && !first_id.empty() && next_id != first_id) continue;
            stack.push_back(k);
        }
    }
}
