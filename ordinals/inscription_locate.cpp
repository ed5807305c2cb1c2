/*
 * Finds where an inscription sits now, loads that output and attaches the wallet key that can
 * spend it. prepare_inscription_send runs the path in order: locate_inscription turns an origin
 * into a current outpoint, load_outpoint reads its amount, script and content from the explorer,
 * and key_for_hash160 searches the wallet for the hash in its lock. The wallet state is read under
 * wallet_mutex, which this code releases before its own explorer and indexer requests. Failure is
 * a false answer, with an error text where the signature offers one.
 */
#include "ordinals/inscription_locate.h"

#include "core/service_settings.h"
#include "ordinals/chain_caches.h"
#include "ordinals/content_fetch.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/ord_cache.h"
#include "ordinals/owned_ordinals.h"
#include "wallet/hd_keys.h"
#include "wallet/http_client.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_set>

using nlohmann::json;

namespace {

constexpr char kNotLoaded[] = "could not load that outpoint from the chain yet. Wait a few seconds.";
// Bounds the walk in locate_inscription: with one lookup for the current outpoint and up to 17 for
// its successors, a full walk makes at most 24 * 18 = 432 fetch_txo calls.
constexpr int kMaxHops = 24;
constexpr int kOutputsPerTransfer = 17;

// An output script of one of the three accepted shapes, with its P2PKH hash and inscription.
struct ScriptShape {
    Hash160 hash{};
    InscriptionEnvelope envelope;
};

// Accepts a bare lock, a lock followed by an envelope, or an envelope followed by a lock. Unlike
// locate_inscription_envelope it takes the bare lock too, with an empty envelope. After a false
// answer the shape may be partly filled.
bool read_shape(const Bytes& script, ScriptShape& shape) {
    shape = ScriptShape();
    size_t hash_at = 0;
    if (script.size() == 25 && p2pkh_lock_at(script, 0)) {
        hash_at = 3;
    } else if (script.size() > 25 && p2pkh_lock_at(script, 0)) {
        size_t pos = 25;
        if (!parse_inscription_envelope(script, pos, shape.envelope.content_type, &shape.envelope.body,
                                        &shape.envelope.secondary))
            return false;
        hash_at = 3;
    } else {
        size_t pos = 0;
        if (!parse_inscription_envelope(script, pos, shape.envelope.content_type, &shape.envelope.body,
                                        &shape.envelope.secondary) ||
            script.size() < pos + 25 || !p2pkh_lock_at(script, pos))
            return false;
        // The hash follows the three bytes 76 A9 14: an envelope that ends at position 60 puts it
        // at 63. Each branch has checked a complete lock, so the 20-byte copy stays inside the
        // script. Bytes after the trailing lock are allowed.
        hash_at = pos + 3;
    }
    std::memcpy(shape.hash.data(), script.data() + hash_at, 20);
    return true;
}

// The explorer's "value" is in BSV whatever its JSON form; 0 when missing, not a number or below
// one satoshi.
int64_t value_sats(const json& value) {
    if (!value.is_number()) return 0;
    const double bsv = value.get<double>();
    // 21 million is the coin supply limit. It also keeps the product at or below 2.1e15, which
    // fits int64_t and is below 2^53, where a double still holds every whole number.
    if (!std::isfinite(bsv) || bsv <= 0 || bsv > 21e6) return 0;
    // Decimal fractions are rarely exact in binary, so the product can land just under a whole
    // number; a plain cast would then lose a satoshi.
    return static_cast<int64_t>(std::llround(bsv * 100000000.0));
}

// Output vout of the explorer's transaction JSON: its amount and script, when the script has an
// accepted shape (the amount may be 0: the caller decides).
bool from_tx_json(const std::string& txid, int32_t vout, int64_t& sats, Bytes& script, ScriptShape& shape) {
    std::string body, error;
    if (!http_get(woc_base + "/tx/" + txid, body, error, 25, false)) return false;
    const json doc = json::parse(body, nullptr, false);
    if (!doc.is_object()) return false;
    auto outs = doc.find("vout");
    if (outs == doc.end() || !outs->is_array() || outs->size() <= static_cast<size_t>(vout)) return false;
    const json& out = (*outs)[static_cast<size_t>(vout)];
    if (!out.is_object()) return false;
    auto spk = out.find("scriptPubKey");
    if (spk == out.end() || !spk->is_object()) return false;
    auto hex = spk->find("hex");
    if (hex == spk->end() || !hex->is_string()) return false;
    const std::string& text = hex->get_ref<const std::string&>();
    // The cap holds this route to scripts just under 50,000 bytes. A longer one is left to
    // from_raw_tx, which sets no such limit here.
    if (text.empty() || text.size() > 99999) return false;
    script = hex_decode(text);
    if (script.empty() || !read_shape(script, shape)) return false;
    auto value = out.find("value");
    sats = value == out.end() ? 0 : value_sats(*value);
    return true;
}

// Output vout of the raw transaction ("/hex"): its own amount and script.
bool from_raw_tx(const std::string& txid, int32_t vout, int64_t& sats, Bytes& script, ScriptShape& shape) {
    std::string body, error;
    // Even a transaction without inputs or outputs takes 10 bytes, so 20 hex characters or fewer
    // cannot hold a usable one.
    if (!http_get(woc_base + "/tx/" + txid + "/hex", body, error, 25, false) || body.size() <= 20) return false;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == '"')) body.pop_back();
    // The answer may be wrapped as a JSON string: the loop has stripped the closing quote and line
    // ends, and this takes the opening quote before the text is decoded.
    if (!body.empty() && body.front() == '"') body.erase(0, 1);
    uint64_t value = 0;
    if (!raw_tx_output_script(hex_decode(body), vout, value, script)) return false;
    // The range is checked before the cast to a signed amount. Zero is refused at once here,
    // whereas from_tx_json passes it on to load_outpoint.
    if (value < 1 || value > static_cast<uint64_t>(INT64_MAX) || !read_shape(script, shape)) return false;
    sats = static_cast<int64_t>(value);
    return true;
}

