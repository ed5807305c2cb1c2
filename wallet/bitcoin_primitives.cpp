/*
 * Turns raw bytes into hashes, Base58Check text, scripts and transaction fields, and derives
 * public keys and addresses from private keys. A key becomes an address through pubkey_from_priv,
 * address_from_pubkey, hash160 and base58check_encode; make_wif ends in the same encoder, and
 * base58check_decode reverses it for version 0. The append functions and push_script_data write at
 * the end of the caller's buffer, so the order of calls is the byte order of the result. Failure
 * shows as an empty result or false. Apart from constants, calls share only the curve group, made
 * on first use.
 */
#include "wallet/bitcoin_primitives.h"

#include "core/hex_text.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <cstring>

namespace {

const char kBase58Alphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// The buffer starts at the largest digest size and is cut to the length libcrypto reports, so one
// helper serves both the 32-byte and the 20-byte hash.
Bytes digest(const EVP_MD* md, const uint8_t* data, size_t len) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    if (EVP_Digest(data, len, out.data(), &n, md, nullptr) != 1) return {};
    out.resize(n);
    return out;
}

// Building the curve is most of the cost of one key; the group is read-only once made, so every
// thread shares one.
const EC_GROUP* secp256k1_group() {
    // Initialisation of a function-level static runs once even when threads race here. The group
    // is kept for the life of the process, so callers must not free it.
    static const EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_secp256k1);
    return group;
}

}  // namespace

Bytes hex_decode(const std::string& text) {
    if (text.size() % 2 != 0) return {};
    Bytes out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = hex_digit_value(text[2 * i]), lo = hex_digit_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return {};
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return out;
}

Bytes sha256(const uint8_t* data, size_t len) { return digest(EVP_sha256(), data, len); }
Bytes sha256(const Bytes& data) { return sha256(data.data(), data.size()); }
Bytes sha256d(const Bytes& data) { return sha256(sha256(data)); }

Bytes hash160(const Bytes& data) {
    Bytes inner = sha256(data);
    // Without this check a failed SHA-256 would go on as the RIPEMD-160 of no bytes, a plausible
    // 20-byte result.
    if (inner.empty()) return {};
    return digest(EVP_ripemd160(), inner.data(), inner.size());
}

std::string base58check_encode(uint8_t version, const Bytes& payload) {
    // The payload may be a private key (a WIF): every buffer that held it or its digits is wiped.
    auto wipe = [](auto& buffer) {
        if (!buffer.empty()) OPENSSL_cleanse(buffer.data(), buffer.size());
    };
    Bytes data;
    // Room for the version byte and the 4 checksum bytes, so that no insert reallocates and leaves
    // an unwiped copy of the payload.
    data.reserve(payload.size() + 5);
    data.push_back(version);
    data.insert(data.end(), payload.begin(), payload.end());
    Bytes check = sha256d(data);
    if (check.size() < 4) {
        wipe(data);
        return {};
    }
    data.insert(data.end(), check.begin(), check.begin() + 4);
    wipe(check);

    // Leading zero bytes add nothing to the number's value and would vanish in the division; they
    // are counted here and written as one '1' each.
    size_t zeros = 0;
    while (zeros < data.size() && data[zeros] == 0) ++zeros;

    // Schoolbook division of the big-endian number by 58; inputs are a few dozen bytes.
    std::string digits;
    digits.reserve(data.size() * 2);  // 256/58 < 1.37 digits a byte: no reallocation
    Bytes number(data.begin() + zeros, data.end());
    wipe(data);
    Bytes quotient;
    quotient.reserve(number.size());
    // Each round divides the number by 58 and yields its lowest remaining digit, so digits come
    // out in reverse. Bytes 01 00 (256) leave quotient 4 and remainder 24, 'R'; then 4 leaves
    // quotient 0 and remainder 4, '5': the text is "5R". Dropping the quotient's leading zeros is
    // what finally empties the number and ends the loop.
    while (!number.empty()) {
        quotient.clear();
        unsigned remainder = 0;
        for (uint8_t byte : number) {
            unsigned acc = remainder * 256 + byte;
            uint8_t q = static_cast<uint8_t>(acc / 58);
            remainder = acc % 58;
            if (!quotient.empty() || q != 0) quotient.push_back(q);
        }
        digits.push_back(kBase58Alphabet[remainder]);
        // Wiped before the swap, because the clear() of the next round only resets the size and
        // would leave the old bytes in memory.
        wipe(number);
        number.swap(quotient);
    }
    std::string out;
    out.reserve(zeros + digits.size());
    out.assign(zeros, '1');
    // one by one: an append of a reverse range builds a temporary copy first
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) out.push_back(*it);
    wipe(digits);
    return out;
}

bool base58check_decode(const std::string& address, uint8_t hash20[20]) {
    if (address.size() < 26 || address.size() > 35) return false;
    Bytes number;  // big-endian, no leading zeros
    for (char c : address) {
        const char* at = std::strchr(kBase58Alphabet, c);
        // strchr also matches the terminating zero of the alphabet, so a zero byte inside the text
        // has to be refused separately.
        if (c == '\0' || at == nullptr) return false;
        unsigned carry = static_cast<unsigned>(at - kBase58Alphabet);
        // Multiplies the number by 58 and adds the new digit, from the lowest byte up. For "5R", 4
        // * 58 + 24 = 256 leaves byte 00 and carry 1, which the loop below puts in front: 01 00.
        for (auto it = number.rbegin(); it != number.rend(); ++it) {
            carry += static_cast<unsigned>(*it) * 58;
            *it = static_cast<uint8_t>(carry & 0xFF);
            carry >>= 8;
        }
        while (carry > 0) {
            number.insert(number.begin(), static_cast<uint8_t>(carry & 0xFF));
            carry >>= 8;
        }
    }
    // Leading '1' digits have value 0 and left no bytes in the number, so each is restored as a
    // zero byte.
    size_t ones = 0;
    while (ones < address.size() && address[ones] == '1') ++ones;
    Bytes bytes(ones, 0);
    bytes.insert(bytes.end(), number.begin(), number.end());
    // 25 bytes are the version, the 20-byte hash and the 4-byte checksum; the checksum covers the
    // first 21.
    if (bytes.size() != 25 || bytes[0] != 0x00) return false;
    Bytes check = sha256d(Bytes(bytes.begin(), bytes.begin() + 21));
    if (check.size() < 4 || !std::equal(check.begin(), check.begin() + 4, bytes.begin() + 21)) return false;
    std::memcpy(hash20, bytes.data() + 1, 20);
    return true;
}

