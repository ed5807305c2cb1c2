/*
 * Turns a block explorer's reply text into txids, amounts and script data. Text is parsed without
 * exceptions, and every field is then looked up through one helper that gives null for a missing
 * key or a non-object, so odd shapes fall through to empty results. Address listing and amount
 * reading for a single output are the building blocks; the transaction-level sums and the toll
 * amount are made from them. Script data takes a separate path, from hex to bytes to the pushes
 * after OP_RETURN. No state is kept between calls.
 */
#include "letters/explorer_json.h"

#include "wallet/chain_replies.h"
#include "wallet/outpoints.h"

#include <cmath>
#include <limits>

using nlohmann::json;

namespace {

// 21,000,000 BSV: more than any output can hold, so a larger amount is a broken answer.
constexpr double kMaxSats = 2.1e15;

int64_t rounded_sats(double amount) {
    // The range is tested before rounding because llround has no defined result for a value that
    // int64 cannot hold.
    if (!std::isfinite(amount) || amount < 0 || amount > kMaxSats) return 0;
    return static_cast<int64_t>(std::llround(amount));
}

// Sums of satoshis stay far below the int64 limit for real transactions; a hostile one with
// thousands of huge outputs stops at the limit instead of wrapping.
void add_sats(int64_t& total, int64_t more) {
    // Comparing with the room left keeps the test itself from overflowing. This relies on both
    // numbers being at least 0, which rounded_sats ensures.
    if (more > std::numeric_limits<int64_t>::max() - total) total = std::numeric_limits<int64_t>::max();
    else total += more;
}

// The pointer refers into the given object and lives only as long as it does. A key holding JSON
// null still gives a non-null pointer, so callers check the type before reading a value.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void append_strings(const json& array, std::vector<std::string>& list) {
    for (const json& v : array)
        if (v.is_string()) list.push_back(v.get<std::string>());
}

// With exceptions off, broken text gives a discarded value. That is no object, so member() finds
// nothing in it.
json parse_quietly(const std::string& text) { return json::parse(text, nullptr, false); }

bool lists_address(const json& output, const std::string& address) {
    std::vector<std::string> listed;
    vout_addresses(output, listed);
    return contains_string(listed, address);
}

}  // namespace

bool contains_string(const std::vector<std::string>& list, const std::string& text) {
    for (const std::string& s : list)
        if (s == text) return true;
    return false;
}

void vout_addresses(const json& output, std::vector<std::string>& list) {
    if (!output.is_object()) return;
    if (const json* spk = member(output, "scriptPubKey"); spk && spk->is_object()) {
        // An "addresses" array wins even when it is empty; "address" is then not looked at.
        const json* many = member(*spk, "addresses");
        const json* one = member(*spk, "address");
        if (many && many->is_array()) append_strings(*many, list);
        else if (one && one->is_string()) list.push_back(one->get<std::string>());
    }
    if (const json* many = member(output, "addresses"); many && many->is_array()) append_strings(*many, list);
    if (const json* addr = member(output, "addr"); addr && addr->is_string()) list.push_back(addr->get<std::string>());
}

int64_t vout_sats(const json& output) {
    // Going through double loses nothing here: whole numbers are exact up to 2^53, about 9.0e15,
    // well above kMaxSats. A "satoshis" that is text falls through to "value", where 0.00012345
    // becomes 12345 after rounding.
    if (const json* s = member(output, "satoshis"); s && s->is_number()) return rounded_sats(s->get<double>());
    if (const json* v = member(output, "value"); v && v->is_number()) return rounded_sats(v->get<double>() * 1e8);
    return 0;
}

bool read_history_answer(const std::string& text, std::vector<std::string>& txids) {
    // Collected apart first, so a failed read leaves the caller's list alone. Success appends
    // without clearing, and an answer with no usable txid is still a successful read.
    std::vector<std::string> listed;
    if (!read_history_txids(text, listed, listed.max_size())) return false;
    // A value that is not hex is no txid, and it would later stand in a request path.
    for (std::string& id : listed)
        if (is_hex64(id)) txids.push_back(std::move(id));
    return true;
}

