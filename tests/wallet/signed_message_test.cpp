/*
 * Tests Bitcoin message signing backwards: a signature is decoded, the public key is recovered
 * from it, and the address of that key must be the signer's. Published signatures and freshly made
 * ones go through the same recovery helper. That helper takes its digest from the code being
 * tested, so the digest is also compared with a preimage put together by hand. The last test
 * covers refused keys and arguments.
 */
#include "support/test_data.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/signed_message.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <cctype>

using nlohmann::json;

namespace {

// EVP_DecodeBlock counts padding as decoded zero bytes, so each trailing '=' is taken off the
// length. A compact signature of 88 characters decodes to 66 bytes and one '=' leaves 65.
// Malformed text gives an empty result.
Bytes base64_bytes(const std::string& text) {
    Bytes out(text.size());
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    size_t pad = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::string lower(std::string s) {
    // The cast to unsigned char matters because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The address a compact signature recovers to (compressed or not, by its header), empty when it
// does not recover.
std::string recovered_address(const std::string& message, const std::string& signature_b64) {
    Bytes sig = base64_bytes(signature_b64);
    if (sig.size() != 65 || sig[0] < 27 || sig[0] > 34) return {};
    // Headers 27 to 30 stand for an uncompressed key and 31 to 34 for a compressed one, with the
    // recovery id in the low two bits of header minus 27. Header 32 gives 5 & 3 = 1, compressed.
    bool compressed = sig[0] >= 31;
    int recid = (sig[0] - 27) & 3;
    uint8_t digest[32];
    tw_vorn_message_digest(message, digest);
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_secp256k1);
    BIGNUM* r = BN_bin2bn(sig.data() + 1, 32, nullptr);
    BIGNUM* s = BN_bin2bn(sig.data() + 33, 32, nullptr);
    EC_POINT* q = EC_POINT_new(group);
    std::string address;
    if (recover_pubkey(group, digest, r, s, recid, q)) {
        unsigned char enc[65];
        // The form of the key changes its hash, and so the address. The returned length is 33 or
        // 65 bytes, and just that many are hashed.
        size_t len = EC_POINT_point2oct(group, q, compressed ? POINT_CONVERSION_COMPRESSED : POINT_CONVERSION_UNCOMPRESSED,
                                        enc, sizeof enc, nullptr);
        address = base58check_encode(0x00, hash160(Bytes(enc, enc + len)));
    }
    EC_POINT_free(q);
    BN_free(r);
    BN_free(s);
    EC_GROUP_free(group);
    return address;
}

}  // namespace

TEST(SignedMessage, PublishedSignaturesRecoverTheirAddresses) {
    json rows = read_test_json("wallet/signed_message_vectors.json");
    ASSERT_TRUE(rows.is_array());
    for (const json& row : rows) {
        std::string expected = row.value("address", "");
        // A row with a private key has its expected address derived from that key, in place of the
        // address the row may carry.
        if (row.contains("private_key")) {
            std::string pub;
            ASSERT_TRUE(pubkey_from_priv(lower(row["private_key"]), pub));
            expected = address_from_pubkey(pub);
        }
        EXPECT_EQ(recovered_address(row["message"], row["signature"]), expected) << row["source"];
        // the same signature over another message recovers some other key
        EXPECT_NE(recovered_address(row["message"].get<std::string>() + ".", row["signature"]), expected);
    }
}

TEST(SignedMessage, OwnSignaturesRecoverTheSignerForShortAndLongMessages) {
    const std::string key = "c28a9f80738f770d527803a566cf6fc3edf6cea586c4fc4a5223a5ad797e1ac3";
    std::string pub;
    ASSERT_TRUE(pubkey_from_priv(key, pub));
    const std::string txid(64, 'a');
    // The lengths 64, 0, 300 and 70000 take the message length through its one-, three- and
    // five-byte forms.
    for (const std::string& message : {txid, std::string(), std::string(300, 'm'), std::string(70000, 'z')}) {
        std::string sig;
        ASSERT_TRUE(sign_bitcoin_message(key, message, sig)) << message.size();
        // 65 bytes are 21 full groups of three and two bytes over, so base64 needs 22 * 4 = 88
        // characters ending in a single '='.
        EXPECT_EQ(sig.size(), 88u);
        EXPECT_EQ(sig.back(), '=');
        Bytes raw = base64_bytes(sig);
        ASSERT_EQ(raw.size(), 65u);
        EXPECT_GE(raw[0], 31);
        EXPECT_LE(raw[0], 34);
        EXPECT_EQ(recovered_address(message, sig), address_from_pubkey(pub)) << message.size();
    }
}

TEST(SignedMessage, DigestWritesTheFullLengthVarint) {
    struct Case {
        // 252 is the longest length written as a single byte. From 253 a marker comes first, then
        // the length in little-endian order: 300 is 0x012C, so FD 2C 01, and 70000 is 0x00011170,
        // so FE 70 11 01 00.
        size_t length;
        Bytes prefix;
    } cases[] = {{64, {0x40}}, {252, {0xFC}}, {253, {0xFD, 0xFD, 0x00}}, {300, {0xFD, 0x2C, 0x01}},
                 {70000, {0xFE, 0x70, 0x11, 0x01, 0x00}}};
    for (const Case& c : cases) {
        std::string message(c.length, 'q');
        // 0x18 is 24, the length of the magic text with its newline.
        Bytes pre{0x18};
        for (char ch : std::string("Bitcoin Signed Message:\n")) pre.push_back(static_cast<uint8_t>(ch));
        pre.insert(pre.end(), c.prefix.begin(), c.prefix.end());
        pre.insert(pre.end(), message.begin(), message.end());
        uint8_t digest[32];
        tw_vorn_message_digest(message, digest);
        EXPECT_EQ(hex_encode(digest, 32), hex_encode(sha256d(pre))) << c.length;
    }
}

TEST(SignedMessage, BadKeysAndArgumentsAreRefused) {
    // Filled beforehand so that the empty check shows a refusal clears the output.
    std::string sig = "left over";
    EXPECT_FALSE(sign_bitcoin_message(std::string(62, '1'), "m", sig));
    EXPECT_TRUE(sig.empty());
    EXPECT_FALSE(sign_bitcoin_message(std::string(64, '0'), "m", sig));
    EXPECT_FALSE(sign_bitcoin_message(std::string(63, '1') + "x", "m", sig));
    EXPECT_TRUE(sig.empty());

    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_secp256k1);
    EC_POINT* q = EC_POINT_new(group);
    BIGNUM* one = BN_new();
    BN_one(one);
    uint8_t digest[32] = {1};
    // Each of the three calls spoils one argument: a recovery id outside 0 to 3, a null r, then a
    // null group.
    EXPECT_FALSE(recover_pubkey(group, digest, one, one, 4, q));
    EXPECT_FALSE(recover_pubkey(group, digest, nullptr, one, 0, q));
    EXPECT_FALSE(recover_pubkey(nullptr, digest, one, one, 0, q));
    BN_free(one);
    EC_POINT_free(q);
    EC_GROUP_free(group);
}
