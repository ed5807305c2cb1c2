// The address-history scan over scripted explorer transactions: owned finds and foreign
// inscriptions, output indexes, the 1-satoshi rule, the skip and visited sets, the history top-up
// bound; and the BSV-20 output reader.
#include "ordinals/address_history_scan.h"

#include "listing_fixtures.h"
#include "ordinals/explorer_outputs.h"
#include "ordinals/ord_cache.h"
#include "wallet/coin_test_support.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Each test gets its own data root and clean coin globals. The reset runs before the wallet load
// so that nothing from an earlier test is mixed in, and the reset in TearDown keeps this wallet
// from reaching the next test.
struct Scan : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        reset_coin_globals();
        load_test_wallet();
    }
    void TearDown() override { reset_coin_globals(); }
};

// A valid-looking address that is absent from the watch lists where a foreign find is expected, so
// an output paid to it must be reported as foreign.
const char* const kStranger = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";

}  // namespace

TEST_F(Scan, OwnedAndForeignInscriptions) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string a = ordinals_address(0);
    const std::string t1 = label_txid("scan one"), t2 = label_txid("scan two"), skipped = label_txid("scan skipped");
    // Four outputs, of which only index 2 may be found: index 0 holds 500 satoshis, index 1 is an
    // inscription on 2 satoshis, and index 3 has the right value but no inscription.
    json one = explorer_tx(t1, {}, {{500, p2pkh_to(a)}, {2, inscription_to(a, "text/plain", "two sats")},
                                    {1, inscription_to(a, "text/plain", "hello", R"({"name":"Greeting"})")}, {1, p2pkh_to(a)}});
    json two = explorer_tx(t2, {}, {{1, inscription_to(kStranger, "application/bsv-20", R"({"p":"bsv-20","op":"transfer","amt":"9","name":"Fig"})")},
                                    {1, inscription_to(a, "image/png", "PNG")}});
    // The array position (1) and the output's number (7) now differ, so an origin built from the
    // loop position would end in _1 and fail the check below.
    two["vout"][1]["n"] = 7;
    chain.woc("/tx/" + t1, {ok_json(one)});
    chain.woc("/tx/" + t2, {ok_json(two)});

    std::vector<LocalOrd> owned;
    std::vector<ForeignInscription> foreign;
    std::unordered_set<std::string> skip = {skipped}, visited;
    // With no history addresses and both flags false, the candidates are the four seeds alone. The
    // text "short" is no txid and drops out, which is why it is missing from the visited set
    // checked below.
    scan_address_history({}, {a}, owned, foreign, {t1, t2, skipped, "short"}, false, false, &skip, &visited);
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(owned[0].origin, t1 + "_2");
    EXPECT_EQ(owned[0].name, "Greeting");
    EXPECT_EQ(owned[0].address, a);
    EXPECT_EQ(owned[1].origin, t2 + "_7") << "the output's own \"n\"";
    ASSERT_EQ(foreign.size(), 1u);
    EXPECT_EQ(foreign[0].address, kStranger);
    EXPECT_EQ(foreign[0].key, t2 + "_0");
    EXPECT_EQ(foreign[0].name, "Fig") << "a token body without field 5 gives its own name";
    EXPECT_EQ(foreign[0].amt, "9");
    EXPECT_EQ(visited, (std::unordered_set<std::string>{t1, t2, skipped}));
    // A skipped txid counts as visited although it was never requested.
    EXPECT_TRUE(chain.woc_requests("/tx/" + skipped).empty());
    std::string type;
    Bytes body;
    // The body of a foreign inscription is cached as well, under its own outpoint, although its
    // address is not watched.
    EXPECT_TRUE(read_ord_cache(t2 + "_0", type, body));
    EXPECT_FALSE(read_ord_cache(t1 + "_1", type, body)) << "the 2-satoshi output is not looked at";
}

