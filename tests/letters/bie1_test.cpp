// BIE1 sealing: round trips, a ciphertext made by an independent implementation (pure Python curve
// arithmetic with the cryptography package's AES, SHA-512 and HMAC), the hex reader, and the ways a
// ciphertext or key is refused.
#include "letters/bie1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kPriv(64, '1');  // 0x1111...11
// The compressed form of the public key for kPriv: a prefix and x. The prefix is 03 because y, the
// second half of the uncompressed form below, ends in c1 and is odd.
const std::string kPub = "034f355bdcb7cc0af728ef3cceb9615d90684bb5b2ca5f859ab0f0b704075871aa";
const std::string kPubUncompressed =
    "044f355bdcb7cc0af728ef3cceb9615d90684bb5b2ca5f859ab0f0b704075871aa"
    "385b6b1b8ead809ca67454d9683fcf2ba03456d6fe2c4abe2b07f0fbdbb2f1c1";
// "Hello, Skrit!" sealed to kPub with the ephemeral scalar 0x2222...22.
const std::string kFixedCipher =
    "4249453102466d7fcae563e5cb09a0d1870bb580344804617879a14949cf22285f1bae3f2795e678782085377408a978a4"
    "155f84b24dfd9e6974b2af325ebbfba067e87d7aee6c77df8c4a8a21d0f693dc0a6c7634";

// A failed seal is reported but does not stop the calling test, which goes on with whatever is in
// out.
std::string seal(const std::string& message, const std::string& pub = kPub) {
    std::string out;
    EXPECT_TRUE(bie1_encrypt(message, pub, out));
    return out;
}

// Swaps one digit for another valid one and keeps the length, so a refusal comes from the changed
// byte and not from the hex reader.
std::string flip_hex_digit(std::string hex, size_t at) {
    hex[at] = hex[at] == '0' ? '1' : '0';
    return hex;
}

}  // namespace

TEST(Bie1, OpensTheIndependentCiphertext) {
    std::string plain = "stale";
    ASSERT_TRUE(bie1_decrypt(kFixedCipher, kPriv, plain));
    EXPECT_EQ(plain, "Hello, Skrit!");
    // Upper case and white space read the same.
    std::string messy;
    for (size_t i = 0; i < kFixedCipher.size(); ++i) {
        messy.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(kFixedCipher[i]))));
        // White space goes in after every 40 digits, so between whole bytes: a space and tab after
        // digit 40, a line break after digit 80, and so on in turn.
        if (i % 40 == 39) messy += (i % 80 == 79) ? "\r\n" : " \t";
    }
    ASSERT_TRUE(bie1_decrypt(messy, kPriv, plain));
    EXPECT_EQ(plain, "Hello, Skrit!");
}

TEST(Bie1, RoundTrips) {
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    std::string binary("\0\x01\xff\x80 text", 9);
    for (const std::string& message :
         {std::string(), std::string("a"), std::string(15, 'x'), std::string(16, 'y'), binary,
          std::string(20000, 'z')}) {
        for (const std::string& pub : {kPub, kPubUncompressed}) {
            std::string sealed = seal(message, pub);
            EXPECT_EQ(sealed.size() % 2, 0u);
            // Four bytes of magic, a 33-byte key, the padded message and a 32-byte tag. Padding is
            // always added: 15 bytes fill one block (85 in all), while 16 bytes need a second
            // (101).
            EXPECT_EQ(sealed.size() / 2, 4 + 33 + (message.size() / 16 + 1) * 16 + 32) << message.size();
            EXPECT_EQ(sealed.substr(0, 8), "42494531");
            // The ephemeral key is written compressed even when the recipient's key was given
            // uncompressed.
            EXPECT_TRUE(sealed.substr(8, 2) == "02" || sealed.substr(8, 2) == "03");
            EXPECT_EQ(sealed.find_first_not_of("0123456789abcdef"), std::string::npos);
            std::string plain;
            ASSERT_TRUE(bie1_decrypt(sealed, kPriv, plain)) << message.size();
            EXPECT_EQ(plain, message);
        }
    }
    EXPECT_EQ(seal("").size(), 2 * kBie1MinBytes);
}

TEST(Bie1, FreshEphemeralKeyEachTime) {
    std::string a = seal("same letter"), b = seal("same letter");
    EXPECT_NE(a, b);
    // Digits 8 to 73 hold the ephemeral key. Comparing them alone shows that the key itself is
    // new, not just the text sealed with it.
    EXPECT_NE(a.substr(8, 66), b.substr(8, 66));
    std::string pa, pb;
    EXPECT_TRUE(bie1_decrypt(a, kPriv, pa));
    EXPECT_TRUE(bie1_decrypt(b, kPriv, pb));
    EXPECT_EQ(pa, pb);
}

