// The explorer reader: coin-list parsing, paging, error texts and the presence checks, against the
// scripted peer answering with recorded explorer replies.
#include "wallet/chain_lookups.h"

#include "core/service_settings.h"
#include "support/test_data.h"
#include "wallet/coin_test_support.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

const std::string R0 = "18pBoqRpHUYf9udsab5G9LT3vQUPxEyMFf";
const std::string kTx = label_txid("a");

// Returns the coins and hands the parser's verdict through ok when the caller asks for it, since
// an empty list alone does not tell a bad reply from one whose coins were all dropped.
std::vector<TwVornCoin> parse(const json& reply, bool* ok = nullptr) {
    std::vector<TwVornCoin> coins;
    bool r = parse_utxo_json(reply, coins);
    if (ok) *ok = r;
    return coins;
}

}  // namespace

TEST(ChainLookups, ParseUtxoJsonTable) {
    struct Row {
        const char* what;
        json element;
        // When this is false the coin column is left empty and is never compared.
        bool kept;
        TwVornCoin coin;
    } rows[] = {
        {"plain", {{"tx_hash", kTx}, {"tx_pos", 2}, {"value", 900}, {"height", 5}}, true, {kTx, 2, 900, 5}},
        {"txid and vout spellings", {{"txid", kTx}, {"vout", 3}, {"value", 10}}, true, {kTx, 3, 10, -1}},
        {"tx_hash wins over txid", {{"tx_hash", kTx}, {"txid", label_txid("b")}, {"value", 10}, {"height", 0}}, true, {kTx, 0, 10, 0}},
        {"tx_pos wins over vout", {{"tx_hash", kTx}, {"tx_pos", 1}, {"vout", 4}, {"value", 10}}, true, {kTx, 1, 10, -1}},
        {"string tx_pos falls back to vout", {{"tx_hash", kTx}, {"tx_pos", "1"}, {"vout", 4}, {"value", 10}}, true, {kTx, 4, 10, -1}},
        {"fractional vout and height are cut", {{"tx_hash", kTx}, {"tx_pos", 2.9}, {"value", 10}, {"height", 7.5}}, true, {kTx, 2, 10, 7}},
        {"mempool-spent dropped", {{"tx_hash", kTx}, {"value", 10}, {"isSpentInMempoolTx", true}}, false, {}},
        {"non-boolean spent flag ignored", {{"tx_hash", kTx}, {"value", 10}, {"isSpentInMempoolTx", "true"}}, true, {kTx, 0, 10, -1}},
        {"63 characters", {{"tx_hash", kTx.substr(1)}, {"value", 10}}, false, {}},
        {"not hex", {{"tx_hash", std::string(kTx).replace(0, 1, "g")}, {"value", 10}}, false, {}},
        {"value 0", {{"tx_hash", kTx}, {"value", 0}}, false, {}},
        {"negative value", {{"tx_hash", kTx}, {"value", -5}}, false, {}},
        {"fractional value", {{"tx_hash", kTx}, {"value", 0.5}}, false, {}},
        {"value as text", {{"tx_hash", kTx}, {"value", "900"}}, false, {}},
        {"not an object", json::array({kTx, 1}), false, {}},
    };
    // The rows also fix the defaults: a missing height becomes -1 and a missing position 0. A
    // field of the wrong type is treated as absent, so a tx_pos of "1" gives way to vout 4, while
    // a number such as 2.9 is cut to 2.
    for (const Row& r : rows) {
        auto coins = parse(json::array({r.element}));
        // Fatal, because coins[0] is read below. A bad element is left out of the list and does
        // not make the others unreadable.
        ASSERT_EQ(coins.size(), r.kept ? 1u : 0u) << r.what;
        if (!r.kept) continue;
        EXPECT_EQ(coins[0].txid, r.coin.txid) << r.what;
        EXPECT_EQ(coins[0].vout, r.coin.vout) << r.what;
        EXPECT_EQ(coins[0].value, r.coin.value) << r.what;
        EXPECT_EQ(coins[0].height, r.coin.height) << r.what;
    }
    bool ok = false;
    EXPECT_EQ(parse(json{{"result", json::array({{{"tx_hash", kTx}, {"value", 1}}})}}, &ok).size(), 1u);
    EXPECT_TRUE(ok) << "an object's result array reads like a bare array";
    // None of these shapes holds a list, neither bare nor under result, and that is reported as a
    // failure and not as an address without coins.
    for (const json& bad : {json{{"result", json::object()}}, json("text"), json::object(), json(12)}) {
        parse(bad, &ok);
        EXPECT_FALSE(ok) << bad.dump();
    }
}

