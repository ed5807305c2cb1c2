/*
 * Seals a message to a public key and opens it again, with hex text at both ends. Encryption and
 * decryption meet in keys_for: the fresh scalar times the recipient's point equals the recipient's
 * scalar times the fresh point, so both sides derive the same 64 key bytes. Encryption appends
 * header, ciphertext and tag to one buffer in that order; decryption derives the keys, compares
 * the tag and only then decrypts. The curve group and the hex table are built on first use and
 * only read afterwards.
 */
#include "letters/bie1.h"

#include "core/hex_text.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <array>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kMagic[4] = {'B', 'I', 'E', '1'};
constexpr size_t kPointBytes = 33;
constexpr size_t kTagBytes = 32;
constexpr size_t kHeaderBytes = sizeof kMagic + kPointBytes;
constexpr int8_t kNotHex = -1;
constexpr int8_t kBlank = -2;

const EC_GROUP* curve() {
    static const EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_secp256k1);
    return group;
}

// Wipes a secret buffer when it goes out of scope, on every return path.
struct Wiped {
    // Not owned: the buffer has to outlive this object and must not be resized meanwhile, since
    // address and length are taken once. Declaring the object after its buffer gives the right
    // order of destruction.
    uint8_t* data;
    size_t len;
    ~Wiped() { OPENSSL_cleanse(data, len); }
};

// Scalar times `base` (the generator when null), compressed into `out` (33 bytes).
bool multiply(const uint8_t* scalar32, const EC_POINT* base, uint8_t out[kPointBytes]) {
    const EC_GROUP* group = curve();
    if (!group) return false;
    BIGNUM* d = BN_bin2bn(scalar32, 32, nullptr);
    BN_CTX* ctx = BN_CTX_new();
    EC_POINT* product = EC_POINT_new(group);
    bool ok = false;
    if (d && ctx && product) {
        // EC_POINT_mul computes n*G + m*q, so the place of the scalar decides the base: third
        // argument for the generator, fifth for a given point.
        int rc = base ? EC_POINT_mul(group, product, nullptr, base, d, ctx)
                      : EC_POINT_mul(group, product, d, nullptr, nullptr, ctx);
        // A scalar that is zero or a multiple of the group order gives infinity, which has no
        // 33-byte form.
        if (rc == 1 && EC_POINT_is_at_infinity(group, product) != 1) {
            ok = EC_POINT_point2oct(group, product, POINT_CONVERSION_COMPRESSED, out, kPointBytes, ctx) ==
                 kPointBytes;
        }
    }
    EC_POINT_free(product);
    BN_CTX_free(ctx);
    BN_clear_free(d);
    return ok;
}

// IV, AES key and HMAC key: SHA-512 of the shared point.
bool derive_keys(const uint8_t shared[kPointBytes], uint8_t keys[64]) {
    unsigned int n = 0;
    return EVP_Digest(shared, kPointBytes, keys, &n, EVP_sha512(), nullptr) == 1 && n == 64;
}

bool keys_for(const Bytes& priv, const Bytes& pub, uint8_t keys[64]);

bool tag_of(const uint8_t* hmac_key, const uint8_t* data, size_t len, uint8_t tag[kTagBytes]) {
    unsigned int n = 0;
    return HMAC(EVP_sha256(), hmac_key, 32, data, len, tag, &n) != nullptr && n == kTagBytes;
}

// AES-128-CBC with PKCS#7 padding; appends to `out`.
bool aes_cbc(bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t len, Bytes& out) {
    if (len > static_cast<size_t>(INT32_MAX) - 32) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    size_t start = out.size();
    // Padding adds 1 to 16 bytes, so this is the upper bound: 20 bytes in reserve 36, of which 16
    // + 16 = 32 are kept below. `in` must not point into `out`, because the resize may move it.
    out.resize(start + len + 16);
    int n1 = 0, n2 = 0;
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data() + start, &n1, in, static_cast<int>(len)) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + start + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        // A failed final step, such as bad padding or a length that is no multiple of 16, may
        // leave decrypted blocks here; they are wiped and `out` returns to its earlier length.
        OPENSSL_cleanse(out.data() + start, out.size() - start);
        out.resize(start);
        return false;
    }
    out.resize(start + static_cast<size_t>(n1) + static_cast<size_t>(n2));
    return true;
}

}  // namespace

bool hex_to_bytes(const std::string& text, std::vector<uint8_t>& out) {
    // Ciphertexts run to tens of kilobytes of hex: one table look-up per character.
    static const auto table = [] {
        std::array<int8_t, 256> t{};
        t.fill(kNotHex);
        for (int c = 0; c < 256; ++c) {
            if (int v = hex_digit_value(static_cast<char>(c)); v >= 0) t[c] = static_cast<int8_t>(v);
        }
        for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t[c] = kBlank;
        return t;
    }();
    out.clear();
    // Upper bound, since two digits make a byte and blanks make none; n counts the bytes really
    // written.
    out.resize(text.size() / 2);
    size_t n = 0;
    int high = -1;
    for (unsigned char c : text) {
        int v = table[c];
        if (v == kBlank) continue;
        if (v == kNotHex) {
            out.clear();
            return false;
        }
        // high keeps the first digit of a pair, with -1 for none, and survives blanks: "4 2"
        // becomes the single byte 0x42.
        if (high < 0) {
            high = v;
        } else {
            out[n++] = static_cast<uint8_t>(high << 4 | v);
            high = -1;
        }
    }
    if (high >= 0) {
        out.clear();
        return false;
    }
    out.resize(n);
    return true;
}

