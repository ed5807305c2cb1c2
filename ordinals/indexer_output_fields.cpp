/*
 * Turns the indexer's JSON records into IndexerOutputFields, each record on its own. Answer text
 * enters at read_indexer_output_list, which reads elements on threads and, when that reader
 * returns nothing, parses the whole document for read_indexer_outputs. Both routes end in
 * read_indexer_output, which settles token, outpoint and origin before it picks the kind and calls
 * read_row for inscribed records.
 */
#include "ordinals/indexer_output_fields.h"

#include "ordinals/chain_caches.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/json_array_parse.h"
#include "ordinals/token_balances.h"
#include "ordinals/txo_artwork.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"

#include <algorithm>

using nlohmann::json;

namespace {

constexpr uint64_t kRecordsPerTask = 64;

// Needs the token fields of `out` to be read already. The name comes from the certificate label,
// then the artwork, then the token, each later source filling it only while it is empty.
void read_row(const json& txo, IndexerOutputFields& out) {
    TwVornOrdRow& row = out.row;
    row = init_ord_row();
    if (auto s = txo.find("satoshis"); s != txo.end() && s->is_number()) row.satoshis = s->get<int64_t>();
    if (auto h = txo.find("height"); h != txo.end() && h->is_number()) row.height = h->get<int32_t>();
    row.content_type = txo_content_type(txo);
    std::string art_name;
    row.kind = txo_artwork_kind(txo, &art_name);
    row.identity = is_identity_txo(txo, nullptr);
    json issue;
    if (txo_identity_issue(txo, issue)) {
        row.identity = true;
        const std::string label = certificate_label(issue);
        if (!label.empty()) row.name = label;
    }
    if (row.name.empty()) row.name = art_name;
    // Identity wins over artwork: such a row keeps no art kind even when one was found.
    if (row.identity) row.kind.clear();
    if (out.token) {
        if (row.content_type.find("bsv-20") == std::string::npos) row.content_type = "application/bsv-20";
        row.token_id = out.token_id;
        row.amt = out.amt;
        row.dec = out.dec;
        if (row.name.empty()) row.name = out.token_name;
        if (row.icon.empty()) row.icon = out.icon;
    }
}

}  // namespace

IndexerOutputFields read_indexer_output(const json& txo) {
    IndexerOutputFields out;
    try {
        out.token = read_txo_token(txo, out.token_id, out.amt, out.token_name, out.dec, out.icon);
        out.origin = read_txo_origin(txo);
        out.txid = json_text(txo, "txid");
        if (auto v = txo.find("vout"); v != txo.end() && v->is_number_integer()) out.vout = v->get<int32_t>();
        // The vout is dropped together with an unusable txid, so the pair never mixes the two
        // members with the "outpoint" text.
        if (!is_hex64(out.txid)) {
            out.txid.clear();
            out.vout = 0;
            std::string t;
            int32_t n = 0;
            if (parse_outpoint(json_text(txo, "outpoint"), t, n) && is_hex64(t)) {
                out.txid = t;
                out.vout = n;
            }
        }
        // A token lot is keyed by its own outpoint, replacing the origin its record gave; output 2
        // becomes "<txid>_2".
        if (out.token && !out.txid.empty()) out.origin = out.txid + "_" + std::to_string(out.vout);
        if (out.origin.empty()) return out;
        if (!out.token && !txo_has_inscription_data(txo)) {
            out.kind = IndexerOutputFields::plain;
            return out;
        }
        read_row(txo, out);
        out.kind = IndexerOutputFields::inscribed;
    } catch (const std::exception&) {
        out.kind = IndexerOutputFields::unreadable;
    }
    return out;
}

std::vector<IndexerOutputFields> read_indexer_outputs(const json& list, uint32_t threads) {
    std::vector<IndexerOutputFields> out(list.is_array() ? list.size() : 0);
    if (out.empty()) return out;
    const json::array_t& items = list.get_ref<const json::array_t&>();
    // Rounding up gives the last partial batch a task: 130 records make (130 + 63) / 64 = 3 tasks,
    // the third ending at 130. Each task writes only its own slots of the presized vector, so no
    // lock is needed.
    parallel_for((out.size() + kRecordsPerTask - 1) / kRecordsPerTask, threads, [&](uint64_t task) {
        const size_t last = std::min(out.size(), static_cast<size_t>((task + 1) * kRecordsPerTask));
        for (size_t i = static_cast<size_t>(task * kRecordsPerTask); i < last; ++i) out[i] = read_indexer_output(items[i]);
    });
    return out;
}

IndexerOutputList read_indexer_output_list(std::string_view text, uint32_t threads) {
    IndexerOutputList out;
    auto records = read_json_array_on_threads(text, threads, [](json&& txo) { return read_indexer_output(txo); });
    if (records) {
        out.answered = true;
        out.records = std::move(*records);
        return out;
    }
    // With exceptions off, bad text parses to a discarded value, which is not an array, so
    // `answered` stays false. An empty array is answered with no records.
    const json list = json::parse(text.begin(), text.end(), nullptr, false);
    out.answered = list.is_array();
    out.records = read_indexer_outputs(list, threads);
    return out;
}
