// The bare-libcrypto baseline of a public-key derivation: one scalar multiplication by G with its
// compressed encoding, on a curve made once, as a plain caller of the library would write it.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstddef>

struct BareMultiply {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_secp256k1);
    BareMultiply() = default;
    BareMultiply(const BareMultiply&) = delete;
    BareMultiply& operator=(const BareMultiply&) = delete;
    ~BareMultiply() { EC_GROUP_free(group); }
    // The encoded length (33), for the caller to keep so the work is not optimised away.
    size_t operator()(const unsigned char key[32]) const {
        BIGNUM* d = BN_bin2bn(key, 32, nullptr);
        EC_POINT* p = EC_POINT_new(group);
        EC_POINT_mul(group, p, d, nullptr, nullptr, nullptr);
        unsigned char buf[33];
        const size_t n = EC_POINT_point2oct(group, p, POINT_CONVERSION_COMPRESSED, buf, sizeof buf, nullptr);
        EC_POINT_free(p);
        BN_free(d);
        return n;
    }
};
