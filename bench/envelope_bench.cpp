// Reading the inscription envelopes of 10,000 real-shaped output scripts (P2PKH lock before or
// after the envelope, text, JSON token and image bodies up to 24 kB, field-5 names, MAP data
// after OP_RETURN, and plain locks among them), next to a bare walk over the same scripts' pushes
// (every opcode stepped over, every push copied out) measured in the same run.
#include "bench/bench_timing.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/inscription_script.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

volatile size_t sink;

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<Bytes> make_scripts(size_t count) {
    std::mt19937 rng(20261227);
    std::vector<Bytes> scripts;
    scripts.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint8_t hash[20];
        for (auto& b : hash) b = static_cast<uint8_t>(rng());
        const int kind = static_cast<int>(i % 10);
        if (kind == 9) {  // an ordinary coin among the inscriptions
            scripts.push_back(p2pkh_script(hash));
            continue;
        }
        std::string type = "text/plain;charset=utf-8";
        Bytes body;
        std::string name;
        std::string tag;
        if (kind <= 3) {
            type = "application/bsv-20";
            body = text_bytes(R"({"p":"bsv-20","op":"transfer","id":")" + std::string(64, 'a') + R"(_0","amt":")" +
                              std::to_string(rng() % 100000000) + "\"}");
        } else if (kind <= 6) {
            type = kind == 4 ? "image/png" : "image/webp";
            body.resize(200 + rng() % 24000);
            for (auto& b : body) b = static_cast<uint8_t>(rng());
            name = R"({"name":"Heron )" + std::to_string(i) + "\"}";
            if (kind == 6) tag = std::string(70, 'e');
        } else {
            body = text_bytes("hello from output " + std::to_string(i));
        }
        Bytes script = inscription_output_script(hash, type, body, name, tag);
        if (kind == 8) {  // the envelope first, the lock after it
            Bytes moved(script.begin() + 25, script.end());
            moved.insert(moved.end(), script.begin(), script.begin() + 25);
            script = std::move(moved);
        }
        scripts.push_back(std::move(script));
    }
    return scripts;
}

// Steps over every opcode; a push is copied out as read_push would.
size_t bare_push_walk(const Bytes& script, Bytes& data) {
    size_t pos = 0, pushes = 0;
    while (pos < script.size()) {
        const uint8_t op = script[pos];
        if (op <= 0x4E) {
            size_t at = pos;
            if (!read_push(script, at, data)) break;
            pos = at;
            ++pushes;
        } else {
            ++pos;
        }
    }
    return pushes;
}

}  // namespace

int main() {
    const std::vector<Bytes> scripts = make_scripts(10000);
    size_t bytes = 0;
    for (const auto& s : scripts) bytes += s.size();

    size_t found = 0;
    const double envelopes = seconds_per_call([&] {
        size_t n = 0;
        InscriptionEnvelope env;
        for (const auto& s : scripts) n += locate_inscription_envelope(s, env) ? 1 : 0;
        found = n;
        sink = n;
    }, 2.0, 5);
    const double walk = seconds_per_call([&] {
        size_t n = 0;
        Bytes data;
        for (const auto& s : scripts) n += bare_push_walk(s, data);
        sink = n;
    }, 2.0, 5);

    std::printf("%-34s %10.2f ms   baseline %10.2f ms   ratio %.2f   (%zu of 10000 inscriptions, %.1f MB)\n",
                "envelopes of 10000 scripts", envelopes * 1e3, walk * 1e3, envelopes / walk, found, bytes / 1e6);
    return 0;
}
