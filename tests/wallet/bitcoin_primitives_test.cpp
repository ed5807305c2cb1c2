/*
 * Checks the byte-level pieces that addresses, keys and scripts are built from, by calling each
 * function directly and comparing its output with fixed hex or text. Known keys and addresses come
 * from wallet/key_vectors.json, whose rows are read by position, so a column moved there changes
 * what is compared. Refusals are checked as carefully as results, because these functions report
 * bad input through an empty value or false. The tests share no state and can run in any order.
 */
#include "wallet/bitcoin_primitives.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

namespace {

// Keeps at most three bytes, enough for the opcode, its length bytes and perhaps some data. A
// one-byte push is only two bytes long, so the std::min keeps the end iterator inside the script.
std::string hex_of_push(size_t n) {
    Bytes script;
    push_script_data(script, Bytes(n, 0xAB));
    return hex_encode(Bytes(script.begin(), script.begin() + std::min<size_t>(script.size(), 3)));
}

}  // namespace

TEST(Hex, EncodesLowerAndDecodesEitherCase) {
    EXPECT_EQ(hex_encode(Bytes{0x0A, 0xFF}), "0aff");
    EXPECT_EQ(hex_encode(Bytes{}), "");
    EXPECT_EQ(hex_decode("0A0b"), (Bytes{0x0A, 0x0B}));
    // Malformed text and empty text both come back as an empty vector, so a caller can't tell them
    // apart from the result alone.
    for (const char* bad : {"", "abc", "0g", "zz00", " 0a"}) EXPECT_TRUE(hex_decode(bad).empty()) << bad;
}

TEST(Base58Check, PublicAddressVectorsDecodeAndEncode) {
    auto v = read_test_json("wallet/key_vectors.json");
    ASSERT_TRUE(v.is_object());
    for (const auto& row : v["addresses"]) {
        std::string address = row[0], hash_hex = row[1];
        uint8_t hash[20];
        ASSERT_TRUE(base58check_decode(address, hash)) << address;
        EXPECT_EQ(hex_encode(hash, 20), hash_hex);
        EXPECT_EQ(base58check_encode(0x00, hex_decode(hash_hex)), address);
    }
    for (const auto& address : v["script_addresses"]) {
        uint8_t hash[20];
        EXPECT_FALSE(base58check_decode(address.get<std::string>(), hash)) << "version 5 must be refused";
    }
}

TEST(Base58Check, LeadingZeroBytesBecomeOnes) {
    // The encoded payload is the version byte plus the hash, 21 zero bytes in all, and Base58
    // writes each leading zero byte as one '1'. The checksum that follows does not begin with
    // zero, so the next character differs.
    std::string text = base58check_encode(0x00, Bytes(20, 0));
    EXPECT_EQ(text.substr(0, 21), std::string(21, '1'));
    EXPECT_NE(text[21], '1');
    uint8_t hash[20];
    // Filling with 0xEE first means the zeros compared below must have been written by the
    // decoder.
    std::fill(hash, hash + 20, 0xEE);
    ASSERT_TRUE(base58check_decode(text, hash));
    EXPECT_EQ(hex_encode(hash, 20), std::string(40, '0'));
}

TEST(Base58Check, RefusesMalformedAddresses) {
    const std::string good = "1AGNa15ZQXAZUgFiqJ2i7Z2DPU2J6hW62i";
    std::string changed = good;
    // Index 10 holds 'A', so it becomes 'B'. Length and alphabet stay valid, which leaves the
    // checksum as the reason to refuse.
    changed[10] = changed[10] == 'A' ? 'B' : 'A';
    // The last entry passes its length of 33 explicitly; built from the literal alone, the string
    // would end before the zero byte and test a plain 32-character text instead.
    const std::string refused[] = {
        std::string(25, '1'),                      // too short
        good + "1",                                // 35 characters, but 26 bytes
        std::string(36, '2'),                      // too long
        "1AGNa15ZQXAZUgFiqJ2i7Z2DPU2J6hW620",      // '0' is not a digit
        "1AGNa15ZQXAZUgFiqJ2i7Z2DPU2J6hW62O",      // 'O'
        "1AGNa15ZQXAZUgFiqJ2i7Z2DPU2J6hW62I",      // 'I'
        "1AGNa15ZQXAZUgFiqJ2i7Z2DPU2J6hW62l",      // 'l'
        changed,                                   // checksum
        "Kz6UJmQACJmLtaQj5A3JAge4kVTNQ8gbvXuwbmCj7bsaabudb3RD",  // a WIF
        std::string("1AGNa15ZQXAZUgFiqJ2i7Z2DPU2J6hW6\0", 33),  // embedded zero byte
    };
    for (const auto& text : refused) {
        uint8_t hash[20] = {};
        EXPECT_FALSE(base58check_decode(text, hash)) << text;
    }
}

