// Own keys and addresses of an HD and a legacy wallet, with the fixed test phrase.
#include "wallet/own_keys.h"

#include "support/test_data.h"
#include "wallet/coin_test_support.h"
#include "wallet/hd_keys.h"
#include "wallet/outpoints.h"

#include <gtest/gtest.h>

namespace {

// The expected keys and addresses come from a JSON file of fixed derivation paths. TearDown
// empties house_oracles itself, because one of the tests fills that table.
struct OwnKeys : testing::Test {
    nlohmann::json paths = read_test_json("wallet/hd_fixed_paths.json");
    void SetUp() override { reset_coin_globals(); }
    void TearDown() override {
        reset_coin_globals();
        house_oracles = {};
    }
    // Rows used below: 0 is 1'/0/0, 1 is 1'/0/7, 2 is 0'/0/0, 3 and 4 are 3'/0/0 and 3'/0/1, 5 is
    // in the ordinals account, 7 on its change chain, and 8 is the identity.
    std::string row(int i, const char* field) { return paths["paths"][i][field].get<std::string>(); }
    Hash160 hash_of(const std::string& address) {
        Hash160 h{};
        EXPECT_TRUE(address_hash160(address, h)) << address;
        return h;
    }
};

}  // namespace

TEST_F(OwnKeys, KeyForAddressWalksTheAccountsUpToTheirCounters) {
    // The counter 7 is inclusive: it makes 1'/0/7 the last key searched on that account, which is
    // why row 1 is found.
    load_test_wallet("w1", 7);
    std::string priv, pub;
    Hash160 hash{};
    for (int i : {0, 1, 2, 3, 8}) {  // 1'/0/0, 1'/0/7, 0'/0/0, 3'/0/0, identity
        ASSERT_TRUE(key_for_address(row(i, "address"), priv, pub, hash)) << row(i, "path");
        EXPECT_EQ(priv, row(i, "priv"));
        EXPECT_EQ(pub, row(i, "pub"));
        EXPECT_EQ(hash, hash_of(row(i, "address")));
    }
    // 3'/0/1 only once recv[3] reaches 1; the ordinals change chain is never a coin key
    EXPECT_FALSE(key_for_address(row(4, "address"), priv, pub, hash));
    // Both strings still held the identity key from the loop, so a failed lookup has to empty
    // them.
    EXPECT_TRUE(priv.empty() && pub.empty());
    tw_vorn.recv[3] = 1;
    EXPECT_TRUE(key_for_address(row(4, "address"), priv, pub, hash));
    EXPECT_FALSE(key_for_address(row(7, "address"), priv, pub, hash));
    // Base58 is case-sensitive: a changed letter case is another (or no) address
    std::string odd = row(0, "address");
    // Swapping the case changes the address just when this character is a letter; a digit would
    // stay as it is and the lookup below would succeed.
    odd[5] = static_cast<char>(std::islower(static_cast<unsigned char>(odd[5])) ? std::toupper(odd[5]) : std::tolower(odd[5]));
    EXPECT_FALSE(key_for_address(odd, priv, pub, hash));
    EXPECT_FALSE(key_for_address("not an address", priv, pub, hash));
}

TEST_F(OwnKeys, LegacyWalletOwnsOnlyItsCurrentAddress) {
    // With hd off, the single key pair and address set here are all the wallet owns, so the HD
    // address of row 0 is refused.
    tw_vorn.hd = false;
    tw_vorn.priv = row(2, "priv");
    tw_vorn.pub = row(2, "pub");
    tw_vorn.address = row(2, "address");
    std::string priv, pub;
    Hash160 hash{};
    EXPECT_TRUE(key_for_address(row(2, "address"), priv, pub, hash));
    EXPECT_EQ(priv, row(2, "priv"));
    EXPECT_FALSE(key_for_address(row(0, "address"), priv, pub, hash));
    std::vector<std::string> own;
    own_addresses(own);
    EXPECT_EQ(own, std::vector<std::string>{row(2, "address")});
}

TEST_F(OwnKeys, OwnHashesAndTheirAddresses) {
    load_test_wallet("w1", 7);
    const Hash160 ordinals = hash_of(row(5, "address"));
    EXPECT_FALSE(is_own_hash160(ordinals, {}, nullptr)) << "the ordinals account is not change";
    TwVornUtxo input;
    // A hash outside the change accounts becomes the wallet's own in two ways: when an input being
    // spent carries it, or when it is passed as the third argument.
    input.hash160 = ordinals;
    EXPECT_TRUE(is_own_hash160(ordinals, {input}, nullptr));
    EXPECT_TRUE(is_own_hash160(ordinals, {}, &ordinals));
    EXPECT_TRUE(is_own_hash160(hash_of(row(1, "address")), {}, nullptr));
    EXPECT_TRUE(is_own_hash160(hash_of(row(8, "address")), {}, nullptr));
    EXPECT_FALSE(is_own_hash160(hash_of(row(3, "address")), {}, nullptr)) << "app addresses count only as inputs";

    EXPECT_EQ(address_for_hash160(hash_of(row(1, "address"))), row(1, "address"));
    EXPECT_EQ(address_for_hash160(hash_of(row(8, "address"))), row(8, "address"));
    EXPECT_EQ(address_for_hash160(hash_of(row(3, "address"))), "");
    // The app address could not be resolved a moment ago. An entry in the coin cache is enough to
    // turn its hash back into an address.
    coin_cache.push_back(CoinCacheEntry{row(3, "address"), {}, {}, true, false, -1});
    EXPECT_EQ(address_for_hash160(hash_of(row(3, "address"))), row(3, "address")) << "known through the cache";
}

TEST_F(OwnKeys, OwnAddressesListTheChainIdentityAndHeldOracles) {
    load_test_wallet("w1", 2);
    // an oracle row whose third address is the wallet's app address: only owned oracle addresses count
    house_oracles = {{{"1BoatSLRHtKNngkdXEeobR76b53LETtpyT", row(2, "address"), row(3, "address")}, {}, {}}};
    std::vector<std::string> own{"stale"};
    own_addresses(own);
    std::string r1, r2;
    {
        std::string priv, pub;
        derive_account_key(1, 1, priv, pub, r1);
        derive_account_key(1, 2, priv, pub, r2);
    }
    // The order is receiving addresses 0 to 2, the identity, then the owned oracle addresses, with
    // the third of the row before the second. The first oracle address is not the wallet's and is
    // left out.
    EXPECT_EQ(own, (std::vector<std::string>{row(0, "address"), r1, r2, row(8, "address"), row(3, "address"),
                                             row(2, "address")}));
    // a duplicate stays once, in its first place
    house_oracles = {{{row(0, "address"), "", ""}, {}, {}}};
    own_addresses(own);
    // Three receiving addresses and the identity make four. The repeated oracle address and the
    // empty slots add nothing.
    EXPECT_EQ(own.size(), 4u);
}
