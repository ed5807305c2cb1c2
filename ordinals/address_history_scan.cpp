/*
 * Gathers candidate transaction ids, fetches each transaction from the explorer and sorts its
 * one-satoshi inscriptions into owned and foreign finds. Seeds and ids from local files come
 * first, and address histories add more only when asked. scan_output decides for each output, by
 * whether its lock hash belongs to a watch address. parse_bsv20_output reads a single output the
 * same way, but accepts it only when the body parses as BSV-20.
 */
#include "ordinals/address_history_scan.h"

#include "core/service_settings.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/inscription_names.h"
#include "ordinals/known_txids.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ord_inbox.h"
#include "wallet/balances.h"
#include "wallet/http_client.h"

#include <cstring>

using nlohmann::json;

namespace {

// Stops the history requests once there are this many candidates; a longer seed list is still
// scanned whole.
constexpr size_t kHistoryLimit = 24;

void scan_output(const json& output, const std::string& txid, int32_t n, const std::vector<std::string>& watch,
                 std::vector<LocalOrd>& owned, std::vector<ForeignInscription>& foreign) {
    if (explorer_output_sats(output) != 1) return;
    const Bytes script = explorer_output_script(output);
    uint8_t hash[20];
    InscriptionEnvelope env;
    if (script.empty() || !p2pkh_inscription(script, hash, env)) return;
    const std::string key = txid + "_" + std::to_string(n);
    Bsv20Fields fields;
    parse_bsv20_fields(env.body, fields);  // whatever it filled is used; no JSON leaves it empty
    // Done before the owner is known and before the body is moved away below, so owned and foreign
    // finds are both cached.
    if (!env.body.empty()) write_ord_cache(key, env.content_type, env.body);
    // A name from the envelope's secondary part wins; the name in the body serves only when that
    // one is empty.
    std::string name = token_display_name(env.secondary);
    if (name.empty()) name = fields.name;
    // An empty result means that no watch address has this hash, and the output is then foreign.
    const std::string address = watch_address_for(watch, hash);
    if (!address.empty()) {
        LocalOrd item;
        item.origin = key;
        item.txid = txid;
        item.vout = n;
        item.type = env.content_type;
        item.address = address;
        item.name = name;
        item.icon = fields.icon;
        owned.push_back(std::move(item));
        return;
    }
    ForeignInscription f;
    std::memcpy(f.hash160, hash, 20);
    f.address = base58check_encode(0, Bytes(hash, hash + 20));
    f.key = key;
    f.type = env.content_type;
    f.name = name;
    f.icon = fields.icon;
    f.amt = fields.amt;
    f.body = std::move(env.body);
    foreign.push_back(std::move(f));
}

}  // namespace

void scan_address_history(const std::vector<std::string>& own_addresses, const std::vector<std::string>& watch,
                          std::vector<LocalOrd>& owned, std::vector<ForeignInscription>& foreign,
                          const std::vector<std::string>& seed_txids, bool fetch_histories, bool wide_local_scan,
                          const std::unordered_set<std::string>* skip, std::unordered_set<std::string>* visited) {
    // Cleared before the early return, so finds of an earlier call never remain. The visited set
    // is not cleared and only grows.
    owned.clear();
    foreign.clear();
    if (watch.empty()) return;
    std::vector<std::string> candidates;
    std::unordered_set<std::string> seen;
    for (const std::string& t : seed_txids)
        if (t.size() == 64 && seen.insert(t).second) candidates.push_back(t);
    if (wide_local_scan) {
        known_local_txids(watch, candidates);
    } else {
        inbox_txids_all(candidates, seen);
        inbox_txids_for_addresses(watch, candidates, seen);
    }
    // known_local_txids is not given the seen set, so the set is rebuilt from the candidates;
    // otherwise the histories could add an id that is already listed.
    seen = std::unordered_set<std::string>(candidates.begin(), candidates.end());
    if (fetch_histories) {
        for (const auto* list : {&own_addresses, &watch})
            for (const std::string& address : *list)
                for (const char* suffix : {"/unconfirmed/history", "/confirmed/history", "/history"}) {
                    // The break leaves only the suffix loop, but the count does not shrink, so
                    // each later address stops here too and no further request is made.
                    if (candidates.size() >= kHistoryLimit) break;
                    address_history(HistoryRequest{&candidates, kHistoryLimit, address, &seen}, suffix);
                }
    }
    for (const std::string& txid : candidates) {
        // Recorded before the skip test and the fetch, so visited also names ids that were skipped
        // or could not be loaded.
        if (visited) visited->insert(txid);
        if (skip && skip->count(txid)) continue;
        std::string body, error;
        if (!http_get(woc_base + "/tx/" + txid, body, error, 25, false)) continue;
        // An exception ends only this transaction: finds already added from its earlier outputs
        // stay, and the scan goes on with the next candidate.
        try {
            const json tx = json::parse(body);
            if (!tx.is_object()) continue;
            auto vout = tx.find("vout");
            if (vout == tx.end() || !vout->is_array()) continue;
            for (size_t i = 0; i < vout->size(); ++i)
                scan_output((*vout)[i], txid, explorer_output_index((*vout)[i], i), watch, owned, foreign);
        } catch (const std::exception&) {
            continue;
        }
    }
}

bool parse_bsv20_output(const json& output, const std::string& txid, int32_t vout, uint8_t hash160[20],
                        Bsv20Fields& fields, std::string& key) {
    // The results are reset first, so a failed call leaves no key or hash from an earlier one.
    key.clear();
    fields = Bsv20Fields{};
    std::memset(hash160, 0, 20);
    const Bytes script = explorer_output_script(output);
    InscriptionEnvelope env;
    if (script.empty() || !p2pkh_inscription(script, hash160, env)) return false;
    if (!parse_bsv20_fields(env.body, fields)) {
        // The envelope reader has already filled in the hash by now, so it is zeroed again. The
        // fields may keep what the parser filled in, so the return value decides whether they
        // count.
        std::memset(hash160, 0, 20);
        return false;
    }
    key = txid + "_" + std::to_string(vout);
    if (!env.body.empty()) write_ord_cache(key, env.content_type, env.body);
    return true;
}
