// The merged coin listing and the mempool-spent stripping, against recorded explorer replies.
#include "wallet/coin_listing.h"

#include "support/test_data.h"
#include "wallet/coin_test_support.h"
#include "wallet/outpoints.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

const std::string R0 = "18pBoqRpHUYf9udsab5G9LT3vQUPxEyMFf";

// The scripted explorer lives as long as the fixture, so its base URLs are put back after each
// test. The base member is a path below the explorer, not a full URL.
struct ListingFixture : testing::Test {
    ChainScope chain;
    std::string base = "/address/" + R0;
    // Sets up the two pages of the first list and the two other lists. The second page is routed
    // under the percent-escaped token, so it is reached only if the token's plus, slash and equals
    // signs are escaped in the query.
    void route_three_lists() {
        chain.woc(base + "/unspent/all", {ok_json(read_test_json("wallet/chain/unspent_all_page1.json"))});
        chain.woc(base + "/unspent/all?token=eyJvIjoxMDB9%2B%2F%3D",
                  {ok_json(read_test_json("wallet/chain/unspent_all_page2.json"))});
        chain.woc(base + "/unspent", {ok_json(read_test_json("wallet/chain/unspent.json"))});
        chain.woc(base + "/unconfirmed/unspent", {ok_json(read_test_json("wallet/chain/unconfirmed_unspent.json"))});
    }
};

// Shortens a coin to the first 8 txid digits and its vout, as in 1a2b3c4d:0, and keeps the order,
// so a comparison checks sorting as well as content.
std::vector<std::string> labels_of(const std::vector<TwVornCoin>& coins) {
    std::vector<std::string> out;
    for (const auto& c : coins) out.push_back(c.txid.substr(0, 8) + numbered(":", c.vout));
    return out;
}

// Has to build the same form as labels_of, since the two are compared as text.
std::string short_key(const std::string& label, int vout) { return label_txid(label).substr(0, 8) + numbered(":", vout); }

}  // namespace

TEST_F(ListingFixture, MergesSortsAndDropsRepeatsAcrossLists) {
    QM_REQUIRE_PEERS();
    route_three_lists();
    // A coin that no list contains is put in first, to show that the call replaces the caller's
    // list rather than adding to it.
    std::vector<TwVornCoin> coins{{label_txid("stale"), 0, 1, 1}};
    std::string error = "untouched";
    // Starts as the opposite of the expected result, so the check passes only if the call writes
    // it.
    bool complete = false;
    ASSERT_TRUE(tw_vorn_list_utxos(R0, coins, error, false, &complete));
    EXPECT_TRUE(complete);
    EXPECT_EQ(error, "untouched");
    // coin a is listed by "/unspent/all" and, in upper case, by "/unspent": it appears once
    EXPECT_EQ(labels_of(coins), (std::vector<std::string>{short_key("a", 1), short_key("f", 0), short_key("d", 0),
                                                          short_key("e", 3), short_key("b", 0)}));
    EXPECT_TRUE(chain.woc_requests(base + "/unconfirmed/history").empty()) << "no stripping asked";
}

TEST_F(ListingFixture, OnlyTheUnconfirmedListAnsweringIsIncomplete) {
    QM_REQUIRE_PEERS();
    chain.woc(base + "/unspent/all", {status_reply(500, "down")});
    chain.woc(base + "/unspent", {status_reply(200, "not json")});
    // An empty list is still a valid answer. It makes the call succeed with no coins, but the two
    // failed lists keep the result from counting as complete, so an empty result here does not
    // prove an empty address.
    chain.woc(base + "/unconfirmed/unspent", {ok_json({{"result", json::array()}})});
    std::vector<TwVornCoin> coins;
    std::string error;
    bool complete = true;
    EXPECT_TRUE(tw_vorn_list_utxos(R0, coins, error, false, &complete));
    EXPECT_TRUE(coins.empty());
    EXPECT_FALSE(complete);

    const std::string other = "1GMRBJ1BkGYhMZF4Ut9u7oDszsMfuBJUKC";
    chain.woc("/address/" + other + "/unspent/all", {status_reply(404)});
    chain.woc("/address/" + other + "/unspent", {status_reply(404)});
    // The body parses, but its result is an object where a list is needed, so this third source
    // fails too and the whole call returns false.
    chain.woc("/address/" + other + "/unconfirmed/unspent", {status_reply(200, "{\"result\":{}}")});
    // The completeness output is optional and may be null.
    EXPECT_FALSE(tw_vorn_list_utxos(other, coins, error, false, nullptr));
    EXPECT_EQ(error, "bad utxo list") << "the third list's error";
}