TEST(ChainLookups, FullListWalksPagesWithEncodedToken) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string path = "/address/" + R0 + "/unspent/all";
    chain.woc(path, {ok_json(read_test_json("wallet/chain/unspent_all_page1.json"))});
    // The route has the token in its percent-encoded form, where %2B, %2F and %3D are +, / and =.
    // Sent raw, the token would ask for a different URL and the second page would not be found.
    chain.woc(path + "?token=eyJvIjoxMDB9%2B%2F%3D", {ok_json(read_test_json("wallet/chain/unspent_all_page2.json"))});
    std::vector<TwVornCoin> coins;
    std::string error;
    ASSERT_TRUE(fetch_unspent_all(R0, coins, error));
    EXPECT_EQ(error, "");
    ASSERT_EQ(coins.size(), 3u) << "the mempool-spent coin of page 1 is dropped";
    // The recorded pages must hold the txids that label_txid makes for these labels, so a change
    // to that helper means the JSON files have to change too.
    EXPECT_EQ(coins[0].txid, label_txid("a"));
    EXPECT_EQ(coins[2].txid, label_txid("d"));
    EXPECT_EQ(chain.woc_requests().size(), 2u);
}

TEST(ChainLookups, PagingStopsAtFortyPagesAndAtARepeatedToken) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string path = "/address/" + R0 + "/unspent/all";
    std::vector<json> pages;
    // Each of the 45 pages has a token of its own and there are more pages than the limit, so only
    // the limit of 40 can end this walk.
    for (int i = 0; i < 45; ++i)
        pages.push_back(ok_json({{"result", {{{"tx_hash", label_txid(numbered("p", i))}, {"value", 100}}}},
                                 {"nextPageToken", numbered("page", i)}}));
    chain.woc(path, pages);
    std::vector<TwVornCoin> coins;
    std::string error;
    // Reaching the limit still returns true, and the coins read so far are kept.
    ASSERT_TRUE(fetch_unspent_all(R0, coins, error));
    EXPECT_EQ(coins.size(), 40u);
    EXPECT_EQ(chain.woc_requests().size(), 40u);

    const std::string other = "1GMRBJ1BkGYhMZF4Ut9u7oDszsMfuBJUKC";
    // The first page hands out "same", the second request uses it and gets "same" again. Without
    // the check for a repeated token this would go on to the page limit.
    const json same = ok_json({{"result", {{{"tx_hash", kTx}, {"value", 5}}}}, {"nextPageToken", "same"}});
    chain.woc("/address/" + other + "/unspent/all", {same});
    coins.clear();
    ASSERT_TRUE(fetch_unspent_all(other, coins, error));
    EXPECT_EQ(chain.woc_requests("/address/" + other).size(), 2u) << "the second page repeats the token";
}

TEST(ChainLookups, FailuresGiveTheirTextsAndKeepEarlierPages) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    struct Row {
        json reply;
        std::string error;
    } rows[] = {
        {status_reply(404, "Not Found"), "HTTP 404 \xE2\x80\x93 Not Found"},
        {status_reply(200, "<html>busy</html>"), "bad utxo list"},
        {ok_json({{"result", json::object()}}), "bad utxo list"},
        {ok_json("a string"), "bad utxo list"},
    };
    int n = 0;
    for (const Row& r : rows) {
        // A path for each row keeps one row's scripted reply from answering another.
        const std::string url_path = numbered("/list", n++);
        chain.woc(url_path, {r.reply});
        std::vector<TwVornCoin> coins;
        // The old text shows that a failure replaces the message and does not add to it.
        std::string error = "untouched";
        EXPECT_FALSE(fetch_utxo_list(woc_base + url_path, coins, error));
        EXPECT_EQ(error, r.error);
    }
    // A later page that fails keeps the first page's coins and reports its own error.
    const std::string path = "/address/" + R0 + "/unspent/all";
    // The list is answered in order: page 1 first, then the 500 for the request that follows its
    // token.
    chain.woc(path, {ok_json(read_test_json("wallet/chain/unspent_all_page1.json")), status_reply(500, "down")});
    std::vector<TwVornCoin> coins;
    std::string error;
    // True here means that at least the first page was read. To learn whether the list is
    // complete, a caller must look at error as well.
    EXPECT_TRUE(fetch_unspent_all(R0, coins, error));
    EXPECT_EQ(coins.size(), 2u);
    // The three escaped bytes are a dash in UTF-8. The space after them is needed: a hex escape
    // takes in every hex digit that follows, and "down" begins with one.
    EXPECT_EQ(error, "HTTP 500 \xE2\x80\x93 down");
    // A first page that is not a list is a failure; a later one only ends the walk.
    const std::string other = "1GMRBJ1BkGYhMZF4Ut9u7oDszsMfuBJUKC";
    chain.woc("/address/" + other + "/unspent/all", {ok_json({{"error", "unknown"}})});
    coins.clear();
    error.clear();
    // The status is 200 and the body is valid JSON, but without a list there are no coins worth
    // keeping, unlike in the case above.
    EXPECT_FALSE(fetch_unspent_all(other, coins, error));
    EXPECT_EQ(error, "bad utxo list");
}

