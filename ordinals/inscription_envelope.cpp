/*
 * Decodes script bytes and outpoint texts, checking bounds ahead of the reads. push_length decodes
 * the push opcodes; skip_push and copy_push add the check of the data length, and
 * parse_inscription_envelope chains them along one cursor. locate_inscription_envelope chooses
 * where that cursor starts from the place of the P2PKH lock. A failed read may already have moved
 * the cursor, so callers stop at the first false.
 */
#include "ordinals/inscription_envelope.h"

#include "wallet/outpoints.h"

namespace {

constexpr uint8_t op_false = 0x00, op_pushdata1 = 0x4C, op_pushdata2 = 0x4D, op_pushdata4 = 0x4E, op_1 = 0x51,
                  op_16 = 0x60, op_if = 0x63, op_endif = 0x68;

// The length of the push whose opcode is at `pos`, with `pos` moved to its first data byte. Checks
// only the opcode and its length bytes, not the data.
bool push_length(const Bytes& script, size_t& pos, uint64_t& length) {
    if (pos >= script.size()) return false;
    const uint8_t op = script[pos++];
    size_t width = 0;
    // Up to 0x4B the opcode is itself the length, so 0x00 is a valid push of no bytes.
    if (op <= 0x4B) {
        length = op;
        return true;
    }
    if (op == op_pushdata1) width = 1;
    else if (op == op_pushdata2) width = 2;
    else if (op == op_pushdata4) width = 4;
    else return false;
    if (script.size() - pos < width) return false;
    length = 0;
    // Lengths are little-endian: 4D 2C 01 gives 0x2C + (0x01 << 8) = 300.
    for (size_t i = 0; i < width; ++i) length |= uint64_t{script[pos + i]} << (8 * i);
    pos += width;
    return true;
}

// read_push without the copy, for fields that are dropped.
bool skip_push(const Bytes& script, size_t& pos) {
    uint64_t length = 0;
    if (!push_length(script, pos, length) || length > script.size() - pos) return false;
    pos += static_cast<size_t>(length);
    return true;
}

// The data of the push at `pos`, copied into a byte vector or a text.
template <typename Out>
bool copy_push(const Bytes& script, size_t& pos, Out& out) {
    out.clear();
    uint64_t length = 0;
    // Comparing with the bytes left, rather than testing pos + length, keeps a huge PUSHDATA4
    // length from wrapping a 32-bit size_t.
    if (!push_length(script, pos, length) || length > script.size() - pos) return false;
    out.assign(script.begin() + static_cast<std::ptrdiff_t>(pos), script.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += static_cast<size_t>(length);
    return true;
}

}  // namespace

bool read_push(const Bytes& script, size_t& pos, Bytes& data) { return copy_push(script, pos, data); }

bool parse_inscription_envelope(const Bytes& script, size_t& pos, std::string& content_type, Bytes* body,
                                std::string* secondary) {
    content_type.clear();
    if (secondary) secondary->clear();
    // Six bytes are OP_FALSE, OP_IF and the shortest push of "ord" (03 6F 72 64). The loop below
    // catches a script that ends before OP_ENDIF.
    if (pos > script.size() || script.size() - pos < 6 || script[pos] != op_false || script[pos + 1] != op_if)
        return false;
    pos += 2;
    std::string marker;
    if (!copy_push(script, pos, marker) || marker != "ord") return false;

    // Held back until OP_ENDIF, so a broken envelope leaves the caller's body untouched. The
    // content type is written directly and may be set although the answer is false.
    Bytes found_body;
    std::string found_secondary;
    for (;;) {
        if (pos >= script.size()) return false;
        // The tag is one raw opcode: a field number written as a data push (01 01) is refused.
        // Pushed data is stepped over whole, so a 0x68 byte inside a body does not end the
        // envelope.
        const uint8_t tag = script[pos];
        if (tag == op_endif) break;
        ++pos;
        if (tag == op_false) {
            if (!copy_push(script, pos, found_body)) return false;
        } else if (tag >= op_1 && tag <= op_16) {
            // Field n has tag 0x50 + n, which makes op_1 + 4 = 0x55 field 5.
            const bool ok = tag == op_1       ? copy_push(script, pos, content_type)
                            : tag == op_1 + 4 ? copy_push(script, pos, found_secondary)
                                              : skip_push(script, pos);
            if (!ok) return false;
        } else {
            return false;
        }
    }
    ++pos;
    if (body) *body = std::move(found_body);
    if (secondary) *secondary = std::move(found_secondary);
    return !content_type.empty();
}

bool p2pkh_lock_at(const Bytes& script, size_t pos) {
    return pos <= script.size() && script.size() - pos >= 25 && script[pos] == 0x76 && script[pos + 1] == 0xA9 &&
           script[pos + 2] == 0x14 && script[pos + 23] == 0x88 && script[pos + 24] == 0xAC;
}

bool locate_inscription_envelope(const Bytes& script, InscriptionEnvelope& out) {
    // The parser clears the two texts itself but leaves the body alone on failure, so the body is
    // cleared here.
    out.body.clear();
    const bool lock_first = script.size() > 25 && p2pkh_lock_at(script, 0);
    size_t pos = lock_first ? 25 : 0;
    if (!parse_inscription_envelope(script, pos, out.content_type, &out.body, &out.secondary)) return false;
    return lock_first || p2pkh_lock_at(script, pos);
}

bool starts_with_hex64(const std::string& text) {
    if (text.size() < 64) return false;
    for (size_t i = 0; i < 64; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

bool parse_outpoint(const std::string& text, std::string& txid, int32_t& vout) {
    txid.clear();
    vout = 0;
    if (text.size() == 64 && is_hex64(text)) {
        txid = text;
        return true;
    }
    if (text.size() < 66 || text[64] != '_' || !starts_with_hex64(text)) return false;
    // The C library's base-10 reading, without its locale and its platform-sized long.
    size_t i = 65;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        // Checked after each digit, so n is at most 2147483648 before the next one and n * 10 + 9
        // cannot overflow 64 bits. That one value passes here and is refused below with either
        // sign.
        if (n > int64_t{2147483648}) return false;  // outside the signed 32-bit range either way
    }
    // "_-0" is therefore accepted as output 0, while "_-1" is refused.
    if (negative) n = -n;
    if (n < 0 || n > 2147483647) return false;
    txid = text.substr(0, 64);
    vout = static_cast<int32_t>(n);
    return true;
}