TEST_F(ListingFixture, StripsCoinsSpentInTheMempoolInEitherByteOrder) {
    QM_REQUIRE_PEERS();
    route_three_lists();
    chain.woc(base + "/unconfirmed/history", {ok_json(read_test_json("wallet/chain/unconfirmed_history.json"))});
    chain.woc("/txs", {ok_json(read_test_json("wallet/chain/txs_batch.json"))}, "POST");
    std::vector<TwVornCoin> coins;
    std::string error;
    // The fourth argument asks for stripping: the history gives the txids, the POST gives their
    // inputs, and coins matching an input are removed. Of the five merged coins, e:3 and a:1 go
    // and three stay in their order.
    ASSERT_TRUE(tw_vorn_list_utxos(R0, coins, error, true, nullptr));
    // u1 spends e:3; u2 spends a:1 written byte-reversed
    EXPECT_EQ(labels_of(coins), (std::vector<std::string>{short_key("f", 0), short_key("d", 0), short_key("b", 0)}));
    auto posts = chain.woc_requests("/txs");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(json::parse(posts[0]["body"].get<std::string>()),
              (json{{"txids", {label_txid("u1"), label_txid("u2")}}})) << "the 3-character id is not sent";
}

TEST(CoinListing, BatchesOfTwentyAndSingleLookupsWhenABatchFails) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string a = "1GMRBJ1BkGYhMZF4Ut9u7oDszsMfuBJUKC";
    json history = json::array();
    // 21 ids are one more than a batch holds, which forces a second request with a single id.
    for (int i = 0; i < 21; ++i) history.push_back({{"tx_hash", label_txid(numbered("h", i))}});
    chain.woc("/address/" + a + "/unconfirmed/history", {ok_json(history)});
    // the first batch answers with an empty list, so its 20 ids are looked up one by one;
    // the second batch (one id) answers as an object with "txs"
    chain.woc("/txs", {ok_json(json::array()), ok_json({{"txs", {{{"vin", {{{"txid", label_txid("c0")}, {"vout", 0}}}}}}}})},
              "POST");
    // Only h3 and h4 get a route of their own. h3 spends c1, and the unreadable reply for h4 must
    // not stop the remaining lookups.
    chain.woc("/tx/" + label_txid("h3"), {ok_json({{"vin", {{{"txid", label_txid("c1")}, {"vout", 1}}}}})});
    chain.woc("/tx/" + label_txid("h4"), {status_reply(200, "<<not json>>")});
    // c0 is spent according to the second batch and c1 according to the single lookup of h3.
    // Nothing spends c2, so it is the one left.
    std::vector<TwVornCoin> coins{{label_txid("c0"), 0, 10, 1}, {label_txid("c1"), 1, 10, 1}, {label_txid("c2"), 0, 10, 1}};
    drop_mempool_spent(a, coins);
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0].txid, label_txid("c2"));
    auto posts = chain.woc_requests("/txs");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(json::parse(posts[1]["body"].get<std::string>())["txids"].size(), 1u);
    // The trailing slash keeps the two batch requests to /txs out of this count, leaving the 20
    // lookups that replaced the first batch.
    EXPECT_EQ(chain.woc_requests("/tx/").size(), 20u);
}

TEST(CoinListing, HistoryFailureLeavesTheCoins) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string a = "1GMRBJ1BkGYhMZF4Ut9u7oDszsMfuBJUKC";
    std::vector<TwVornCoin> coins{{label_txid("c0"), 0, 10, 1}};
    // A server error, a cut-off body and a result of the wrong type. The same coin list is used
    // throughout, so a coin dropped in one round would also show in the next.
    for (const json& reply : {status_reply(500), status_reply(200, "[{\"tx_hash\":"), ok_json({{"result", "none"}})}) {
        chain.woc("/address/" + a + "/unconfirmed/history", {reply});
        drop_mempool_spent(a, coins);
        EXPECT_EQ(coins.size(), 1u);
    }
    // Without a readable history there are no ids to ask about, so no batch is sent.
    EXPECT_TRUE(chain.woc_requests("/txs").empty());
}

TEST(CoinListing, OutpointSetHelpers) {
    std::unordered_set<std::string> set;
    const std::string t = label_txid("x");
    // A fractional vout is cut to a whole number, so 2.7 is stored as 2.
    add_vin_outpoint(set, {{"txid", t}, {"vout", 2.7}});
    add_vin_outpoint(set, {{"txid", t.substr(1)}, {"vout", 1}});
    add_vin_outpoint(set, {{"txid", 5}, {"vout", 1}});
    add_tx_inputs(set, {{"vin", "none"}});
    // Both keys come from the first call, one for each byte order of the txid. The 63-character
    // txid, the numeric txid and the vin that is not a list add nothing.
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.count(outpoint_key(t, 2)));
    EXPECT_TRUE(set.count(outpoint_key(reverse_txid(t), 2)));
    std::string upper = t;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The set holds lower-case keys, so the coin's txid has to be lowered before it is looked up.
    EXPECT_TRUE(coin_in_outpoint_set(set, {upper, 2, 1, 0}));
    EXPECT_FALSE(coin_in_outpoint_set(set, {t, 0, 1, 0}));
}
