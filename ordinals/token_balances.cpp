/*
 * Gathers token facts for the ordinal listing from indexer replies whose shape varies.
 * ingest_token_items turns one address's balance list into found items and, through
 * record_item_balance, files each amount by outpoint; fill_token_amounts later looks those amounts
 * up for the rows, so the lists must be ingested before rows are filled. Names and icons come
 * separately from fetch_token_info, which fetch_token_infos runs as a parallel task. The readers
 * try several places for one fact and take the first that has it.
 */
#include "ordinals/token_balances.h"

#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "ordinals/decimal_amounts.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/inscription_names.h"
#include "ordinals/ord_cache.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"

#include <openssl/bio.h>
#include <openssl/evp.h>

using nlohmann::json;

namespace {


// The pointer leads into obj and is valid only while obj lives unchanged. A missing member and one
// of another type both give null, so nested lookups need just one test per level.
const json* object_member(const json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it != obj.end() && it->is_object() ? &*it : nullptr;
}

// "vout" when it is an integer within range, else 0.
int32_t int_vout(const json& obj) {
    if (!obj.is_object()) return 0;
    auto it = obj.find("vout");
    if (it == obj.end() || !it->is_number_integer()) return 0;
    // The range check comes before the narrowing: 4294967296 gives 0 here by the check, not by
    // losing its high bits.
    const int64_t v = it->get<int64_t>();
    return v >= 0 && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

// The shortest full outpoint has 66 characters: 64 hex digits, "_" and one digit. Anything shorter
// is dropped. Keys are lower-cased here and in balance_lookup, and both must keep doing so or
// mixed-case txids would miss.
void store_balance(const std::string& key_text, const std::string& amount, const std::string& dec) {
    if (key_text.size() < 66) return;
    const std::string key = lower_copy(key_text);
    token_balance_amounts[key] = amount;
    // A later item replaces the amount, but an empty dec leaves decimals stored earlier in place.
    if (!dec.empty()) token_balance_decs[key] = dec;
}

// The txid with its vout is tried first, and the origin only when that finds nothing; an empty
// result means the run has no entry for either.
std::string balance_lookup(const std::unordered_map<std::string, std::string>& map, const std::string& origin,
                           const std::string& txid, int32_t vout) {
    if (is_hex64(txid)) {
        auto it = map.find(lower_copy(txid) + "_" + std::to_string(vout));
        if (it != map.end()) return it->second;
    }
    if (origin.size() > 65) {
        auto it = map.find(lower_copy(origin));
        if (it != map.end()) return it->second;
    }
    return {};
}

}  // namespace

// Without the test for an unset setting, an empty token_id would equal it and receive the built-in
// name.
std::string featured_token_name(const std::string& token_id) {
    return !featured_token_id.empty() && token_id == featured_token_id ? "Turvalen Coin" : std::string();
}

// Plain byte ranges keep the answer independent of the locale, and the bytes of non-ASCII letters
// fail. "ABC1" passes; "Turvalen Coin" fails, having 13 characters.
bool is_ticker_like(const std::string& name) {
    if (name.empty() || name.size() > 6) return false;
    for (unsigned char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

void fetch_token_info(const std::string& token_id, std::string& name, std::string* icon) {
    if (token_id.size() <= 65) return;
    const std::string featured = featured_token_name(token_id);
    // The built-in name is set before the request, so it is there even when the request fails.
    if (name.empty() && !featured.empty()) name = featured;
    std::string body, error;
    if (!http_get(ordinals_base + "/bsv20/id/" + token_id, body, error, 20, false)) return;
    try {
        const json info = json::parse(body);
        if (!info.is_object()) return;
        // a member of another type is a type error that ends the reading, as a broken reply would
        auto strict_text = [&info](const char* key) {
            auto it = info.find(key);
            return it == info.end() ? std::string() : it->get<std::string>();
        };
        // A name from the caller or the built-in one skips this search. Otherwise "sym" is read
        // only when "name" cleans to nothing, and "tick" only when both do.
        if (name.empty()) {
            for (const char* key : {"name", "sym", "tick"}) {
                name = clean_display_name(strict_text(key));
                if (!name.empty()) break;
            }
        }
        // This also replaces a ticker that the caller passed in, but only once a reply has been
        // parsed; after a failed request the ticker stays.
        if (!featured.empty() && (name.empty() || is_ticker_like(name))) name = featured;
        if (icon && icon->empty()) *icon = json_text(info, "icon");  // only a non-empty text
    } catch (const std::exception&) {
        if (name.empty() && !featured.empty()) name = featured;
    }
}

// The request runs on local strings, and the lock covers just the map write. An id that yields
// neither name nor icon gets no entry, so a reader of the map must expect missing keys.
void fetch_token_infos(const std::vector<std::string>& ids, uint64_t index, TokenInfoMap& result, std::mutex& mutex) {
    if (index >= ids.size()) return;
    std::string name, icon;
    fetch_token_info(ids[index], name, &icon);
    if (name.empty() && icon.empty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    result[ids[index]] = {name, icon};
}

Bytes tw_vorn_base64_to_bytes(const std::string& text) {
    // The OpenSSL calls below take lengths as int, so longer text is refused before the casts.
    if (text.empty() || text.size() > static_cast<size_t>(INT32_MAX)) return {};
    // Four characters carry three bytes, and 8 bytes are spare: 100 characters get a buffer of 83,
    // cut to the decoded length at the end.
    Bytes out(text.size() * 3 / 4 + 8);
    BIO* b64 = BIO_new(BIO_f_base64());
    // The memory BIO reads from text without copying it, so text must stay unchanged until the
    // chain is freed.
    BIO* mem = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (!b64 || !mem) {
        BIO_free(b64);
        BIO_free(mem);
        return {};
    }
    // Without this flag the filter expects line breaks in the input and would not decode one long
    // line.
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    BIO* chain = BIO_push(b64, mem);
    const int n = BIO_read(chain, out.data(), static_cast<int>(out.size()));
    // Frees both BIOs, since b64 heads the chain that mem was pushed onto.
    BIO_free_all(chain);
    if (n <= 0) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

bool fetch_token_balances(const std::string& address, json& out, int timeout_seconds) {
    out = json::array();
    if (address.empty()) return false;
    std::string body, error;
    if (!http_get(ordinals_base + "/bsv20/" + address + "/unspent", body, error, timeout_seconds, false)) return false;
    try {
        // Parsed into a local value first, so that out is still an empty array on every false
        // return.
        json value = json::parse(body);
        if (!value.is_array()) return false;
        out = std::move(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool read_txo_token(const json& txo, std::string& id, std::string& amt, std::string& name, std::string& dec,
                    std::string& icon) {
    id.clear();
    amt.clear();
    name.clear();
    dec.clear();
    icon.clear();
    try {
        const json* data = object_member(txo, "data");
        if (!data) return false;
        // The inscription JSON counts only when it declares itself as "bsv-20"; other JSON
        // inscriptions are passed over.
        const json* insc_json = nullptr;
        if (const json* insc = object_member(*data, "insc")) {
            const json* j = object_member(*insc, "json");
            if (j && json_text(*j, "p") == "bsv-20") insc_json = j;
        }
        // The indexer's own records go before the inscription JSON, which is the source only when
        // both are absent.
        const json* source = object_member(*data, "bsv20");
        if (!source) source = object_member(*data, "bsv21");
        if (!source) source = insc_json;
        if (!source) return false;
        id = json_text(*source, "id");
        amt = normalize_decimal(read_amt_text(*source));
        name = clean_display_name(json_text(*source, "name"));
        dec = read_dec_text(*source);
        icon = json_text(*source, "icon");
        // Gaps are filled field by field: a "bsv20" record with id and amount but no icon keeps
        // both and takes the icon from the inscription.
        if (insc_json) {
            if (id.empty()) id = json_text(*insc_json, "id");
            if (name.empty()) name = clean_display_name(json_text(*insc_json, "name"));
            if (icon.empty()) icon = json_text(*insc_json, "icon");
            if (dec.empty()) dec = read_dec_text(*insc_json);
            if (amt.empty()) amt = normalize_decimal(read_amt_text(*insc_json));
        }
        return !id.empty() || !amt.empty();
    } catch (const std::exception&) {
        // Fields read before the exception stay in the outputs and still count.
        return !id.empty() || !amt.empty();
    }
}

std::string read_item_amount(const json& item) {
    if (!item.is_object()) return {};
    std::string first = read_amt_text(item);
    if (first.empty()) {
        // Negative and fractional balances are ignored: -5 or 2.5 leaves the text empty, and the
        // search goes on under "data".
        auto b = item.find("balance");
        if (b != item.end()) {
            if (b->is_string()) first = b->get<std::string>();
            else if (b->is_number_unsigned()) first = std::to_string(b->get<uint64_t>());
            else if (b->is_number_integer() && b->get<int64_t>() >= 0) first = std::to_string(b->get<int64_t>());
        }
    }
    if (first.empty()) {
        if (const json* data = object_member(item, "data")) {
            if (const json* s = object_member(*data, "bsv20")) first = read_amt_text(*s);
            if (first.empty())
                if (const json* s = object_member(*data, "bsv21")) first = read_amt_text(*s);
        }
    }
    return first.empty() ? std::string() : normalize_decimal(first);
}

// Unlike in read_item_amount, a "bsv20" object ends the search even without decimals; "bsv21" is
// asked only when there is no such object.
std::string read_item_dec(const json& item) {
    if (!item.is_object()) return {};
    std::string dec = read_dec_text(item);
    if (!dec.empty()) return dec;
    if (const json* data = object_member(item, "data")) {
        if (const json* s = object_member(*data, "bsv20")) return read_dec_text(*s);
        if (const json* s = object_member(*data, "bsv21")) return read_dec_text(*s);
    }
    return {};
}

std::string read_item_token_id(const json& item) {
    if (!item.is_object()) return {};
    std::string id = json_text(item, "id");
    // An id below 66 characters cannot be a full outpoint, so a nested record's id replaces it,
    // even with an empty text. With no nested record the short id is returned as it is.
    if (id.size() < 66) {
        if (const json* data = object_member(item, "data")) {
            if (const json* s = object_member(*data, "bsv20")) id = json_text(*s, "id");
            else if (const json* s21 = object_member(*data, "bsv21")) id = json_text(*s21, "id");
        }
    }
    return id;
}

// The balance is filed under the item's outpoint and under its txid and vout, since lookups may
// come with either; a missing vout counts as 0. Without an amount nothing is stored, not even
// decimals.
void record_item_balance(const json& item) {
    const std::string amount = read_item_amount(item);
    if (amount.empty()) return;
    const std::string dec = read_item_dec(item);
    store_balance(json_text(item, "outpoint"), amount, dec);
    const std::string txid = json_text(item, "txid");
    if (is_hex64(txid)) store_balance(txid + "_" + std::to_string(int_vout(item)), amount, dec);
}

std::string balance_amount_for(const std::string& origin, const std::string& txid, int32_t vout) {
    return balance_lookup(token_balance_amounts, origin, txid, vout);
}

std::string balance_dec_for(const std::string& origin, const std::string& txid, int32_t vout) {
    return balance_lookup(token_balance_decs, origin, txid, vout);
}

void fill_token_amounts(TwVornOrdRow& row, const Bsv20Fields& fields, const OwnedOrdinal* item) {
    row.amt = balance_amount_for(row.origin, row.txid, row.vout);
    if (row.amt.empty() && item && !item->amt.empty()) row.amt = item->amt;
    // The match is exact, so a "deploy+mint" row gets an amount only from the two sources above.
    // The decimals below are taken from the fields whatever the op.
    if (row.amt.empty() && (fields.op == "transfer" || fields.op == "mint")) row.amt = normalize_decimal(fields.amt);
    row.dec = balance_dec_for(row.origin, row.txid, row.vout);
    if (row.dec.empty() && item && !item->dec.empty()) row.dec = item->dec;
    if (row.dec.empty()) row.dec = fields.dec;
    if (row.token_id.empty() && item && !item->token_id.empty()) row.token_id = item->token_id;
}

void ingest_token_items(const AddressScanSlot& slot, const json& items, std::vector<LocalOrd>& out) {
    if (!items.is_array()) return;
    for (const json& element : items) {
        try {
            if (!element.is_object()) continue;
            // Unspent means that "spend" is absent, null or an empty string; any other value skips
            // the item.
            auto spend = element.find("spend");
            if (spend != element.end() && !spend->is_null() && !(spend->is_string() && spend->get<std::string>().empty()))
                continue;
            // Recorded before the outpoint checks, so an item that they drop can still supply a
            // row's amount.
            record_item_balance(element);
            const std::string txid = json_text(element, "txid");
            const int32_t vout = int_vout(element);
            std::string outpoint = json_text(element, "outpoint");
            if (outpoint.empty() && is_hex64(txid)) outpoint = txid + "_" + std::to_string(vout);
            if (outpoint.size() <= 65 || !is_hex64(txid)) continue;
            LocalOrd item;
            item.origin = outpoint;
            item.txid = txid;
            item.vout = vout;
            item.type = "application/bsv-20";
            item.address = json_text(element, "owner");
            if (item.address.empty()) item.address = slot.address;
            item.amt = read_item_amount(element);
            item.dec = read_item_dec(element);
            item.token_id = read_item_token_id(element);
            const std::string script_b64 = json_text(element, "script");
            if (!script_b64.empty()) {
                uint8_t hash[20];
                InscriptionEnvelope envelope;
                // The script adds what the list entry lacks: the body for the cache, name and
                // icon, and an id or decimals only where still empty. An item whose script does
                // not parse is listed without them.
                if (p2pkh_inscription(tw_vorn_base64_to_bytes(script_b64), hash, envelope)) {
                    if (!envelope.body.empty())
                        write_ord_cache(outpoint, envelope.content_type.empty() ? "application/bsv-20" : envelope.content_type,
                                        envelope.body);
                    Bsv20Fields fields;
                    if (parse_bsv20_fields(envelope.body, fields)) {
                        item.name = fields.name;
                        item.icon = fields.icon;
                        // An inscription that names no id is its own token, so its outpoint serves
                        // as the id.
                        if (item.token_id.empty()) item.token_id = fields.id.empty() ? outpoint : fields.id;
                        if (item.dec.empty()) item.dec = fields.dec;
                    }
                    if (item.name.empty()) item.name = token_display_name(envelope.secondary);
                }
            }
            out.push_back(std::move(item));
        } catch (const std::exception&) {
            // one unreadable item is left out; the rest of the list is read
        }
    }
}