bool read_tx_answer(const std::string& text, const std::string& address, int64_t& sats, bool& found) {
    sats = 0;
    found = false;
    if (text.empty()) return false;
    json tx = parse_quietly(text);
    const json* outputs = member(tx, "vout");
    if (!outputs || !outputs->is_array()) return false;
    // Set before the inputs are checked, so a spend from the address itself returns true with 0
    // sats. The toll pass can then note that txid as read, whereas a false return makes it ask
    // again in a later pass.
    found = true;
    if (const json* inputs = member(tx, "vin"); inputs && inputs->is_array()) {
        for (const json& input : *inputs) {
            std::vector<std::string> from;
            if (const json* addr = member(input, "addr"); addr && addr->is_string()) from.push_back(addr->get<std::string>());
            if (const json* prev = member(input, "prevOut")) vout_addresses(*prev, from);
            if (contains_string(from, address)) return true;
        }
    }
    sats = sats_to_address(tx, address);
    return true;
}

bool tx_exists_answer(bool answered, long status, const std::string& text) {
    if (!answered) return true;
    // The status decides before the body, so a 404 that carries JSON still means the transaction
    // is absent.
    if (status == 404) return false;
    json answer = parse_quietly(text);
    // Must come before the member tests: a discarded value has no members and would otherwise
    // count as a missing transaction, which makes the toll pass drop the letter's payment.
    if (answer.is_discarded()) return true;
    return member(answer, "txid") || member(answer, "hash") || member(answer, "vout");
}

std::string script_hex_to_bytes(const std::string& hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    size_t i = 0;
    while (i + 1 < hex.size()) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        // For example "6a 02zz" gives the two bytes 6a 02: the blank is skipped, and "zz" ends the
        // loop with the earlier bytes kept.
        if (hi < 0 || lo < 0) break;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return bytes;
}

namespace {

// The pushes after OP_RETURN, or "" when the script is no OP_RETURN script or pushes nothing.
std::string pushed_data(const std::string& script) {
    // The script must not be empty, as its first byte is read unchecked; op_return_payload skips
    // empty ones.
    size_t pos = 0;
    if (static_cast<unsigned char>(script[0]) == 0x00) {
        if (script.size() < 2) return {};
        pos = 1;
    }
    if (static_cast<unsigned char>(script[pos]) != 0x6a) return {};
    ++pos;
    std::string data;
    while (pos < script.size()) {
        unsigned op = static_cast<unsigned char>(script[pos++]);
        size_t length = 0;
        if (op == 0x00) continue;
        if (op <= 0x4b) {
            length = op;
        } else if (op >= 0x4c && op <= 0x4e) {
            size_t width = op == 0x4c ? 1 : op == 0x4d ? 2 : 4;
            if (script.size() - pos < width) break;
            // Length bytes are little-endian: after 0x4d, the bytes 2c 01 give 0x2c + 0x01 * 256 =
            // 300.
            for (size_t k = 0; k < width; ++k) length |= size_t{static_cast<unsigned char>(script[pos + k])} << (8 * k);
            pos += width;
        } else {
            break;
        }
        // pos never passes the script's size, so the subtraction cannot wrap, while adding a huge
        // length to pos could where size_t has 32 bits.
        if (length > script.size() - pos) break;
        data.append(script, pos, length);
        pos += length;
    }
    return data;
}

}  // namespace

std::string op_return_payload(const json& tx) {
    const json* outputs = member(tx, "vout");
    if (!outputs || !outputs->is_array()) return {};
    for (const json& output : *outputs) {
        const json* spk = member(output, "scriptPubKey");
        const json* hex = spk ? member(*spk, "hex") : nullptr;
        // The type test comes first because get_ref throws when the value is not a string.
        if (!hex || !hex->is_string() || hex->get_ref<const std::string&>().empty()) continue;
        std::string script = script_hex_to_bytes(hex->get_ref<const std::string&>());
        if (script.empty()) continue;
        std::string data = pushed_data(script);
        if (!data.empty()) return data;
    }
    return {};
}

int64_t sats_to_address(const json& tx, const std::string& address) {
    const json* outputs = member(tx, "vout");
    if (address.empty() || !outputs || !outputs->is_array()) return 0;
    int64_t total = 0;
    for (const json& output : *outputs) {
        std::vector<std::string> listed;
        vout_addresses(output, listed);
        int64_t value = vout_sats(output);
        for (const std::string& a : listed)
            if (a == address) add_sats(total, value);
    }
    return total;
}

int64_t paid_amount(const json& tx, int64_t asked, const std::string& address) {
    const json* outputs = member(tx, "vout");
    // With 500 asked and outputs of 500 and 300 to the address, the result is 500, not 800. With
    // 700 asked no single output matches, so the full 800 is returned.
    if (asked > 0 && !address.empty() && outputs && outputs->is_array()) {
        for (const json& output : *outputs)
            if (vout_sats(output) == asked && lists_address(output, address)) return asked;
    }
    return sats_to_address(tx, address);
}
