// Loading plain wallet files (both builds), the wallet record's text helpers, and the refusals that
// need no DPAPI. The envelope itself is covered by the Windows tests.
#include "wallet/tw_vorn_wallet.h"

#include "core/service_settings.h"
#include "support/test_data.h"
#include "wallet/coin_snapshots.h"
#include "wallet/file_ops.h"
#include "wallet/hd_keys.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>

namespace {

// Fixture for plain wallet files: a test adjusts the document from hd_doc, writes it with put_json
// and then loads it through the bound wallet id.
class WalletLoad : public BoundWalletTest {
  protected:
    // The smallest document most of these tests start from. The phrase comes from the shared test
    // data, whose derived keys serve as the expected values.
    nlohmann::json hd_doc() {
        return {{"mnemonic", paths["mnemonic"]}, {"recv", {0, 7, 0, 0, 0, 0}}, {"show", 0}, {"version", 2}};
    }
    void put_json(const nlohmann::json& doc) { put_file(file, doc.dump(2)); }
};

}  // namespace

TEST_F(WalletLoad, PlainHdFileLoadsAndDerivesItsKeys) {
    auto doc = hd_doc();
    doc["backup"] = true;
    doc["paymail"] = "alice";
    doc["ord_avatar"] = "abc_0";
    put_json(doc);
    ASSERT_TRUE(tw_vorn_load_wallet());
    EXPECT_TRUE(tw_vorn.hd);
    EXPECT_TRUE(tw_vorn.backup);
    EXPECT_EQ(tw_vorn.paymail, "alice");
    EXPECT_EQ(tw_vorn.ord_avatar, "abc_0");
    EXPECT_EQ(tw_vorn.address, paths["paths"][0]["address"].get<std::string>());
    // Entry 8 of the test data holds the identity key, which is separate from the receiving
    // address checked above in entry 0.
    EXPECT_EQ(tw_vorn.identity_pub, paths["paths"][8]["pub"].get<std::string>());
    EXPECT_TRUE(tw_vorn.seed_ready && tw_vorn.master_ready);
}

TEST_F(WalletLoad, SecondCallReturnsAtOnceEvenWhenTheFileIsGone) {
    put_json(hd_doc());
    ASSERT_TRUE(tw_vorn_load_wallet());
    // With the file gone a second read could not succeed, so the true result can only come from
    // the session in memory.
    ASSERT_TRUE(delete_file(file));
    EXPECT_TRUE(tw_vorn_load_wallet());
}

TEST_F(WalletLoad, ANewLoadDerivesFromTheNewPhraseNotTheCachedSeed) {
    put_json(hd_doc());
    ASSERT_TRUE(tw_vorn_load_wallet());
    const std::string first = tw_vorn.address;
    // The session is dropped (as a disconnect does) and the file now holds another wallet.
    tw_vorn.priv.clear();
    tw_vorn.address.clear();
    const std::string other = "legal winner thank year wave sausage worth useful legal winner thank yellow";
    auto doc = hd_doc();
    doc["mnemonic"] = other;
    put_json(doc);
    ASSERT_TRUE(tw_vorn_load_wallet());
    EXPECT_NE(tw_vorn.address, first);
    uint8_t seed[64];
    // The expected seed is worked out afresh from the new phrase with an empty passphrase;
    // comparing all 64 bytes shows that the cached seed was replaced, not just the address.
    ASSERT_TRUE(bip39_seed(other, "", seed));
    EXPECT_EQ(hex_encode(tw_vorn.seed, 64), hex_encode(seed, 64));
}

TEST_F(WalletLoad, CountersShowAndOwnedOrdinalsAreReadWithTheirDefaults) {
    auto doc = hd_doc();
    // Three counters are given for six slots, so the rest become 0. A show of 9 lies beyond
    // recv[1], which is 4, and is brought down to 4.
    doc["recv"] = {2, 4, 9};
    doc["show"] = 9;
    // Of the four entries two remain: the one with an empty origin and the bare number are
    // skipped. Entries that leave out the flags count as created and not hidden.
    doc["ord_owned"] = nlohmann::json::array({
        {{"origin", "aa_0"}, {"txid", "aa"}, {"vout", 1}},
        {{"origin", ""}, {"txid", "bb"}},
        5,
        {{"origin", "cc_1"}, {"created", false}, {"hidden", true}, {"name", "Cat"}},
    });
    put_json(doc);
    ASSERT_TRUE(tw_vorn_load_wallet());
    EXPECT_EQ(tw_vorn.recv, (std::array<uint32_t, 6>{2, 4, 9, 0, 0, 0}));
    EXPECT_EQ(tw_vorn.show, 4u);
    ASSERT_EQ(tw_vorn.owned_ordinals.size(), 2u);
    EXPECT_EQ(tw_vorn.owned_ordinals[0].vout, 1);
    EXPECT_TRUE(tw_vorn.owned_ordinals[0].created);
    EXPECT_FALSE(tw_vorn.owned_ordinals[0].hidden);
    EXPECT_FALSE(tw_vorn.owned_ordinals[1].created);
    EXPECT_TRUE(tw_vorn.owned_ordinals[1].hidden);
    EXPECT_EQ(tw_vorn.owned_ordinals[1].name, "Cat");
}