TEST(Wif, CompressedVectors) {
    auto v = read_test_json("wallet/key_vectors.json");
    for (const auto& row : v["wifs"]) {
        std::string wif = row[0], priv = row[1];
        EXPECT_EQ(make_wif(hex_decode(priv)), wif);
        EXPECT_EQ(wif.size(), 52u);
    }
    // One byte short of a key: the refusal is an empty string.
    EXPECT_EQ(make_wif(Bytes(31, 1)), "");
    // 0, n and n + 1 are no private keys; n - 1 is the largest one
    const Bytes n(curve_order, curve_order + 32);
    // The order ends in 0x41, so one more or one less changes only the last byte and no carry is
    // needed.
    Bytes above = n, below = n;
    above[31] += 1;
    below[31] -= 1;
    EXPECT_EQ(make_wif(Bytes(32, 0)), "");
    EXPECT_EQ(make_wif(n), "");
    EXPECT_EQ(make_wif(above), "");
    EXPECT_EQ(make_wif(Bytes(32, 0xFF)), "");
    EXPECT_EQ(make_wif(below).size(), 52u);
}

TEST(Integers, LittleEndianAndVarint) {
    Bytes b;
    // Both calls write to the same buffer, which also shows that they append: four bytes first,
    // then eight.
    append_u32_le(b, 0x01020304);
    append_u64_le(b, 0x1122334455667788ULL);
    EXPECT_EQ(hex_encode(b), "040302018877665544332211");

    // The values sit on both sides of each change of width. Up to 252 the value is its own byte;
    // from 253 a marker fd, fe or ff comes before 2, 4 or 8 little-endian bytes, so 253 gives fd,
    // then fd 00.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "00"},          {252, "fc"},           {253, "fdfd00"},
        {0xFFFF, "fdffff"}, {65536, "fe00000100"}, {0xFFFFFFFFULL, "feffffffff"},
        {0x100000000ULL, "ff0000000001000000"},
    };
    for (const auto& [value, hex] : cases) {
        Bytes out;
        append_varint(out, value);
        EXPECT_EQ(hex_encode(out), hex) << value;
    }
}

TEST(Script, DataPushesBySize) {
    Bytes empty;
    push_script_data(empty, {});
    EXPECT_EQ(hex_encode(empty), "00");
    // Up to 75 bytes the length itself is the opcode. From 76 on, 4c is followed by one length
    // byte, from 256 on 4d by two and from 65536 on 4e by four, low byte first: 256 becomes 4d 00
    // 01.
    EXPECT_EQ(hex_of_push(1), "01ab");
    EXPECT_EQ(hex_of_push(75), "4babab");
    EXPECT_EQ(hex_of_push(76), "4c4cab");
    EXPECT_EQ(hex_of_push(255), "4cffab");
    EXPECT_EQ(hex_of_push(256), "4d0001");
    EXPECT_EQ(hex_of_push(65535), "4dffff");
    Bytes big;
    push_script_data(big, Bytes(65536, 1));
    EXPECT_EQ(hex_encode(Bytes(big.begin(), big.begin() + 5)), "4e00000100");
    EXPECT_EQ(big.size(), 65536u + 5);
    Bytes one;
    push_script_data(one, Bytes{0x01});
    EXPECT_EQ(hex_encode(one), "0101") << "small numbers are data, never OP_1";
}

TEST(Script, P2pkhLockingScript) {
    uint8_t hash[20];
    ASSERT_TRUE(base58check_decode("1AGNa15ZQXAZUgFiqJ2i7Z2DPU2J6hW62i", hash));
    EXPECT_EQ(hex_encode(p2pkh_script(hash)), "76a91465a16059864a2fdbc7c99a4723a8395bc6f188eb88ac");
}

TEST(Keys, PublicKeysAndAddressesOfKnownPrivateKeys) {
    auto v = read_test_json("wallet/key_vectors.json");
    for (const auto& row : v["keys"]) {
        std::string pub;
        ASSERT_TRUE(pubkey_from_priv(row[0], pub));
        EXPECT_EQ(pub, row[1]);
        EXPECT_EQ(address_from_pubkey(pub), row[2]);
    }
    std::string upper;
    ASSERT_TRUE(pubkey_from_priv("C28A9F80738F770D527803A566CF6FC3EDF6CEA586C4FC4A5223A5AD797E1AC3", upper));
    EXPECT_EQ(upper, "033d5c2875c9bd116875a71a5db64cffcb13396b163d039b1d9327824891804334");
}

TEST(Keys, RefusedInputs) {
    // The old text shows that a refusal clears the output and does not leave a former key in it.
    std::string pub = "left over";
    EXPECT_FALSE(pubkey_from_priv(std::string(64, '0'), pub));
    EXPECT_EQ(pub, "");
    EXPECT_FALSE(pubkey_from_priv(std::string(62, '1'), pub));
    EXPECT_FALSE(pubkey_from_priv("xyz", pub));
    // the curve order n reduces to zero; n + 1 reduces to 1, whose point is G
    EXPECT_FALSE(pubkey_from_priv("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", pub));
    // make_wif refuses this same number, so the two functions accept different ranges.
    ASSERT_TRUE(pubkey_from_priv("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142", pub));
    EXPECT_EQ(pub, "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");

    const std::string uncompressed =
        "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
        "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
    // This is the same point G in its 65-byte form. It is a valid key, but an address is made only
    // from the compressed form, and the refusal is an empty string.
    EXPECT_EQ(address_from_pubkey(uncompressed), "");
    EXPECT_EQ(address_from_pubkey(""), "");
    EXPECT_EQ(address_from_pubkey("02zz"), "");
}
