/*
 * Builds and signs Bitcoin Signed Message digests and recovers public keys from ECDSA signatures.
 * The two digest functions differ only in how the length is written and share digest_with_length.
 * sign_bitcoin_message hashes and signs, then runs recover_pubkey over the possible ids until one
 * gives back the signer's own key, and packs that id with r and s as Base64.
 */
#include "wallet/signed_message.h"

#include "wallet/bitcoin_primitives.h"
#include "wallet/tx_sign.h"

#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <memory>

namespace {

// Makes the OpenSSL free function part of the deleter's type, so a unique_ptr releases its object
// on an early return without storing a function pointer.
template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const { Free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using CtxPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX_free>>;
using PointPtr = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using GroupPtr = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;

const char kMagic[] = "Bitcoin Signed Message:\n";

}  // namespace

namespace {

// SHA-256d of 0x18, the magic, the length as written by the caller, and the message.
bool digest_with_length(const Bytes& length, const std::string& message, uint8_t digest[32]) {
    Bytes pre;
    pre.reserve(25 + length.size() + message.size());
    // 0x18 is 24, the length of the magic. The copy below stops at kMagic + 24, before the
    // terminating zero, which must not be hashed.
    pre.push_back(0x18);
    pre.insert(pre.end(), kMagic, kMagic + 24);
    pre.insert(pre.end(), length.begin(), length.end());
    pre.insert(pre.end(), message.begin(), message.end());
    Bytes d = sha256d(pre);
    if (d.size() != 32) {
        std::memset(digest, 0, 32);
        return false;
    }
    std::memcpy(digest, d.data(), 32);
    return true;
}

}  // namespace

bool tw_vorn_message_digest(const std::string& message, uint8_t digest[32]) {
    // The full varint: a message of 65,536 bytes or more must not sign under a truncated length.
    Bytes length;
    append_varint(length, message.size());
    return digest_with_length(length, message, digest);
}

bool tw_vorn_message_digest_short_length(const std::string& message, uint8_t digest[32]) {
    if (message.size() < 0x10000) return tw_vorn_message_digest(message, digest);
    // A message of 70,000 bytes (0x11170) gives FD 70 11: low byte first, and the cast drops the 1
    // above the second byte. The full varint would be FE 70 11 01 00.
    const Bytes length{0xFD, static_cast<uint8_t>(message.size()), static_cast<uint8_t>(message.size() >> 8)};
    return digest_with_length(length, message, digest);
}

bool recover_pubkey(const EC_GROUP* group, const uint8_t digest[32], const BIGNUM* r, const BIGNUM* s, int recid,
                    EC_POINT* out) {
    if (!group || !digest || !r || !s || !out || recid < 0 || recid > 3) return false;
    CtxPtr ctx(BN_CTX_new());
    BnPtr n(BN_new()), p(BN_new()), x(BN_dup(r)), e(BN_bin2bn(digest, 32, nullptr)), rinv(BN_new()), u1(BN_new()),
        u2(BN_new());
    if (!ctx || !n || !p || !x || !e || !rinv || !u1 || !u2) return false;
    if (EC_GROUP_get_order(group, n.get(), ctx.get()) != 1) return false;
    if (EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, ctx.get()) != 1) return false;
    // Neither value may be zero or reach the group order n; a zero r would have no inverse further
    // down.
    if (BN_is_zero(r) || BN_is_zero(s) || BN_cmp(r, n.get()) >= 0 || BN_cmp(s, n.get()) >= 0) return false;
    // r is an x coordinate reduced modulo n. Bit 1 of the id says that n was taken off, so it is
    // added back; bit 0 later picks the odd y. Id 3 therefore means x = r + n with odd y.
    if ((recid & 2) && BN_add(x.get(), x.get(), n.get()) != 1) return false;
    if (BN_cmp(x.get(), p.get()) >= 0) return false;
    PointPtr big_r(EC_POINT_new(group));
    if (!big_r || EC_POINT_set_compressed_coordinates(group, big_r.get(), x.get(), recid & 1, ctx.get()) != 1)
        return false;
    if (!BN_mod_inverse(rinv.get(), r, n.get(), ctx.get())) return false;
    // u1 = -e / r, u2 = s / r (mod n); Q = u1*G + u2*R
    if (BN_mod_mul(u1.get(), e.get(), rinv.get(), n.get(), ctx.get()) != 1) return false;
    // Negates modulo n: with n = 7, a u1 of 3 becomes 4. Zero stays as it is, since n - 0 would
    // give n, which is not a reduced value.
    if (!BN_is_zero(u1.get()) && BN_sub(u1.get(), n.get(), u1.get()) != 1) return false;
    if (BN_mod_mul(u2.get(), s, rinv.get(), n.get(), ctx.get()) != 1) return false;
    if (EC_POINT_mul(group, out, u1.get(), big_r.get(), u2.get(), ctx.get()) != 1) return false;
    return EC_POINT_is_at_infinity(group, out) != 1;
}

bool sign_bitcoin_message(const std::string& private_key_hex, const std::string& message, std::string& signature) {
    signature.clear();
    if (private_key_hex.size() != 64) return false;
    // Decoded only to test that the hex yields 32 bytes, then wiped; the calls below take the hex
    // text.
    Bytes key = hex_decode(private_key_hex);
    const bool key_ok = key.size() == 32;
    if (!key.empty()) OPENSSL_cleanse(key.data(), key.size());
    if (!key_ok) return false;
    std::string pub_hex;
    if (!pubkey_from_priv(private_key_hex, pub_hex)) return false;
    Bytes pub = hex_decode(pub_hex);
    uint8_t digest[32];
    if (!tw_vorn_message_digest(message, digest)) return false;
    Bytes der;
    if (!ecdsa_sign_low_s(private_key_hex, digest, der)) return false;
    const unsigned char* cursor = der.data();
    SigPtr sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
    if (!sig) return false;
    const BIGNUM* r = ECDSA_SIG_get0_r(sig.get());
    const BIGNUM* s = ECDSA_SIG_get0_s(sig.get());
    GroupPtr group(EC_GROUP_new_by_curve_name(NID_secp256k1));
    CtxPtr ctx(BN_CTX_new());
    PointPtr q(group ? EC_POINT_new(group.get()) : nullptr);
    if (!group || !ctx || !q) return false;
    int recid = -1;
    // The DER signature does not carry the recovery id, so the ids are tried in turn. An id with
    // no valid point is passed over, and the comparison with pub settles which one belongs to the
    // signer.
    for (int i = 0; i < 4 && recid < 0; ++i) {
        if (!recover_pubkey(group.get(), digest, r, s, i, q.get())) continue;
        unsigned char enc[33];
        if (EC_POINT_point2oct(group.get(), q.get(), POINT_CONVERSION_COMPRESSED, enc, sizeof enc, ctx.get()) == 33 &&
            Bytes(enc, enc + 33) == pub)
            recid = i;
    }
    if (recid < 0) return false;
    unsigned char compact[65];
    compact[0] = static_cast<unsigned char>(31 + recid);
    if (BN_bn2binpad(r, compact + 1, 32) != 32 || BN_bn2binpad(s, compact + 33, 32) != 32) return false;
    // 65 bytes make 21 full groups and one of two bytes: 88 characters with a single "=" at the
    // end, plus the closing zero.
    char text[89] = {};
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text), compact, 65);
    if (n != 88) return false;
    signature.assign(text, 88);
    return true;
}
