/*
 * Carries a Skrit letter between its struct, the signed bytes, the sealed envelope and the stored
 * Letter. On the way out, sign_skrit_letter fills in time, key and signature over skrit_preimage,
 * then seal_skrit_letter serialises the result and encrypts it twice. Signing has to come first,
 * because sealing packs whatever pub and sig hold at that moment. On the way in the steps run
 * backwards: parse the envelope, open one of its two seals, parse the bytes, check the signature
 * against a rebuilt preimage, and build the stored letter.
 */
#include "letters/skrit_letter.h"

#include "letters/bie1.h"
#include "letters/calendar_notice.h"
#include "mail/header_decode.h"
#include "wallet/session_ops.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using nlohmann::json;

// Each key here needs its branch in text_field: parse_skrit_letter writes through the returned
// pointer without a null test.
const char* const kTextKeys[] = {"body", "from", "home", "pub", "sig", "sub", "to"};

std::string* text_field(SkritSignedLetter& letter, const std::string& key) {
    if (key == "body") return &letter.body;
    if (key == "from") return &letter.from;
    if (key == "home") return &letter.home;
    if (key == "pub") return &letter.pub;
    if (key == "sig") return &letter.sig;
    if (key == "sub") return &letter.sub;
    if (key == "to") return &letter.to;
    return nullptr;
}

// The size counts bytes, not characters: "hi" becomes "2:hi|", "é" in UTF-8 becomes "2:é|" and an
// empty text "0:|". Because the length comes first, a "|" or ":" inside a text cannot move a field
// boundary.
void append_field(std::string& out, const std::string& text) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
    out += '|';
}

// Compact, raw UTF-8; std::map keeps the keys in ascending byte order. Invalid UTF-8 throws inside
// the library, which is caught here.
bool dump_compact(const json& value, std::string& out) {
    try {
        out = value.dump(-1, ' ', false, json::error_handler_t::strict);
        return true;
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
}

bool parse_object(const std::string& text, json& value) {
    // With exceptions off, malformed text yields a discarded value, which fails the object test
    // just as an array or a bare number does.
    value = json::parse(text, nullptr, false);
    return value.is_object();
}

}  // namespace

std::string skrit_preimage(const std::string& from, const std::string& to, const std::string& sub,
                           const std::string& body, int64_t ts) {
    // From "a@b", to "c@d", an empty sub, body "hi" and ts 5 give
    // "TW1|skrit|3:a@b|3:c@d|0:|2:hi|5". Any change to this layout makes existing signatures fail.
    std::string out = "TW1|skrit|";
    append_field(out, from);
    append_field(out, to);
    append_field(out, sub);
    append_field(out, body);
    out += std::to_string(ts);
    return out;
}

bool serialize_skrit_letter(const SkritSignedLetter& letter, std::string& out) {
    json value = {{"body", letter.body}, {"from", letter.from}, {"home", letter.home}, {"pub", letter.pub},
                  {"sig", letter.sig},   {"sub", letter.sub},   {"to", letter.to},     {"ts", letter.ts}};
    return dump_compact(value, out);
}

bool parse_skrit_letter(const std::string& bytes, SkritSignedLetter& letter) {
    letter = SkritSignedLetter{};
    json value;
    if (!parse_object(bytes, value)) return false;
    // Filled aside and moved over at the end, so a bad member halfway through leaves the caller's
    // letter reset, not half read.
    SkritSignedLetter read;
    for (const char* key : kTextKeys) {
        auto it = value.find(key);
        if (it == value.end()) continue;
        if (!it->is_string()) return false;
        *text_field(read, key) = it->get<std::string>();
    }
    auto ts = value.find("ts");
    if (ts != value.end()) {
        // The library counts unsigned numbers as integers too, so they are excluded here; parsed
        // text arrives in this branch only when negative.
        if (ts->is_number_integer() && !ts->is_number_unsigned()) {
            read.ts = ts->get<int64_t>();
        } else if (ts->is_number_unsigned()) {
            uint64_t u = ts->get<uint64_t>();
            if (u > static_cast<uint64_t>(INT64_MAX)) return false;
            read.ts = static_cast<int64_t>(u);
        } else if (ts->is_number_float()) {
            // 12.9 becomes 12 and -12.9 becomes -12. The range test has to precede the cast, since
            // converting a double that does not fit is undefined.
            double d = std::trunc(ts->get<double>());
            // 2^63 is exact as a double; anything at or beyond it does not fit.
            if (!(d > -9223372036854775808.0 - 1.0 && d < 9223372036854775808.0)) return false;
            read.ts = static_cast<int64_t>(d);
        } else {
            return false;
        }
    }
    letter = std::move(read);
    return true;
}

