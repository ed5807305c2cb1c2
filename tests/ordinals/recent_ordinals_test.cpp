// Recent token lots from the explorer's latest transactions of each watch address, over public
// mainnet BSV-20 transactions (tests/data/ordinals/inscription_txs.json): which outputs become
// records and with which fields, the histories asked and their 24-id bound, and replies that are
// not what an explorer sends.
#include "ordinals/recent_ordinals.h"

#include "listing_fixtures.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ordinals_fixtures.h"
#include "wallet/coin_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;

namespace {

struct Recent : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        reset_coin_globals();
        load_test_wallet();
    }
    void TearDown() override { reset_coin_globals(); }
};

// The owner of a fixture's output n: the address of the P2PKH lock that comes first in its script.
std::string owner_of(const std::string& name, int32_t n) {
    const Bytes script = mainnet_output_script(name, n);
    EXPECT_GE(script.size(), 25u);
    if (script.size() < 25) return {};
    return base58check_encode(0, Bytes(script.begin() + 3, script.begin() + 23));
}

std::string txid_of(const std::string& name) { return mainnet_tx(name)["txid"].get<std::string>(); }

json history_of(const std::vector<std::string>& txids) {
    json result = json::array();
    for (const std::string& t : txids) result.push_back({{"tx_hash", t}, {"height", 0}});
    return result;
}

std::vector<LocalOrd> scan(const std::vector<std::string>& watch) {
    std::vector<LocalOrd> out;
    ingest_woc_recent_ords(watch, out);
    std::sort(out.begin(), out.end(), [](const LocalOrd& a, const LocalOrd& b) { return a.origin < b.origin; });
    return out;
}

}  // namespace

TEST_F(Recent, TokenInscriptionsPaidToAnyWatchAddressBecomeRecords) {
    QM_REQUIRE_PEERS();
    QM_REQUIRE_EXPLORER_CACHES();
    ChainScope chain;
    const std::string kuro = txid_of("kuro_mint"), jam = txid_of("jam_deploy"), mnee = txid_of("mnee_transfer"),
                      text = txid_of("sigma_text");
    const std::string kuro_owner = owner_of("kuro_mint", 0), jam_owner = owner_of("jam_deploy", 0);
    const std::string payment = label_txid("plain payment"), missing = label_txid("no such transaction"),
                      garbled = label_txid("garbled transaction"), listed = label_txid("array transaction");
    for (const char* name : {"kuro_mint", "jam_deploy", "mnee_transfer", "sigma_text"})
        chain.woc("/tx/" + txid_of(name), {ok_json(mainnet_tx(name)["explorer"])});
    chain.woc("/tx/" + payment, {ok_json(explorer_tx(payment, {}, {{1, p2pkh_to(kuro_owner)}, {5000, p2pkh_to(jam_owner)}}))});
    chain.woc("/tx/" + garbled, {status_reply(200, "<html>busy</html>")});
    chain.woc("/tx/" + listed, {ok_json(json::array({{{"vout", json::array()}}}))});
    // The first address's unconfirmed history reaches the jam deploy, which pays the second address;
    // its confirmed one is read too while fewer than 24 ids are collected.
    chain.woc("/address/" + kuro_owner + "/unconfirmed/history",
              {ok_json({{"address", kuro_owner}, {"result", history_of({kuro, mnee, text, jam})}, {"error", ""}})});
    chain.woc("/address/" + kuro_owner + "/confirmed/history",
              {ok_json({{"address", kuro_owner}, {"result", history_of({payment, missing, garbled, listed})}, {"error", ""}})});
    // the second address answers with text, then with an object that holds no list, then nothing
    chain.woc("/address/" + jam_owner + "/unconfirmed/history", {status_reply(200, "not json")});
    chain.woc("/address/" + jam_owner + "/confirmed/history", {ok_json({{"error", "rate limited"}})});

    const std::vector<LocalOrd> found = scan({"", kuro_owner, jam_owner});
    ASSERT_EQ(found.size(), 2u);
    const LocalOrd& mint = found[kuro < jam ? 0 : 1];
    const LocalOrd& deploy = found[kuro < jam ? 1 : 0];
    EXPECT_EQ(mint.origin, kuro + "_0");
    EXPECT_EQ(mint.txid, kuro);
    EXPECT_EQ(mint.vout, 0);
    EXPECT_EQ(mint.type, "application/bsv-20");
    EXPECT_EQ(mint.address, kuro_owner);
    EXPECT_EQ(mint.amt, "1000");
    EXPECT_EQ(mint.token_id, kuro + "_0") << "a body without \"id\" names its own outpoint";
    EXPECT_EQ(mint.name, "") << "a tick is no name";
    EXPECT_FALSE(mint.hidden || mint.created);
    EXPECT_EQ(deploy.origin, jam + "_0");
    EXPECT_EQ(deploy.address, jam_owner) << "reached through the other address's history";
    EXPECT_EQ(deploy.amt, "111111111");
    EXPECT_EQ(deploy.icon, "_1");
    EXPECT_EQ(deploy.token_id, jam + "_0");
    // the bodies are cached for the listing's later reads
    std::string type;
    Bytes body;
    ASSERT_TRUE(read_ord_cache(kuro + "_0", type, body));
    EXPECT_EQ(type, "application/bsv-20");
    EXPECT_EQ(std::string(body.begin(), body.end()), R"({"p":"bsv-20","op":"mint","tick":"kuro","amt":"1000"})");
    EXPECT_FALSE(read_ord_cache(text + "_0", type, body)) << "a text inscription is no token lot";
    // the empty address asked nothing; the second address went on to the full history
    EXPECT_TRUE(chain.woc_requests("/address//").empty());
    EXPECT_EQ(chain.woc_requests("/address/" + jam_owner + "/history").size(), 1u);
    EXPECT_EQ(chain.woc_requests("/address/" + kuro_owner + "/history").size(), 1u);
}