TEST_F(WalletLoad, CountersThatNo32BitNumberHoldsArePassedOver) {
    auto doc = hd_doc();
    // 4294967296 is 2^32, one more than a uint32_t holds, and would wrap to 0 in a plain cast, as
    // -1 would wrap to the largest value. Both slots stay 0, and the 9 keeps its third place
    // instead of moving forward.
    doc["recv"] = {-1, 4294967296LL, 9};
    doc["show"] = -3;
    put_json(doc);
    ASSERT_TRUE(tw_vorn_load_wallet());
    EXPECT_EQ(tw_vorn.recv, (std::array<uint32_t, 6>{0, 0, 9, 0, 0, 0}));
    EXPECT_EQ(tw_vorn.show, 0u) << "the receive count, not a wrapped -3";
}

TEST_F(WalletLoad, LegacySingleKeyLayoutLoadsAndDerivesWhatIsMissing) {
    const auto& key = paths["paths"][2];
    // With priv alone in the file, pub and address have to be derived from it. Entry 2 of the test
    // data serves as an ordinary key with known results.
    put_json({{"priv", key["priv"]}});
    ASSERT_TRUE(tw_vorn_load_wallet());
    EXPECT_FALSE(tw_vorn.hd);
    EXPECT_EQ(tw_vorn.pub, key["pub"].get<std::string>());
    EXPECT_EQ(tw_vorn.address, key["address"].get<std::string>());
}

