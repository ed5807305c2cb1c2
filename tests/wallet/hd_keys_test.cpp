/*
 * Checks the key derivation against published BIP39 and BIP32 vectors and a fixture of fixed
 * wallet paths. The helpers decode extended keys and path texts into the form that the derivation
 * uses, so results are compared as hex. The later tests go through the session in tw_vorn, where a
 * phrase or a cached seed is set first and the derived keys, address and balance are read back.
 * That state is global, so the fixture resets it around each test.
 */
#include "wallet/hd_keys.h"

#include "support/test_data.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Raw bytes of a Base58Check extended key (78 bytes after the checksum is dropped).
Bytes base58_decode_check(const std::string& text) {
    static const std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    Bytes number;
    for (char c : text) {
        size_t digit = alphabet.find(c);
        if (digit == std::string::npos) return {};
        unsigned carry = static_cast<unsigned>(digit);
        // Multiplies the big-endian number by 58 and adds the digit, from the last byte to the
        // first. For zz, the first z leaves 0x39; the second starts with carry 57 + 57 * 58 =
        // 3363, which leaves 0x23 and puts the remaining 13 in front as 0x0D.
        for (auto it = number.rbegin(); it != number.rend(); ++it) {
            carry += *it * 58u;
            *it = static_cast<uint8_t>(carry);
            carry >>= 8;
        }
        while (carry) {
            number.insert(number.begin(), static_cast<uint8_t>(carry));
            carry >>= 8;
        }
    }
    // 78 bytes of key data and 4 of checksum make 82. Leading 1 digits add no bytes here, which
    // does no harm because the version bytes of an extended key do not start with zero.
    if (number.size() != 82) return {};
    Bytes body(number.begin(), number.begin() + 78);
    Bytes check = sha256d(body);
    if (!std::equal(check.begin(), check.begin() + 4, number.begin() + 78)) return {};
    return body;
}

// Private key followed by chain code, as the derivation holds them.
std::string ext_from_xprv(const std::string& xprv) {
    Bytes raw = base58_decode_check(xprv);
    if (raw.size() != 78) return {};
    // The chain code starts at byte 13, after version, depth, parent fingerprint and child number
    // (4 + 1 + 4 + 4). The key field starts at 45 with a zero byte, so the private key itself
    // starts at 46.
    return hex_encode(raw.data() + 46, 32) + hex_encode(raw.data() + 13, 32);
}

std::string pub_from_xpub(const std::string& xpub) {
    Bytes raw = base58_decode_check(xpub);
    // A public key fills all 33 bytes of the key field, so it is read from 45, without the skip of
    // one byte that a private key needs.
    return raw.size() == 78 ? hex_encode(raw.data() + 45, 33) : std::string();
}

// Turns a vector path into child numbers, with H marking a hardened step: m/0H/1 gives 0x80000000
// and 1, and m alone gives an empty list.
std::vector<uint32_t> parse_chain(const std::string& chain) {
    std::vector<uint32_t> out;
    std::stringstream in(chain);
    std::string part;
    std::getline(in, part, '/');  // "m"
    while (std::getline(in, part, '/')) {
        bool hard = !part.empty() && part.back() == 'H';
        uint32_t index = static_cast<uint32_t>(std::stoul(hard ? part.substr(0, part.size() - 1) : part));
        out.push_back(hard ? index | hardened_index : index);
    }
    return out;
}

KeyPath parse_wallet_path(const std::string& path) {
    // m/44'/236'/a'/b/c
    KeyPath out{};
    std::stringstream in(path);
    std::string part;
    std::getline(in, part, '/');
    for (int i = 0; i < 5 && std::getline(in, part, '/'); ++i) {
        bool hard = part.back() == '\'';
        uint32_t index = static_cast<uint32_t>(std::stoul(hard ? part.substr(0, part.size() - 1) : part));
        out[static_cast<size_t>(i)] = hard ? index | hardened_index : index;
    }
    return out;
}

const char* const test_phrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

class HdKeys : public testing::Test {
  protected:
    void SetUp() override { reset_wallet_globals(); }
    void TearDown() override { reset_wallet_globals(); }
};

}  // namespace

TEST_F(HdKeys, Bip39TrezorVectorsGiveTheirSeedRootKeyAndPhraseCheck) {
    const auto doc = read_test_json("wallet/bip39_trezor_english.json");
    ASSERT_EQ(doc["english"].size(), 24u);
    for (const auto& row : doc["english"]) {
        const std::string phrase = row[1];
        SCOPED_TRACE(phrase);
        uint8_t seed[64], master[64];
        // The published vectors use the passphrase TREZOR, so it has to be passed for the seeds to
        // match.
        ASSERT_TRUE(bip39_seed(phrase, "TREZOR", seed));
        EXPECT_EQ(hex_encode(seed, 64), row[2].get<std::string>());
        ASSERT_TRUE(master_key_from_seed(seed, 64, master));
        EXPECT_EQ(hex_encode(master, 64), ext_from_xprv(row[3]));
        // Only 12-word phrases are wallet phrases; the longer vectors fail on the count.
        const bool twelve = row[0].get<std::string>().size() == 32;
        EXPECT_EQ(mnemonic_is_valid(phrase), twelve);
    }
}