bool ecdh_shared_point(const std::vector<uint8_t>& priv, const std::vector<uint8_t>& pub,
                       std::vector<uint8_t>& out) {
    out.clear();
    if (priv.size() != 32 || (pub.size() != 33 && pub.size() != 65)) return false;
    const EC_GROUP* group = curve();
    if (!group) return false;
    EC_POINT* point = EC_POINT_new(group);
    bool ok = false;
    uint8_t product[kPointBytes];
    if (point && EC_POINT_oct2point(group, point, pub.data(), pub.size(), nullptr) == 1 &&
        EC_POINT_is_on_curve(group, point, nullptr) == 1 && multiply(priv.data(), point, product)) {
        out.assign(product, product + kPointBytes);
        ok = true;
    }
    OPENSSL_cleanse(product, sizeof product);
    EC_POINT_free(point);
    return ok;
}

namespace {

// The shared point is wiped as soon as the keys are drawn from it.
bool keys_for(const Bytes& priv, const Bytes& pub, uint8_t keys[64]) {
    Bytes shared;
    if (!ecdh_shared_point(priv, pub, shared)) return false;
    bool derived = derive_keys(shared.data(), keys);
    OPENSSL_cleanse(shared.data(), shared.size());
    return derived;
}

}  // namespace

bool bie1_encrypt(const std::string& message, const std::string& recipient_pub_hex, std::string& out_hex) {
    out_hex.clear();
    Bytes recipient;
    if (!hex_to_bytes(recipient_pub_hex, recipient)) return false;

    Bytes ephemeral(32, 0);
    Wiped wipe_ephemeral{ephemeral.data(), ephemeral.size()};
    // Zero is no valid scalar, so an all-zero draw is repeated, up to 8 draws in all.
    bool drawn = false;
    for (int draw = 0; draw < 8 && !drawn; ++draw) {
        if (RAND_bytes(ephemeral.data(), 32) != 1) return false;
        for (uint8_t b : ephemeral) drawn = drawn || b != 0;
    }
    if (!drawn) return false;

    uint8_t ephemeral_pub[kPointBytes];
    if (!multiply(ephemeral.data(), nullptr, ephemeral_pub)) return false;
    uint8_t keys[64];
    Wiped wipe_keys{keys, sizeof keys};
    if (!keys_for(ephemeral, recipient, keys)) return false;

    Bytes sealed;
    sealed.reserve(kHeaderBytes + message.size() + 16 + kTagBytes);
    sealed.assign(kMagic, kMagic + sizeof kMagic);
    sealed.insert(sealed.end(), ephemeral_pub, ephemeral_pub + kPointBytes);
    // The IV comes from the derived keys and is therefore not sent; the ephemeral key drawn for
    // each call is what makes it differ.
    if (!aes_cbc(true, keys + 16, keys, reinterpret_cast<const uint8_t*>(message.data()), message.size(), sealed))
        return false;
    uint8_t tag[kTagBytes];
    // The tag covers everything in the buffer so far, so it must follow the encryption and precede
    // its own append. An empty message gives 4 + 33 + 16 + 32 = 85 bytes, or 170 hex digits.
    if (!tag_of(keys + 32, sealed.data(), sealed.size(), tag)) return false;
    sealed.insert(sealed.end(), tag, tag + kTagBytes);
    out_hex = hex_encode(sealed);
    return true;
}

bool bie1_decrypt(const std::string& cipher_hex, const std::string& priv_hex, std::string& out) {
    out.clear();
    Bytes sealed;
    if (!hex_to_bytes(cipher_hex, sealed) || sealed.size() < kBie1MinBytes ||
        std::memcmp(sealed.data(), kMagic, sizeof kMagic) != 0)
        return false;
    Bytes priv;
    bool priv_ok = hex_to_bytes(priv_hex, priv);
    // Set up after hex_to_bytes, which resizes priv and may move it, yet before the size check, so
    // that a decoded key of the wrong length is wiped too.
    Wiped wipe_priv{priv.data(), priv.size()};
    if (!priv_ok || priv.size() != 32) return false;

    Bytes ephemeral(sealed.begin() + sizeof kMagic, sealed.begin() + kHeaderBytes);
    uint8_t keys[64];
    Wiped wipe_keys{keys, sizeof keys};
    if (!keys_for(priv, ephemeral, keys)) return false;

    // The minimum length keeps the subtractions from wrapping: at 85 bytes body_end is 53, which
    // leaves 16 bytes of ciphertext after the 37-byte header.
    size_t body_end = sealed.size() - kTagBytes;
    uint8_t tag[kTagBytes];
    if (!tag_of(keys + 32, sealed.data(), body_end, tag) ||
        CRYPTO_memcmp(tag, sealed.data() + body_end, kTagBytes) != 0)
        return false;

    Bytes plain;
    if (!aes_cbc(false, keys + 16, keys, sealed.data() + kHeaderBytes, body_end - kHeaderBytes, plain)) return false;
    out.assign(plain.begin(), plain.end());
    OPENSSL_cleanse(plain.data(), plain.size());
    return true;
}