TEST_F(WalletLoad, LegacyKeyOfWrongLengthFailsAndKeepsFailing) {
    std::string priv = paths["paths"][2]["priv"];
    // One hex digit is missing from the key, yet the file also states an address. That address
    // must not stay in the session after the failure.
    put_json({{"priv", priv.substr(0, 63)}, {"address", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"}});
    EXPECT_FALSE(tw_vorn_load_wallet());
    EXPECT_TRUE(tw_vorn.priv.empty() && tw_vorn.address.empty());
    // The second call matters because a loaded session returns true at once: had the failed load
    // left its key or address behind, this call might take the wallet for loaded.
    EXPECT_FALSE(tw_vorn_load_wallet());
}

TEST_F(WalletLoad, WrongChecksumFailsUntilTheFileIsMended) {
    auto doc = hd_doc();
    std::string phrase = paths["mnemonic"];
    // The new last word is in the BIP39 word list, but the last word also carries the checksum
    // bits, so the phrase as a whole no longer matches.
    doc["mnemonic"] = phrase.substr(0, phrase.rfind(' ')) + " abandon";
    put_json(doc);
    EXPECT_FALSE(tw_vorn_load_wallet());
    EXPECT_TRUE(tw_vorn.mnemonic.empty());
    // The failed load left no mnemonic behind, so mending the file is enough and no reset is
    // needed before the next try.
    put_json(hd_doc());
    EXPECT_TRUE(tw_vorn_load_wallet());
}

TEST_F(WalletLoad, DamagedOrOddFilesFailWithoutStoppingAndStayAsTheyWere) {
    // An owned ordinal with a bad output number fails the whole load, unlike an entry that is no
    // object, which is skipped. 3000000000 is a whole number but lies above the int32 limit of
    // 2147483647. The last four texts cover a foreign lock, cipher text that is not hex, a missing
    // ct and a lock of the wrong type.
    const std::string cases[] = {
        "[]",
        "{\"mnemonic\": ",
        "not json",
        "{\"priv\": 5}",
        R"({"mnemonic": "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", "ord_owned": [{"origin": "a_0", "vout": "1"}]})",
        // an output number that no int32 holds is as bad as one of another type
        R"({"mnemonic": "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", "ord_owned": [{"origin": "a_0", "vout": 1e30}]})",
        R"({"mnemonic": "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", "ord_owned": [{"origin": "a_0", "vout": 3000000000}]})",
        R"({"lock": "TW-LOCK1", "ct": "00"})",
        R"({"lock": "TW-REST1", "ct": "zz"})",
        R"({"lock": "TW-REST1"})",
        R"({"lock": 7, "priv": 7})",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        // Each text starts from a clean session, so a result cannot come from the round before;
        // the reset is followed by binding the id again.
        reset_wallet_globals();
        tw_vorn.bound_wallet_id = wallet_id;
        put_file(file, text);
        // An exception that escaped from parsing or from a type mismatch would end the test here,
        // so the plain false also shows that such errors are caught.
        EXPECT_FALSE(tw_vorn_load_wallet());
        EXPECT_FALSE(tw_vorn_has_key());
        EXPECT_EQ(get_file(file), text);
    }
}

TEST_F(WalletLoad, SealBesideTheFileOrAnUnsafeIdRefusesTheLoad) {
    put_json(hd_doc());
    // The wallet file itself is good, so the refusal can only come from the seal beside it.
    put_file(file + ".seal", "");
    EXPECT_FALSE(tw_vorn_load_wallet());
    EXPECT_TRUE(wallet_is_locked());
    reset_wallet_globals();
    // Used as a folder name, this id would lead out of the wallets folder, so no path may be built
    // from it.
    tw_vorn.bound_wallet_id = "..";
    EXPECT_FALSE(tw_vorn_load_wallet());
    EXPECT_TRUE(current_wallet_file().empty()) << "an unsafe id names no file, not the legacy one";
}

TEST_F(WalletLoad, SpentSnapshotIsMergedOnLoad) {
    // An outpoint already known before the load has to survive it: the snapshot is added to the
    // set and does not replace it. From the file just "ab:1" is taken; the empty string and the
    // number are passed over.
    spent_outpoints.insert("kept:0");
    put_file(data.root + "/ord_snap/" + std::string(wallet_id) + "_spent.json",
             R"({"outpoints": ["", 3, "ab:1"]})");
    put_json(hd_doc());
    ASSERT_TRUE(tw_vorn_load_wallet());
    EXPECT_EQ(spent_outpoints, (std::unordered_set<std::string>{"kept:0", "ab:1"}));
}

TEST_F(WalletLoad, CacheKeyFollowsIdThenIdentityThenAddress) {
    // The first non-empty value of id, identity and address wins, with "wallet" when there is
    // none. Characters such as '.' and '-' turn into '_', and the 100 characters of the last case
    // are cut to 80.
    struct Case {
        std::string id, identity, address, key;
    } cases[] = {
        {"w1700000000000", "1Id", "1Ad", "w1700000000000"},
        {"a.b-c", "", "", "a_b_c"},
        {"", "1Id", "1Ad", "1Id"},
        {"", "", "1Ad", "1Ad"},
        {"", "", "", "wallet"},
        {std::string(100, 'x'), "", "", std::string(80, 'x')},
    };
    for (const auto& c : cases) {
        tw_vorn.bound_wallet_id = c.id;
        tw_vorn.identity = c.identity;
        tw_vorn.address = c.address;
        EXPECT_EQ(wallet_cache_key(), c.key);
    }
}

TEST(WalletRecord, NormalizeHandleCases) {
    // Only the program's own host is taken off a handle, so "@$Alice" with that host becomes
    // "alice" while bob keeps example.com. The address keeps its capitals because Base58 is
    // case-sensitive, and lower-casing it would break it.
    const std::string house = "@" + house_host;
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  @$Alice" + house + " ", "alice"},
        {"$@bob@Example.COM", "bob@example.com"},
        {"1BoatSLRHtKNngkdXEeobR76b53LETtpyT", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"},
        {"@@@", ""},
        {"\tCarol\r\n", "carol"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_handle(c.in), c.out) << c.in;
}

TEST(WalletRecord, ContactsAreNormalisedAndNotesCutOnACharacterBoundary) {
    tw_vorn = TwVornSession{};
    // The two-byte character fills bytes 80 and 81, so a cut at 80 would split it. The note is cut
    // before it and keeps 79 bytes.
    std::string two_byte_at_80 = std::string(79, 'n') + "\xc3\xa9" + "tail";
    nlohmann::json doc = {{"contacts", nlohmann::json::array({
                                           {{"dest", " @Dave "}, {"note", std::string(100, 'a')}},
                                           {{"dest", "@$"}, {"note", "dropped"}},
                                           {{"dest", "erin"}, {"note", two_byte_at_80}},
                                           "not an object",
                                           {{"dest", "frank"}},
                                       })}};
    load_wallet_contacts(doc);
    // Dave, erin and frank remain: "@$" is empty once normalised, and the bare string is no
    // contact object.
    ASSERT_EQ(tw_vorn.wallet_contacts.size(), 3u);
    EXPECT_EQ(tw_vorn.wallet_contacts[0].dest, "dave");
    EXPECT_EQ(tw_vorn.wallet_contacts[0].note, std::string(80, 'a'));
    EXPECT_EQ(tw_vorn.wallet_contacts[1].note.size(), 79u);
    nlohmann::json out;
    store_wallet_contacts(out);
    EXPECT_EQ(out["contacts"][2], nlohmann::json({{"dest", "frank"}}));
    // Half a character left in a note would make dump throw, and the wallet could then not be
    // saved.
    EXPECT_NO_THROW((void)out.dump());
    tw_vorn = TwVornSession{};
}

TEST(WalletRecord, SaveWithNoBoundWalletWritesNothing) {
    ScopedDataRoot data;
    reset_wallet_globals();
    // The session looks like a wallet worth saving, so the missing id is what stops the save.
    // Neither the legacy file nor a wallets folder may appear.
    tw_vorn.hd = true;
    tw_vorn.mnemonic = "x";
    EXPECT_FALSE(save_wallet());
    EXPECT_FALSE(path_exists(data.root + "/tarrowick_vorn.json"));
    EXPECT_FALSE(path_exists(data.root + "/wallets"));
}
