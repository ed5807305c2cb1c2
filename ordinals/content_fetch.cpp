/*
 * Looks for an inscription's bytes in one source after another and stops at the first that has
 * them. The sources share a FetchContext and are chained with ||, so a false result simply means
 * "try the next". The three transaction forms end in an output script that parse_content_script
 * takes apart; the indexer delivers bare bytes, whose type has to be guessed and which bring no
 * name. Whatever succeeds passes through store_fetched_content, which takes the lock itself, so
 * requests run without it.
 */
#include "ordinals/content_fetch.h"

#include "core/service_settings.h"
#include "ordinals/bsv20_fields.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/inscription_names.h"
#include "ordinals/ord_cache.h"
#include "wallet/http_client.h"
#include "wallet/wallet_lock.h"

#include <initializer_list>
#include <mutex>

namespace {

using nlohmann::json;

// State of one fetch, passed along the sources. The two reference members are the caller's own
// outputs, so a context must not outlive the call that built it.
struct FetchContext {
    std::string outpoint;  // as the caller wrote it: the cache key
    std::string txid;
    int32_t vout = 0;
    std::string& content_type;
    Bytes& content;
};

// Under wallet_mutex: caches what was found and hands it to the caller, whether or not the cache
// keeps it (it refuses bodies over 10 MiB).
void store_fetched_content(FetchContext& ctx, const std::string& type, Bytes body, const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // The cache is written before the body is moved to the caller, since the move leaves nothing
    // to write.
    write_ord_cache(ctx.outpoint, type, body);
    if (!name.empty()) write_ord_cache_name(ctx.outpoint, name);
    ctx.content_type = type;
    ctx.content = std::move(body);
}

// Parses into locals, so a script without content leaves the caller's outputs as they were for the
// next source.
bool try_script(FetchContext& ctx, const Bytes& script) {
    std::string type, name;
    Bytes body;
    if (!parse_content_script(script, type, body, name)) return false;
    store_fetched_content(ctx, type, std::move(body), name);
    return true;
}

bool try_raw_tx(FetchContext& ctx, const Bytes& raw) {
    uint64_t value = 0;
    Bytes script;
    return raw_tx_output_script(raw, ctx.vout, value, script) && try_script(ctx, script);
}

// The error text is dropped, because the callers answer a failure by moving on to another source.
bool explorer_get(const std::string& path, std::string& body) {
    std::string error;
    return http_get(woc_base + path, body, error, 25, false);
}

bool from_tx_json(FetchContext& ctx) {
    std::string body;
    if (!explorer_get("/tx/" + ctx.txid, body)) return false;
    const json doc = json::parse(body, nullptr, false);
    if (!doc.is_object()) return false;
    auto vout = doc.find("vout");
    // The cast also deals with a negative index: it becomes a huge unsigned number and fails the
    // comparison with size().
    if (vout == doc.end() || !vout->is_array() || static_cast<size_t>(ctx.vout) >= vout->size()) return false;
    const json& output = (*vout)[static_cast<size_t>(ctx.vout)];
    if (!output.is_object()) return false;
    auto spk = output.find("scriptPubKey");
    if (spk == output.end()) return false;
    std::string hex;
    // Two shapes are accepted: an object with a "hex" member, or the hex text itself.
    if (spk->is_object()) {
        auto h = spk->find("hex");
        if (h != spk->end() && h->is_string()) hex = h->get<std::string>();
    } else if (spk->is_string()) {
        hex = spk->get<std::string>();
    }
    return !hex.empty() && try_script(ctx, hex_decode(hex));
}

bool from_tx_hex(FetchContext& ctx) {
    std::string body;
    if (!explorer_get("/tx/" + ctx.txid + "/hex", body) || body.size() <= 20) return false;
    // The tail is trimmed first, then the head: "01ab" in quotes with a line feed loses the line
    // feed and closing quote, then the opening quote. A body of nothing but such characters ends
    // up empty.
    const size_t end = body.find_last_not_of("\n\r\"");
    body.erase(end == std::string::npos ? 0 : end + 1);
    body.erase(0, body.find_first_not_of("\" "));
    return try_raw_tx(ctx, hex_decode(body));
}

// Tests the half-open range from..to. An empty range gives true, so the caller checks the length
// first.
bool is_hex_text(const std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// The answer may be hex text or the binary transaction, and the characters decide: more than 20
// hex digits between optional quotes are decoded, anything else is read as bytes.
bool from_tx_raw(FetchContext& ctx) {
    std::string body;
    if (!explorer_get("/tx/" + ctx.txid + "/raw", body) || body.size() <= 20) return false;
    const size_t from = body[0] == '"' ? 1 : 0;
    // Only the bounds move while trimming. The body stays whole for the binary reading below,
    // where a final 0A or 20 can belong to the transaction.
    size_t to = body.size();
    while (to > from && (body[to - 1] == '\n' || body[to - 1] == '\r' || body[to - 1] == '"' || body[to - 1] == ' ')) --to;
    if (to - from > 20 && is_hex_text(body, from, to)) return try_raw_tx(ctx, hex_decode(body.substr(from, to - from)));
    return try_raw_tx(ctx, Bytes(body.begin(), body.end()));
}

// A text search, not a parse: a body that opens with a brace and contains the quoted word anywhere
// counts as an error answer.
bool is_error_answer(const std::string& body) {
    return body.size() >= 7 && body[0] == '{' && body.find("\"error\"") != std::string::npos;
}

bool fetch_indexer_content(FetchContext& ctx) {
    // Built from the parsed outpoint, so nothing the caller wrote after the index reaches the path.
    const std::string origin = ctx.txid + "_" + std::to_string(ctx.vout);
    for (const std::string& url : {indexer_root() + "/content/" + origin, indexer_root() + "/api/files/inscriptions/" + origin}) {
        std::string body, error;
        if (!http_get(url, body, error, 45, false) || body.empty() || is_error_answer(body)) continue;
        Bytes content(body.begin(), body.end());
        // The type has to be taken before the next line moves the bytes away.
        const std::string type = sniff_content_type(content);
        store_fetched_content(ctx, type, std::move(content), std::string());
        return true;
    }
    return false;
}

bool bytes_start_with(const Bytes& b, std::initializer_list<uint8_t> prefix) {
    if (b.size() < prefix.size()) return false;
    size_t i = 0;
    for (uint8_t c : prefix)
        if (b[i++] != c) return false;
    return true;
}

}  // namespace

// Decides by a short prefix plus a minimum length, first match first: 89 50 alone is octet-stream,
// and the same start in eight bytes or more is image/png.
std::string sniff_content_type(const Bytes& b) {
    if (b.size() >= 8 && bytes_start_with(b, {0x89, 0x50})) return "image/png";
    if (b.size() >= 3 && bytes_start_with(b, {0xFF, 0xD8})) return "image/jpeg";
    if (b.size() >= 4 && bytes_start_with(b, {'R', 'I'})) return "image/webp";
    if (b.size() >= 4 && bytes_start_with(b, {'G', 'I'})) return "image/gif";
    if (b.size() >= 5 && bytes_start_with(b, {'%', 'P', 'D', 'F'})) return "application/pdf";
    return "application/octet-stream";
}

std::string indexer_root() {
    const std::string suffix = "/api";
    // The size test comes first because the subtraction would wrap for a base shorter than four
    // characters. A base ending in "/api/" does not match and is returned whole.
    if (ordinals_base.size() >= suffix.size() && ordinals_base.compare(ordinals_base.size() - suffix.size(), suffix.size(), suffix) == 0)
        return ordinals_base.substr(0, ordinals_base.size() - suffix.size());
    return ordinals_base;
}

bool parse_content_script(const Bytes& script, std::string& content_type, Bytes& content, std::string& name) {
    content_type.clear();
    content.clear();
    name.clear();
    InscriptionEnvelope envelope;
    // An envelope with an empty body counts as no content, so the caller goes on to its next
    // source.
    if (!locate_inscription_envelope(script, envelope) || envelope.body.empty()) return false;
    content_type = std::move(envelope.content_type);
    content = std::move(envelope.body);
    name = token_display_name(envelope.secondary);
    Bsv20Fields fields;
    // The body is parsed only when the envelope gave no name, and it is read from content because
    // envelope.body has been moved from.
    if (name.empty() && parse_bsv20_fields(content, fields)) name = fields.name;
    return true;
}

bool fetch_inscription_content(const std::string& outpoint, std::string& content_type, Bytes& content,
                               bool fetch_allowed) {
    content_type.clear();
    content.clear();
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        if (read_ord_cache(outpoint, content_type, content) && !content.empty()) return true;
        // Clears whatever an unsuccessful or empty cache read may have written, so a false result
        // does not carry a leftover type.
        content_type.clear();
        content.clear();
    }
    FetchContext ctx{outpoint, {}, 0, content_type, content};
    // Tested after the cache, so cached content is returned even when fetching is not allowed or
    // the text does not parse as an outpoint.
    if (!fetch_allowed || !parse_outpoint(outpoint, ctx.txid, ctx.vout)) return false;
    return from_tx_json(ctx) || from_tx_hex(ctx) || from_tx_raw(ctx) || fetch_indexer_content(ctx);
}

bool fetch_txo(const std::string& outpoint, json& txo) {
    txo = nullptr;
    std::string txid, body, error;
    int32_t vout = 0;
    // 64 hex digits, a separator and at least one index digit make 66 characters.
    if (outpoint.size() < 66 || !parse_outpoint(outpoint, txid, vout)) return false;
    if (!http_get(ordinals_base + "/txos/" + txid + "_" + std::to_string(vout), body, error, 12, false)) return false;
    txo = json::parse(body, nullptr, false);
    if (txo.is_object()) return true;
    // Puts null back in place of a discarded parse result or a JSON value of another kind.
    txo = nullptr;
    return false;
}