// The indexer's origin of a txo record, lower-cased; empty when it has none or a mistyped one.
std::string txo_origin_key(const json& txo) {
    std::string origin;
    try {
        origin = read_txo_origin(txo);
    } catch (const json::exception&) {
        // An empty key cannot equal an origin key, so a mistyped record simply does not match in
        // the walk.
        return {};
    }
    for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return origin;
}

// The common form for comparing outpoints: lower case with the output number written out, so an
// origin given as a bare txid becomes "<txid>_0".
std::string lower_outpoint(const std::string& txid, int32_t vout) {
    std::string key = txid + "_" + std::to_string(vout);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void clear_outputs(TwVornUtxo& utxo, std::string& content_type, Bytes& content, std::string& secondary,
                   std::string& error) {
    init_utxo(utxo);
    content_type.clear();
    content.clear();
    secondary.clear();
    error.clear();
}

// Only a definite spent state counts. Any other answer lets the caller go on with the outpoint as
// unspent.
bool is_spent(const std::string& txid, int32_t vout) {
    std::string spender;
    return check_outpoint_spent(txid, vout, spender) == spent_state_spent;
}

}  // namespace

// Derives the wallet's addresses one by one until one decodes to the wanted hash. The outputs
// change only on a match, and priv_hex then holds a private key that the caller has to wipe.
bool key_for_hash160(const Hash160& hash160, std::string& priv_hex, std::string& pub_hex) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    tw_vorn_load_wallet();
    auto matches = [&hash160](const std::string& address) {
        uint8_t hash[20];
        return base58check_decode(address, hash) && std::memcmp(hash, hash160.data(), 20) == 0;
    };
    auto try_path = [&](const KeyPath& path) {
        std::string priv, pub, address;
        if (!derive_key_path(path, priv, pub, address)) return false;
        if (!matches(address)) {
            // A derived key that does not match is wiped at once, so the search leaves no copy of
            // it in this string.
            wipe_string(priv);
            return false;
        }
        wipe_string(priv_hex);
        priv_hex = std::move(priv);
        pub_hex = std::move(pub);
        return true;
    };
    const uint32_t h = hardened_index;
    if (tw_vorn.hd && !tw_vorn.mnemonic.empty()) {
        // The bound is inclusive: with recv[5] at 3, indexes 0 to 3 are tried.
        for (uint32_t i = 0; i <= tw_vorn.recv[5]; ++i)
            if (try_path({44 | h, 236 | h, 5 | h, 0, i})) return true;
        if (try_path({44 | h, 236 | h, 100 | h, 0, 0})) return true;
        for (uint32_t j = 0; j <= tw_vorn.recv[1]; ++j)
            if (try_path({44 | h, 236 | h, 1 | h, 0, j})) return true;
    }
    // Tried last, this is the only candidate for a wallet without a mnemonic, where the
    // derivations above are skipped.
    if (!tw_vorn.address.empty() && !tw_vorn.priv.empty() && matches(tw_vorn.address)) {
        wipe_string(priv_hex);
        priv_hex = tw_vorn.priv;
        pub_hex = tw_vorn.pub;
        return true;
    }
    return false;
}