TEST(Bie1, RefusedCiphertextsAndKeys) {
    std::string sealed = seal("a letter for one reader");
    std::string other_priv(64, '2');
    // Each row spoils one thing. In hex digits the magic is 0 to 7, the ephemeral key 8 to 73,
    // then the cipher blocks and last the 64 digits of the tag; so digit 20 lies in the key and
    // digit 80 in the first block. The 84-byte row is one byte below the smallest sealed size, 85.
    struct Row {
        const char* what;
        std::string cipher, priv;
    } rows[] = {
        {"wrong key", sealed, other_priv},
        {"84 bytes", kFixedCipher.substr(0, 168), kPriv},
        {"not BIE1", "42494532" + sealed.substr(8), kPriv},
        {"changed tag byte", flip_hex_digit(sealed, sealed.size() - 1), kPriv},
        {"changed cipher byte", flip_hex_digit(sealed, 80), kPriv},
        {"changed ephemeral key byte", flip_hex_digit(sealed, 20), kPriv},
        {"ephemeral key not on the curve", sealed.substr(0, 10) + std::string(64, 'f') + sealed.substr(74), kPriv},
        {"odd hex length", sealed.substr(1), kPriv},
        {"not hex", sealed.substr(0, 100) + "zz" + sealed.substr(102), kPriv},
        {"empty", "", kPriv},
        {"31-byte key", sealed, std::string(62, '1')},
        {"33-byte key", sealed, std::string(66, '1')},
        {"zero key", sealed, std::string(64, '0')},
    };
    for (const Row& row : rows) {
        std::string plain = "stale";
        EXPECT_FALSE(bie1_decrypt(row.cipher, row.priv, plain)) << row.what;
        // A refusal must also empty the output, so a caller that misses the result cannot take old
        // text for the letter.
        EXPECT_EQ(plain, "") << row.what;
    }
}

TEST(Bie1, BadPaddingUnderAGoodTagIsRefused) {
    // One block ending in 0x00, sealed to kPub by the independent implementation with a valid tag.
    const std::string bad_padding =
        "4249453102466d7fcae563e5cb09a0d1870bb580344804617879a14949cf22285f1bae3f27bb08d5b7fb79222bbbb405f0"
        "2aad9c9edf581cbc8137ed039834801c8ab9edaabea6f3527326d0490cd28bf645158656";
    std::string plain = "stale";
    // The tag matches here, so only the padding check after decryption can refuse this one.
    EXPECT_FALSE(bie1_decrypt(bad_padding, kPriv, plain));
    EXPECT_EQ(plain, "");
}

TEST(Bie1, RefusedRecipientKeys) {
    // In turn: empty, 64 bytes without a prefix, one byte short, one byte long, an unknown prefix,
    // an x too large for the curve's field, and an odd number of digits.
    for (const std::string& pub : {std::string(), std::string(128, 'a'), kPub.substr(0, 64), kPub + "00",
                                   "05" + kPub.substr(2), "02" + std::string(64, 'f'), kPub.substr(1)}) {
        std::string out = "stale";
        EXPECT_FALSE(bie1_encrypt("x", pub, out)) << pub;
        EXPECT_EQ(out, "");
    }
}

TEST(Bie1, HexAndSharedPoint) {
    std::vector<uint8_t> bytes{9};
    EXPECT_TRUE(hex_to_bytes("", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(hex_to_bytes(" 0A\tbC\n\v\f\r ff", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0a, 0xbc, 0xff}));
    EXPECT_FALSE(hex_to_bytes("abc", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(hex_to_bytes("0g", bytes));
    // White space is dropped before counting, which leaves three digits and half a byte.
    EXPECT_FALSE(hex_to_bytes("a b c", bytes));

    // Both sides of an exchange reach the same point, from either encoding of the public key.
    std::vector<uint8_t> priv1, pub1, pub1u, priv2(32, 0x22), s1, s2, pub2;
    ASSERT_TRUE(hex_to_bytes(kPriv, priv1));
    ASSERT_TRUE(hex_to_bytes(kPub, pub1));
    ASSERT_TRUE(hex_to_bytes(kPubUncompressed, pub1u));
    ASSERT_TRUE(hex_to_bytes(kFixedCipher.substr(8, 66), pub2));  // the ephemeral key of 0x22..22
    // One side uses its private key with the other's public key, and the next line does the
    // reverse. Sealing relies on both giving the same compressed point.
    ASSERT_TRUE(ecdh_shared_point(priv2, pub1, s1));
    ASSERT_TRUE(ecdh_shared_point(priv1, pub2, s2));
    EXPECT_EQ(s1.size(), 33u);
    EXPECT_EQ(s1, s2);
    ASSERT_TRUE(ecdh_shared_point(priv2, pub1u, s2));
    EXPECT_EQ(s1, s2);
    EXPECT_FALSE(ecdh_shared_point(std::vector<uint8_t>(31, 1), pub1, s1));
    EXPECT_TRUE(s1.empty());
    EXPECT_FALSE(ecdh_shared_point(priv1, std::vector<uint8_t>(64, 1), s1));
    // A zero scalar has no usable shared point, so it is refused although its length is right.
    EXPECT_FALSE(ecdh_shared_point(std::vector<uint8_t>(32, 0), pub1, s1));
}