TEST(ChainLookups, RateLimitedListGivesTheRateLimitText) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    chain.woc("/limited", {status_reply(429, "{\"error\":\"too many requests\"}")});
    std::vector<TwVornCoin> coins;
    std::string error;
    EXPECT_FALSE(fetch_utxo_list(woc_base + "/limited", coins, error));
    // Looks for just part of the sentence, so its other wording may change. The peer's own text,
    // "too many requests", would not pass.
    EXPECT_NE(error.find("rate-limiting"), std::string::npos) << error;
    EXPECT_EQ(chain.woc_requests("/limited").size(), 4u) << "three retries after the first 429";
}

TEST(ChainLookups, PresenceTable) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const json hex = ok_json("0100000001" + std::string(200, 'a'));
    const json tx_body = ok_json(read_test_json("wallet/chain/tx_u1.json"));
    struct Row {
        const char* what;
        json hex_reply, tx_reply;
        // 0 means found, 1 not there and 2 undecided, so a failed lookup is never reported as a
        // missing transaction.
        int presence;
        // The hex address is asked first. A usable body or a 404 settles the matter with one
        // request; a failure or a body that is too short costs a second one, for the transaction
        // itself.
        size_t requests;
    } rows[] = {
        // first, on fresh connections: libcurl asks once more when a kept connection closes unanswered
        {"both dropped", json{{"drop", true}}, json{{"drop", true}}, 2, 2},
        {"hex found", hex, tx_body, 0, 1},
        {"hex 404 settles it", status_reply(404, "not found"), tx_body, 1, 1},
        {"hex fails, tx found", status_reply(500), tx_body, 0, 2},
        {"both 404 after a 500", status_reply(500), status_reply(404), 1, 2},
        {"short hex, tx without txid", ok_json("00"), ok_json({{"error", "x"}}), 2, 2},
        // only the status decides, never words in the body of another answer
        {"a 500 quoting a 404", status_reply(500, "upstream said HTTP 404"), status_reply(500, "HTTP 404"), 2, 2},
    };
    int n = 0;
    for (const Row& r : rows) {
        const std::string txid = label_txid(numbered("presence", n++));
        chain.woc("/tx/" + txid + "/hex", {r.hex_reply});
        chain.woc("/tx/" + txid, {r.tx_reply});
        EXPECT_EQ(tx_presence(txid), r.presence) << r.what;
        // The path of the transaction is also the start of its hex path, so this counts both kinds
        // of request.
        EXPECT_EQ(chain.woc_requests("/tx/" + txid).size(), r.requests) << r.what;
    }
    // upper-case digits are a valid txid; 63 characters is "not found" without a request
    const std::string upper = label_txid("upper");
    std::string up = upper;
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The route is registered in upper case, so the txid has to go into the URL as it was given.
    // The cast above is needed because std::toupper is undefined for negative char values.
    chain.woc("/tx/" + up + "/hex", {hex});
    EXPECT_EQ(tx_presence(up), 0);
    EXPECT_EQ(tx_presence(upper.substr(1)), 1);
    EXPECT_EQ(chain.woc_requests("/tx/" + upper.substr(1)).size(), 0u);

    const std::string seen = label_txid("seen");
    chain.woc("/tx/" + seen + "/hex", {hex});
    EXPECT_TRUE(tx_seen_quick(seen));
    EXPECT_TRUE(tx_on_chain(seen));
    const std::string unseen = label_txid("unseen");
    chain.woc("/tx/" + unseen + "/hex", {status_reply(404)});
    chain.woc("/tx/" + unseen, {ok_json({{"txid", unseen}})});
    // The quick check goes by the hex address alone. tx_on_chain also asks for the transaction
    // after a 404, whereas tx_presence takes that 404 as final.
    EXPECT_FALSE(tx_seen_quick(unseen));
    EXPECT_TRUE(tx_on_chain(unseen)) << "the second request finds it";
    // Text that can't be a txid is reported as not on the chain.
    EXPECT_FALSE(tx_on_chain("xyz"));
}