// Asks for both the explorer's JSON and the raw transaction, and the raw one wins whenever it can
// be read. The key fields of the utxo are not set here; prepare_inscription_send fills them
// afterwards.
bool load_outpoint(const std::string& txid, int32_t vout, TwVornUtxo& utxo, std::string& content_type, Bytes& content,
                   std::string& secondary, std::string& error) {
    clear_outputs(utxo, content_type, content, secondary, error);
    // A negative vout must stop here, because from_tx_json casts it to size_t for its index.
    if (!is_hex64(txid) || vout < 0) {
        error = "bad outpoint.";
        return false;
    }
    int64_t sats = 0;
    Bytes script;
    ScriptShape shape;
    bool found = false;
    try {
        found = from_tx_json(txid, vout, sats, script, shape);
    } catch (const json::exception&) {
        // A mistyped JSON member counts as a miss, so the raw transaction can still supply the
        // output.
        found = false;
    }
    // The raw transaction states the amount the signature commits to; the explorer's decimal
    // rendering of it is only a fallback.
    int64_t raw_sats = 0;
    // Kept apart from the JSON result because from_raw_tx can write the script or shape before it
    // fails, which would spoil a usable fallback.
    Bytes raw_script;
    ScriptShape raw_shape;
    if (from_raw_tx(txid, vout, raw_sats, raw_script, raw_shape)) {
        found = true;
        sats = raw_sats;
        script = std::move(raw_script);
        shape = std::move(raw_shape);
    }
    // An amount below 1 gets here when only the JSON answered and its value was missing or
    // unusable. The output is refused, since its amount would be unknown.
    if (!found || sats < 1) {
        error = kNotLoaded;
        return false;
    }
    utxo.txid = txid;
    utxo.vout = vout;
    utxo.satoshis = sats;
    utxo.locking_script = std::move(script);
    utxo.hash160 = shape.hash;
    content_type = std::move(shape.envelope.content_type);
    content = std::move(shape.envelope.body);
    secondary = std::move(shape.envelope.secondary);
    return true;
}

// Tries the origin itself, then the outpoint recorded in the wallet, and only then follows the
// spends through the indexer, the step with the most lookups. Once the origin has parsed, txid and
// vout are written only with a found location.
bool locate_inscription(const std::string& origin, std::string& txid, int32_t& vout) {
    std::string origin_txid;
    int32_t origin_vout = 0;
    if (!parse_outpoint(origin, origin_txid, origin_vout)) return false;
    const std::string origin_key = lower_outpoint(origin_txid, origin_vout);
    if (!is_spent(origin_txid, origin_vout)) {
        txid = origin_txid;
        vout = origin_vout;
        return true;
    }
    std::string recorded_txid;
    int32_t recorded_vout = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        for (const OwnedOrdinal& item : tw_vorn.owned_ordinals) {
            // An item still recorded at the origin is passed over, because that outpoint has just
            // been found spent. Only the first other match is tried; if it is spent too, the walk
            // starts from the origin.
            if (!same_origin(item.origin, origin) || !is_hex64(item.txid) ||
                same_outpoint(item.txid, item.vout, origin_txid, origin_vout))
                continue;
            recorded_txid = item.txid;
            recorded_vout = item.vout;
            break;
        }
    }
    if (!recorded_txid.empty() && !is_spent(recorded_txid, recorded_vout)) {
        txid = recorded_txid;
        vout = recorded_vout;
        return true;
    }
    std::string current = origin_key;
    // Seeded with the start, so a chain that leads back to the origin is noticed as well.
    std::unordered_set<std::string> visited{current};
    for (int hop = 0; hop < kMaxHops; ++hop) {
        json txo;
        if (!fetch_txo(current, txo)) return false;
        // A record without a valid spending txid ends the walk, and the current outpoint is the
        // answer.
        auto spend = txo.find("spend");
        if (spend == txo.end() || !spend->is_string() || !is_hex64(spend->get<std::string>()))
            return parse_outpoint(current, txid, vout);
        const std::string spend_txid = spend->get<std::string>();
        std::string next;
        for (int k = 0; k < kOutputsPerTransfer && next.empty(); ++k) {
            json out;
            const std::string candidate = spend_txid + "_" + std::to_string(k);
            // The successor is recognised by its origin, not by its position. A lookup that fails
            // counts as no match, and the first match ends the inner loop.
            if (fetch_txo(candidate, out) && txo_origin_key(out) == origin_key) next = lower_outpoint(spend_txid, k);
        }
        // A chain that comes back to an outpoint it passed would only run out its hops.
        if (next.empty() || !visited.insert(next).second) return false;
        current = next;
    }
    return false;
}

bool prepare_inscription_send(const std::string& origin, TwVornUtxo& utxo, std::string& content_type, Bytes& content,
                              std::string& secondary, std::string& error) {
    clear_outputs(utxo, content_type, content, secondary, error);
    std::string txid;
    int32_t vout = 0;
    // Parsed here only to tell a malformed origin from one that cannot be located;
    // locate_inscription parses it again and overwrites both values.
    if (!parse_outpoint(origin, txid, vout)) {
        error = "bad inscription origin.";
        return false;
    }
    if (!locate_inscription(origin, txid, vout)) {
        error = "that inscription was already spent.";
        return false;
    }
    if (!load_outpoint(txid, vout, utxo, content_type, content, secondary, error)) return false;
    // The key is looked up by the hash in the output's own lock, so an inscription that has moved
    // to another wallet stops here.
    if (!key_for_hash160(utxo.hash160, utxo.private_key, utxo.public_key)) {
        destroy_utxo(utxo);
        error = "this wallet does not hold that inscription.";
        return false;
    }
    // After a transfer the inscription may sit in a bare P2PKH output with no envelope, so its
    // content is fetched by origin instead. A failed fetch is no error: the send goes on with
    // empty content.
    if (content.empty()) {
        std::string cached_type;
        Bytes cached;
        if (fetch_inscription_content(origin, cached_type, cached, false)) {
            content_type = std::move(cached_type);
            content = std::move(cached);
        }
    }
    return true;
}