bool skrit_signature_valid(const SkritSignedLetter& letter) {
    if (letter.pub.empty()) return false;
    std::string raw = base64_decode(letter.sig);
    // The verifier gets a bare pointer without a length, so the size must be settled before the
    // call.
    if (raw.size() != 64) return false;
    return tw_vorn_verify_message(letter.pub, skrit_preimage(letter.from, letter.to, letter.sub, letter.body, letter.ts),
                                  reinterpret_cast<const uint8_t*>(raw.data()));
}

// The signature covers from, to, sub, body and ts, so changing one of them afterwards calls for
// signing again; home is not part of the preimage. When signing fails, ts is already the new time
// while pub and sig keep their former values.
bool sign_skrit_letter(SkritSignedLetter& letter, int64_t ts, std::string& error) {
    error.clear();
    letter.ts = ts;
    std::string pub, sig;
    if (!tw_vorn_sign_message(skrit_preimage(letter.from, letter.to, letter.sub, letter.body, ts), pub, sig, error))
        return false;
    letter.pub = pub;
    letter.sig = sig;
    return true;
}

std::string serialize_skrit_envelope(const SkritEnvelope& envelope) {
    // Both ciphertexts are hex, so the dump cannot meet invalid UTF-8.
    std::string out;
    dump_compact(json{{"a", envelope.a}, {"b", envelope.b}, {"p", kSkritTag}, {"v", 1}}, out);
    return out;
}

bool parse_skrit_envelope(const std::string& text, SkritEnvelope& envelope) {
    envelope = SkritEnvelope{};
    json value;
    if (!parse_object(text, value)) return false;
    auto p = value.find("p");
    // The type test must come before get_ref, which throws on a value that is not a string.
    if (p == value.end() || !p->is_string() || p->get_ref<const std::string&>() != kSkritTag) return false;
    SkritEnvelope read;
    for (auto [key, field] : {std::pair{"a", &read.a}, std::pair{"b", &read.b}}) {
        auto it = value.find(key);
        if (it == value.end()) continue;
        if (!it->is_string()) return false;
        *field = it->get<std::string>();
    }
    envelope = std::move(read);
    return true;
}

bool seal_skrit_letter(const SkritSignedLetter& letter, const std::string& recipient_pub_hex,
                       const std::string& sender_pub_hex, std::string& envelope_text) {
    envelope_text.clear();
    std::string bytes;
    SkritEnvelope envelope;
    // The first failing step ends the chain, and envelope_text stays empty even if the recipient's
    // copy was already sealed.
    if (!serialize_skrit_letter(letter, bytes) || !bie1_encrypt(bytes, recipient_pub_hex, envelope.a) ||
        !bie1_encrypt(bytes, sender_pub_hex, envelope.b))
        return false;
    envelope_text = serialize_skrit_envelope(envelope);
    return true;
}

bool open_skrit_envelope(const SkritEnvelope& envelope, const std::string& priv_hex, std::string& letter_bytes,
                         bool& opened_b) {
    opened_b = false;
    // A letter sealed twice to the same key opens here, so opened_b stays false for it; true means
    // that "a" was empty or did not open.
    if (!envelope.a.empty() && bie1_decrypt(envelope.a, priv_hex, letter_bytes)) return true;
    if (bie1_decrypt(envelope.b, priv_hex, letter_bytes)) {
        opened_b = true;
        return true;
    }
    letter_bytes.clear();
    return false;
}

Letter stored_skrit_letter(const SkritSignedLetter& letter, const std::string& txid, const std::string& shown_from,
                           bool own) {
    Letter l = init_letter();
    l.folder = "skrit";
    l.message_id = txid;
    l.from = shown_from;
    l.home = letter.home;
    l.to = letter.to;
    l.subject = letter.sub;
    l.body = letter.body;
    // Needs the body in place. Once a calendar block has been moved out, l.body is no longer the
    // exact text that l.sig was made over.
    read_calendar_lines(l);
    l.date = utc_time_text(letter.ts);
    l.signer = letter.pub;
    l.sig = letter.sig;
    l.outgoing = l.sent_copy = own;
    l.unread = !own;
    l.body_fetched = true;
    return l;
}

Letter skrit_sent_copy(const SkritSignedLetter& letter, const std::string& txid, int64_t toll_sats) {
    Letter l = stored_skrit_letter(letter, txid, letter.from, true);
    if (l.home.empty()) l.home = letter.from;
    // Letter and toll share one transaction, so the same txid serves as message_id and as pay_tx.
    l.pay_tx = txid;
    l.pay_sats = toll_sats;
    l.cal_asked = true;
    return l;
}