TEST_F(HdKeys, PhraseCheckCases) {
    const std::string p = test_phrase;
    // Twelve times abandon has the right count and known words but fails on the checksum. Its
    // entropy is all zeros, whose SHA-256 starts with the hex digit 3, so the last word must be
    // the one at index 3, about. Letter case, spaces and tabs do not matter, but a carriage return
    // is not a separator.
    struct Case {
        std::string phrase;
        bool valid;
    } cases[] = {
        {p, true},
        {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon", false},
        {p.substr(0, p.rfind(' ')), false},                                  // 11 words
        {p + " " + p, false},                                                // 24 words
        {"ABANDON Abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon ABOUT", true},
        {"  abandon\tabandon  abandon abandon abandon abandon abandon abandon abandon abandon abandon about\t ", true},
        {p + "\r", false},                                                   // CR belongs to the word
        {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon aboutt", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(mnemonic_is_valid(c.phrase), c.valid) << "[" << c.phrase << "]";
}

TEST_F(HdKeys, Bip32Vectors1And2ForCkdPriv) {
    const auto doc = read_test_json("wallet/bip32_vectors.json");
    ASSERT_EQ(doc["vectors"].size(), 2u);
    for (const auto& vector : doc["vectors"]) {
        const Bytes seed = hex_decode(vector["seed"]);
        uint8_t key[64];
        ASSERT_TRUE(master_key_from_seed(seed.data(), seed.size(), key));
        std::vector<uint32_t> walked;
        for (const auto& chain : vector["chains"]) {
            const std::string name = chain[0];
            SCOPED_TRACE(name);
            std::vector<uint32_t> indexes = parse_chain(name);
            // Each chain must be exactly one level deeper than the one before, because key holds
            // the previous result and is advanced by a single step.
            ASSERT_EQ(indexes.size(), walked.size() + (name == "m" ? 0 : 1));
            if (name != "m") {
                // The child is written to its own buffer and then copied, so the parent stays
                // intact while it is being read.
                uint8_t child[64];
                ASSERT_TRUE(ckd_priv(key, indexes.back(), child));
                std::memcpy(key, child, 64);
                walked = indexes;
            }
            EXPECT_EQ(hex_encode(key, 64), ext_from_xprv(chain[2]));
            std::string pub;
            ASSERT_TRUE(pubkey_from_priv(hex_encode(key, 32), pub));
            EXPECT_EQ(pub, pub_from_xpub(chain[1]));
        }
    }
}

TEST_F(HdKeys, CkdPrivRefusesAParentKeyThatIsNoKey) {
    // the curve order n, and n - 1 (the largest valid key); the chain code half is arbitrary
    const Bytes order = hex_decode("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141");
    struct Case {
        const char* what;
        Bytes key;
        bool ok;
    } cases[] = {
        {"zero", Bytes(32, 0), false},
        {"the order", order, false},
        {"above the order", Bytes(32, 0xFF), false},
        {"the order less one", hex_decode("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364140"), true},
    };
    for (const Case& c : cases) {
        // A hardened step hashes the private parent key and a normal step its public key, so the
        // refusal is tried on both branches.
        for (uint32_t index : {0x80000000u, 0u}) {
            uint8_t parent[64], child[64];
            std::memcpy(parent, c.key.data(), 32);
            std::memset(parent + 32, 0x42, 32);
            // The output is filled with 0x77 beforehand. Zeros after a refusal therefore show that
            // ckd_priv cleared all 64 bytes, leaving no old or partial key.
            std::memset(child, 0x77, 64);
            EXPECT_EQ(ckd_priv(parent, index, child), c.ok) << c.what << " index " << index;
            if (!c.ok) {
                EXPECT_EQ(hex_encode(child, 64), std::string(128, '0')) << c.what;
            }
        }
    }
}

TEST_F(HdKeys, DerivePathWalksFiveLevelsFromTheCachedSeed) {
    // Vector 2's seed is 64 bytes, the size the wallet caches, and its deepest chain has five levels.
    const auto vector = read_test_json("wallet/bip32_vectors.json")["vectors"][1];
    const Bytes seed = hex_decode(vector["seed"]);
    // The phrase is not a valid one, so the expected keys can only come from the planted seed.
    // With seed_ready set, the derivation must use that seed and not compute one from the phrase.
    tw_vorn.mnemonic = "planted";
    std::memcpy(tw_vorn.seed, seed.data(), 64);
    tw_vorn.seed_ready = true;
    // Entry 0 is the chain m, so entry 5 is the one with five steps, as many as a KeyPath holds.
    const auto& last = vector["chains"][5];
    std::vector<uint32_t> indexes = parse_chain(last[0]);
    KeyPath path{indexes[0], indexes[1], indexes[2], indexes[3], indexes[4]};
    std::string priv, pub, address;
    ASSERT_TRUE(derive_key_path(path, priv, pub, address));
    // The helper returns the private key followed by the chain code, and the first 64 hex digits
    // are the key.
    EXPECT_EQ(priv, ext_from_xprv(last[2]).substr(0, 64));
    EXPECT_EQ(pub, pub_from_xpub(last[1]));
    EXPECT_EQ(address, address_from_pubkey(pub));
    EXPECT_TRUE(tw_vorn.master_ready);
}

TEST_F(HdKeys, FixedPathsOfTheTestPhraseMatchAnIndependentImplementation) {
    const auto doc = read_test_json("wallet/hd_fixed_paths.json");
    tw_vorn.mnemonic = doc["mnemonic"];
    ASSERT_TRUE(check_mnemonic());
    for (const auto& row : doc["paths"]) {
        SCOPED_TRACE(row["path"].get<std::string>());
        std::string priv, pub, address;
        ASSERT_TRUE(derive_key_path(parse_wallet_path(row["path"]), priv, pub, address));
        EXPECT_EQ(priv, row["priv"].get<std::string>());
        EXPECT_EQ(pub, row["pub"].get<std::string>());
        EXPECT_EQ(address, row["address"].get<std::string>());
    }
    // The derivations above left the seed of the phrase in the session cache, where it can be
    // compared directly.
    EXPECT_EQ(hex_encode(tw_vorn.seed, 64), doc["seed"].get<std::string>());

    // The account and ordinal-change helpers name the same paths.
    std::string priv, pub, address;
    ASSERT_TRUE(derive_account_key(3, 1, priv, pub, address));
    EXPECT_EQ(address, doc["paths"][4]["address"].get<std::string>());
    ASSERT_TRUE(derive_ord_change_key(3, priv, pub, address));
    EXPECT_EQ(address, doc["paths"][7]["address"].get<std::string>());
}

// The word check ignores case, but the seed is hashed from the phrase as it is stored. Changing
// the case of a stored phrase would therefore lead to other keys and addresses, although the check
// still passes.
TEST_F(HdKeys, CapitalisedPhrasePassesTheCheckButDerivesFromItsOwnText) {
    const auto doc = read_test_json("wallet/hd_fixed_paths.json");
    std::string upper = doc["mnemonic"];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    tw_vorn.mnemonic = upper;
    EXPECT_TRUE(check_mnemonic());
    std::string priv, pub, address;
    ASSERT_TRUE(derive_account_key(1, 0, priv, pub, address));
    EXPECT_NE(address, doc["paths"][0]["address"].get<std::string>());
}

TEST_F(HdKeys, AccountAboveFiveOrNoPhraseFailsWithEmptyOutputs) {
    tw_vorn.mnemonic = test_phrase;
    // The old values show that a failed call empties its outputs, so a caller cannot go on with
    // the key from an earlier one.
    std::string priv = "old", pub = "old", address = "old";
    // 6 is the first number past the accepted accounts, which end at five.
    EXPECT_FALSE(derive_account_key(6, 0, priv, pub, address));
    EXPECT_TRUE(priv.empty() && pub.empty() && address.empty());
    tw_vorn.mnemonic.clear();
    priv = pub = address = "old";
    EXPECT_FALSE(derive_ord_change_key(0, priv, pub, address));
    EXPECT_TRUE(priv.empty() && pub.empty() && address.empty());
    EXPECT_FALSE(derive_key_path({0, 0, 0, 0, 0}, priv, pub, address));
}

TEST_F(HdKeys, ApplyHdKeysClampsShowSetsIdentityAndResetsBalanceOnlyOnAChange) {
    const auto doc = read_test_json("wallet/hd_fixed_paths.json");
    tw_vorn.mnemonic = doc["mnemonic"];
    tw_vorn.hd = true;
    // Account 1 has handed out indexes up to 7, so the requested 9 is clamped to 7 and the address
    // and key must be those of that index.
    tw_vorn.recv[1] = 7;
    tw_vorn.show = 9;
    tw_vorn.last_balance = 500;
    ASSERT_TRUE(apply_hd_keys());
    EXPECT_EQ(tw_vorn.show, 7u);
    EXPECT_EQ(tw_vorn.address, doc["paths"][1]["address"].get<std::string>());
    EXPECT_EQ(tw_vorn.priv, doc["paths"][1]["priv"].get<std::string>());
    EXPECT_EQ(tw_vorn.identity, doc["paths"][8]["address"].get<std::string>());
    EXPECT_EQ(tw_vorn.identity_pub, doc["paths"][8]["pub"].get<std::string>());
    // The session had no address before, so the new one counts as a change and the old balance of
    // 500 is dropped.
    EXPECT_EQ(tw_vorn.last_balance, -1);

    tw_vorn.last_balance = 500;
    ASSERT_TRUE(apply_hd_keys());
    EXPECT_EQ(tw_vorn.last_balance, 500) << "the same address keeps its balance";
}

TEST_F(HdKeys, ApplyHdKeysOnALegacyWalletOnlyReportsItsAddress) {
    // hd is false after the reset, so nothing is derived: the result only says whether an address
    // is present, and the private key stays empty.
    EXPECT_FALSE(apply_hd_keys());
    tw_vorn.address = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
    EXPECT_TRUE(apply_hd_keys());
    EXPECT_TRUE(tw_vorn.priv.empty());
}
