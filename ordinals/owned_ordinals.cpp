#include "ordinals/owned_ordinals.h"

#include "ordinals/bsv20_fields.h"
#include "ordinals/content_fetch.h"
#include "ordinals/inscription_envelope.h"
#include "wallet/outpoints.h"

#include <vector>

namespace {

// The first position of each origin in owned_ordinals as last seen, so a listing's thousands of
// lookups are not a scan each. Whatever changed the list since, a hit is checked against the list
// and a miss is answered by a scan. Guarded by wallet_mutex, as the list.
struct OriginIndex {
    const OwnedOrdinal* data = nullptr;
    size_t size = 0;
    std::unordered_map<std::string, size_t> first;
};
OriginIndex origin_index;

void update_origin_index(const std::vector<OwnedOrdinal>& owned) {
    if (origin_index.data == owned.data() && origin_index.size == owned.size()) return;
    // items appended in place (add_owned_ordinal) are added; anything else builds it afresh
    if (origin_index.data != owned.data() || origin_index.size > owned.size()) {
        origin_index.first.clear();
        origin_index.size = 0;
    }
    for (size_t i = origin_index.size; i < owned.size(); ++i) origin_index.first.emplace(owned[i].origin, i);
    origin_index.data = owned.data();
    origin_index.size = owned.size();
}

}  // namespace

OwnedOrdinal* find_owned_ordinal(const std::string& origin) {
    auto& owned = tw_vorn.owned_ordinals;
    update_origin_index(owned);
    auto it = origin_index.first.find(origin);
    if (it != origin_index.first.end() && it->second < owned.size() && owned[it->second].origin == origin)
        return &owned[it->second];
    for (auto& item : owned) {
        if (item.origin != origin) continue;
        origin_index.data = nullptr;  // the list was changed in place: index it again next time
        return &item;
    }
    return nullptr;
}

bool same_origin(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::string txid_a, txid_b;
    int32_t vout_a = 0, vout_b = 0;
    return parse_outpoint(a, txid_a, vout_a) && parse_outpoint(b, txid_b, vout_b) &&
           same_outpoint(txid_a, vout_a, txid_b, vout_b);
}

namespace {

CachedBodyFacts read_body_facts(const std::string& outpoint) {
    CachedBodyFacts facts;
    Bytes content;
    Bsv20Fields fields;
    facts.cached = fetch_inscription_content(outpoint, facts.type, content, false);
    if (facts.cached && parse_bsv20_fields(content, fields)) {
        facts.token = true;
        facts.id = std::move(fields.id);
    }
    return facts;
}

}  // namespace

const CachedBodyFacts& CachedBodyMemo::of(const std::string& outpoint) {
    auto it = facts_.find(outpoint);
    if (it == facts_.end()) it = facts_.emplace(outpoint, read_body_facts(outpoint)).first;
    return it->second;
}

std::string token_id_of(const std::string& outpoint, CachedBodyMemo* memo) {
    if (memo) {
        const CachedBodyFacts& facts = memo->of(outpoint);
        return facts.token && !facts.id.empty() ? facts.id : outpoint;
    }
    const CachedBodyFacts facts = read_body_facts(outpoint);
    return facts.token && !facts.id.empty() ? facts.id : outpoint;
}

bool is_hidden_owned(const std::string& text) { return !text.empty() && HiddenOwnedIndex().is_hidden(text); }

HiddenOwnedIndex::HiddenOwnedIndex(CachedBodyMemo* memo) {
    for (const auto& item : tw_vorn.owned_ordinals) {
        auto mark = [&](const std::string& text) {
            auto [it, added] = all_hidden_.emplace(text, item.hidden);
            if (!added) it->second = it->second && item.hidden;
        };
        const std::string id = token_id_of(item.origin, memo);
        mark(item.origin);
        if (id != item.origin) mark(id);
    }
}

bool HiddenOwnedIndex::is_hidden(const std::string& text) const {
    if (text.empty()) return false;
    auto it = all_hidden_.find(text);
    return it != all_hidden_.end() && it->second;
}

bool add_owned_ordinal(const OwnedOrdinal& item) {
    if (item.origin.empty() || find_owned_ordinal(item.origin)) return false;
    tw_vorn.owned_ordinals.push_back(item);
    return true;
}