TEST_F(Recent, OnlyTheLatestTwentyFourTransactionsOfAnAddressAreRead) {
    QM_REQUIRE_PEERS();
    QM_REQUIRE_EXPLORER_CACHES();
    ChainScope chain;
    const std::string kuro = txid_of("kuro_mint"), jam = txid_of("jam_deploy");
    const std::string a = ordinals_address(0), kuro_owner = owner_of("kuro_mint", 0), jam_owner = owner_of("jam_deploy", 0);
    chain.woc("/tx/" + kuro, {ok_json(mainnet_tx("kuro_mint")["explorer"])});
    chain.woc("/tx/" + jam, {ok_json(mainnet_tx("jam_deploy")["explorer"])});
    // 30 unconfirmed ids, the oldest first: the kuro mint is the oldest and falls outside the 24 read
    std::vector<std::string> ids{kuro};
    for (int i = 0; i < 28; ++i) ids.push_back(label_txid(numbered("filler ", i)));
    ids.push_back(jam);
    chain.woc("/address/" + a + "/unconfirmed/history", {ok_json(history_of(ids))});

    const std::vector<LocalOrd> found = scan({a, kuro_owner, jam_owner});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].origin, jam + "_0");
    EXPECT_TRUE(chain.woc_requests("/tx/" + kuro).empty());
    EXPECT_TRUE(chain.woc_requests("/address/" + a + "/confirmed").empty());
    EXPECT_TRUE(chain.woc_requests("/address/" + a + "/history").empty());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(chain.woc_requests("/tx/" + ids[i]).empty(), i < 6) << "id " << i << " of 30, oldest first";
}

TEST_F(Recent, TwoLotsOfOneTransactionToTwoWatchAddresses) {
    QM_REQUIRE_PEERS();
    QM_REQUIRE_EXPLORER_CACHES();
    ChainScope chain;
    const std::string a = ordinals_address(0), b = ordinals_change_address(1), t = label_txid("two lots");
    const std::string id = txid_of("mnee_transfer") + "_0";
    json tx = explorer_tx(t, {}, {{1, inscription_to(b, "application/bsv-20", R"({"p":"bsv-20","op":"transfer","amt":"007","id":")" + id + "\"}")},
                                  {1, inscription_to(a, "application/bsv-20", R"({"p":"bsv-20","op":"transfer","amt":"5","name":"Fig"})")},
                                  {1, inscription_to("1BoatSLRHtKNngkdXEeobR76b53LETtpyT", "application/bsv-20", R"({"p":"bsv-20","op":"transfer","amt":"1"})")}});
    tx["vout"][0].erase("n");  // its position stands in for the index
    tx["vout"][1]["n"] = 4;
    chain.woc("/tx/" + t, {ok_json(tx)});
    chain.woc("/address/" + a + "/unconfirmed/history", {ok_json(history_of({t}))});

    const std::vector<LocalOrd> found = scan({a, b});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].origin, t + "_0");
    EXPECT_EQ(found[0].address, b);
    EXPECT_EQ(found[0].amt, "7");
    EXPECT_EQ(found[0].token_id, id);
    EXPECT_EQ(found[1].origin, t + "_4");
    EXPECT_EQ(found[1].vout, 4);
    EXPECT_EQ(found[1].address, a);
    EXPECT_EQ(found[1].name, "Fig");
    EXPECT_EQ(found[1].token_id, t + "_4");
}
