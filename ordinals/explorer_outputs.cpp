/*
 * Takes single facts out of loosely typed explorer JSON and out of scripts. The JSON readers test
 * the kind of a value before reading it and fall back to an empty, zero or positional result. A
 * scanner passes the bytes from explorer_output_script to p2pkh_inscription, and the key hash
 * found there to watch_address_for.
 */
#include "ordinals/explorer_outputs.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

using nlohmann::json;

std::string json_text(const json& obj, const char* key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int32_t explorer_output_index(const json& output, size_t position) {
    if (output.is_object()) {
        auto n = output.find("n");
        if (n != output.end() && n->is_number_integer()) {
            // An unsigned number beyond the int64_t range turns negative here and is refused by
            // the check below, so the position is used instead.
            const int64_t v = n->get<int64_t>();
            if (v >= 0 && v <= INT32_MAX) return static_cast<int32_t>(v);
        }
    }
    return position <= static_cast<size_t>(INT32_MAX) ? static_cast<int32_t>(position) : INT32_MAX;
}

int64_t explorer_output_sats(const json& output) {
    if (!output.is_object()) return 0;
    constexpr double max_sats = 21e6 * 1e8;
    // Stays -1 when neither member is a number, which the range check then turns into 0.
    double sats = -1;
    auto s = output.find("satoshis");
    auto v = output.find("value");
    if (s != output.end() && s->is_number()) sats = s->get<double>();
    else if (v != output.end() && v->is_number()) sats = v->get<double>() * 1e8;
    if (!std::isfinite(sats) || sats < 0 || sats > max_sats) return 0;
    // Rounded, not cut: a product of 0.9999999999 has to count as 1 satoshi, not 0. The range
    // check before it keeps the result within int64_t.
    return static_cast<int64_t>(std::llround(sats));
}

Bytes explorer_output_script(const json& output) {
    if (!output.is_object()) return {};
    auto spk = output.find("scriptPubKey");
    if (spk == output.end() || !spk->is_object()) return {};
    auto hex = spk->find("hex");
    if (hex == spk->end() || !hex->is_string()) return {};
    return hex_decode(hex->get<std::string>());
}

bool p2pkh_inscription(const Bytes& script, uint8_t hash20[20], InscriptionEnvelope& envelope) {
    std::memset(hash20, 0, 20);
    envelope = InscriptionEnvelope{};
    size_t pos = 0;
    // The lock takes 25 bytes, so 26 asks for at least one byte after it. A script that starts
    // with a lock is not tried in the other order.
    if (script.size() >= 26 && p2pkh_lock_at(script, 0)) {
        pos = 25;
        if (!parse_inscription_envelope(script, pos, envelope.content_type, &envelope.body, &envelope.secondary)) {
            envelope = InscriptionEnvelope{};
            return false;
        }
        std::memcpy(hash20, script.data() + 3, 20);
        return true;
    }
    // Parsing moves pos past the envelope, and the lock must start at exactly that byte.
    if (!parse_inscription_envelope(script, pos, envelope.content_type, &envelope.body, &envelope.secondary) ||
        !p2pkh_lock_at(script, pos)) {
        envelope = InscriptionEnvelope{};
        return false;
    }
    // The 20 hash bytes follow three bytes of the lock: two opcodes and the push length.
    std::memcpy(hash20, script.data() + pos + 3, 20);
    return true;
}

std::string watch_address_for(const std::vector<std::string>& addresses, const uint8_t hash20[20]) {
    for (const std::string& address : addresses) {
        uint8_t h[20];
        if (base58check_decode(address, h) && std::memcmp(h, hash20, 20) == 0) return address;
    }
    return {};
}

std::vector<std::string> folder_file_names(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // A separate code for the type query, so trouble with one entry skips that entry, while ec
        // ends the whole walk.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || type_ec) continue;
        names.push_back(it->path().filename().string());
    }
    return names;
}