TEST_F(Scan, NoWatchAddressesNoRequest) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    // Both lists start with one element, so the empty check at the end proves that the scan clears
    // its results even when it has nothing to watch. The history address, the seed and the two
    // true flags must not cause a request either, and null sets are accepted.
    std::vector<LocalOrd> owned(1);
    std::vector<ForeignInscription> foreign(1);
    scan_address_history({kStranger}, {}, owned, foreign, {label_txid("x")}, true, true, nullptr, nullptr);
    EXPECT_TRUE(owned.empty() && foreign.empty());
    EXPECT_TRUE(chain.woc_requests().empty());
}

TEST_F(Scan, HistoriesAreAskedOnlyBelowTwentyFourCandidates) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string a = ordinals_address(0);
    std::vector<std::string> seeds;
    // Thirty seeds are already above the bound of 24, so the first scan has no reason to ask for a
    // history.
    for (int i = 0; i < 30; ++i) seeds.push_back(label_txid(numbered("seed ", i)));
    std::vector<LocalOrd> owned;
    std::vector<ForeignInscription> foreign;
    // skipped candidates are visited without a fetch, which keeps the test to the history requests
    std::unordered_set<std::string> skip(seeds.begin(), seeds.end());
    scan_address_history({a}, {a}, owned, foreign, seeds, true, false, &skip, nullptr);
    EXPECT_TRUE(chain.woc_requests("/address/").empty());
    // with few candidates the unconfirmed history tops them up to 24 and nothing further is asked
    json history = json::array();
    for (int i = 0; i < 30; ++i) {
        history.push_back({{"tx_hash", label_txid(numbered("hist ", i))}});
        // Every history txid is also put into the skip set, so the visited set counts the
        // candidates taken while no transaction has to be scripted.
        skip.insert(label_txid(numbered("hist ", i)));
    }
    chain.woc("/address/" + a + "/unconfirmed/history", {ok_json(history)});
    std::unordered_set<std::string> visited;
    scan_address_history({a}, {a}, owned, foreign, {}, true, false, &skip, &visited);
    // The scan starts from no seeds and is offered 30 history entries: 24 are taken and 6 are
    // left. The bound being reached, the confirmed history is not asked for.
    EXPECT_EQ(visited.size(), 24u);
    EXPECT_TRUE(chain.woc_requests("/address/" + a + "/confirmed").empty());
}

TEST_F(Scan, Bsv20OutputReader) {
    const std::string a = ordinals_address(0), t = label_txid("reader");
    const json picture = {{"scriptPubKey", {{"hex", hex_encode(inscription_to(a, "image/png", "PNG"))}}}};
    const json transfer = {{"scriptPubKey", {{"hex", hex_encode(inscription_to(a, "application/bsv-20", R"({"p":"bsv-20","op":"transfer","amt":"4","id":"x_0"})"))}}}};
    uint8_t hash[20];
    Bsv20Fields fields;
    std::string key;
    std::string type;
    Bytes body;
    EXPECT_FALSE(parse_bsv20_output(picture, t, 0, hash, fields, key));
    // A refused output leaves nothing in the cache.
    EXPECT_FALSE(read_ord_cache(t + "_0", type, body));
    // The JSON has no "n" here, so the index 3 in the key comes from the argument.
    ASSERT_TRUE(parse_bsv20_output(transfer, t, 3, hash, fields, key));
    EXPECT_EQ(key, t + "_3");
    EXPECT_EQ(fields.amt, "4");
    // The hash written by the reader is the output's owner. The stranger comes first in the list,
    // so the match is made by hash and not by position.
    EXPECT_EQ(watch_address_for({kStranger, a}, hash), a);
    EXPECT_TRUE(read_ord_cache(t + "_3", type, body));
    // A number where the hex text belongs, and an array instead of an output, must both give
    // false; an exception from the JSON access would fail the test.
    EXPECT_FALSE(parse_bsv20_output({{"scriptPubKey", {{"hex", 5}}}}, t, 1, hash, fields, key));
    EXPECT_FALSE(parse_bsv20_output(json::array(), t, 1, hash, fields, key));
}