const uint8_t curve_order[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48,
                                 0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41};

bool below_order_and_nonzero(const uint8_t key[32]) {
    static const uint8_t zero[32] = {};
    // Both sides are big-endian and equally long, so memcmp's byte order is also numeric order.
    return std::memcmp(key, curve_order, 32) < 0 && std::memcmp(key, zero, 32) != 0;
}

std::string make_wif(const Bytes& priv32) {
    if (priv32.size() != 32 || !below_order_and_nonzero(priv32.data())) return {};
    // room for the flag byte first: a reallocation would leave a copy of the key behind
    Bytes payload;
    payload.reserve(33);
    payload.assign(priv32.begin(), priv32.end());
    // The trailing 0x01 says that the key's public key is used in compressed form, the form
    // pubkey_from_priv produces.
    payload.push_back(0x01);
    std::string wif = base58check_encode(0x80, payload);
    OPENSSL_cleanse(payload.data(), payload.size());
    return wif;
}

void append_u32_le(Bytes& out, uint32_t value) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void append_u64_le(Bytes& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void append_varint(Bytes& out, uint64_t value) {
    // 0xFD to 0xFF are the length markers, so 253 itself already takes the three-byte form. 300
    // becomes FD 2C 01.
    if (value < 0xFD) {
        out.push_back(static_cast<uint8_t>(value));
    } else if (value <= 0xFFFF) {
        out.push_back(0xFD);
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    } else if (value <= 0xFFFFFFFFULL) {
        out.push_back(0xFE);
        append_u32_le(out, static_cast<uint32_t>(value));
    } else {
        out.push_back(0xFF);
        append_u64_le(out, value);
    }
}

void push_script_data(Bytes& script, const Bytes& data) {
    size_t n = data.size();
    // A length byte above 75 would be read as an opcode, since 0x4C is 76. 100 bytes of data
    // therefore start with 4C 64.
    if (n <= 75) {
        script.push_back(static_cast<uint8_t>(n));
    } else if (n <= 0xFF) {
        script.push_back(0x4C);
        script.push_back(static_cast<uint8_t>(n));
    } else if (n <= 0xFFFF) {
        script.push_back(0x4D);
        script.push_back(static_cast<uint8_t>(n));
        script.push_back(static_cast<uint8_t>(n >> 8));
    } else {
        script.push_back(0x4E);
        append_u32_le(script, static_cast<uint32_t>(n));
    }
    script.insert(script.end(), data.begin(), data.end());
}

Bytes p2pkh_script(const uint8_t hash20[20]) {
    Bytes s(25);
    s[0] = 0x76;
    s[1] = 0xA9;
    // Pushes the next 20 bytes; the hash fills offsets 3 to 22.
    s[2] = 0x14;
    std::memcpy(s.data() + 3, hash20, 20);
    s[23] = 0x88;
    s[24] = 0xAC;
    return s;
}

bool pubkey_from_priv(const std::string& priv_hex, std::string& pub_hex) {
    pub_hex.clear();
    Bytes priv = hex_decode(priv_hex);
    if (priv.size() != 32) return false;

    bool ok = false;
    const EC_GROUP* group = secp256k1_group();
    BIGNUM* d = BN_bin2bn(priv.data(), 32, nullptr);
    BN_CTX* ctx = BN_CTX_new();
    EC_POINT* point = nullptr;
    // The BIGNUM now holds its own copy, which BN_clear_free wipes below, so this one can go
    // before any check.
    OPENSSL_cleanse(priv.data(), priv.size());
    if (group && d && ctx) {
        point = EC_POINT_new(group);
        // The multiplication reduces values at or above the order; zero gives the point at infinity,
        // which has no 33-byte form and so fails below.
        if (point && EC_POINT_mul(group, point, d, nullptr, nullptr, ctx) == 1) {
            uint8_t out[65];
            size_t n = EC_POINT_point2oct(group, point, POINT_CONVERSION_COMPRESSED, out, sizeof out, ctx);
            // The point at infinity encodes to a single byte, so the length test is what rejects a
            // zero result.
            if (n == 33) {
                pub_hex = hex_encode(out, n);
                ok = true;
            }
        }
    }
    // Every path after the allocations ends here; the three free functions accept null, so a
    // partly failed setup needs no separate cleanup.
    EC_POINT_free(point);
    BN_CTX_free(ctx);
    BN_clear_free(d);
    return ok;
}

std::string address_from_pubkey(const std::string& pub_hex) {
    Bytes pub = hex_decode(pub_hex);
    // Only the length is checked, not the prefix byte or whether the point lies on the curve.
    if (pub.size() != 33) return {};
    Bytes h = hash160(pub);
    if (h.size() != 20) return {};
    return base58check_encode(0x00, h);
}
