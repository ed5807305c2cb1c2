// The explorer readers against the scripted HTTPS peer answering with recorded explorer shapes,
// error answers, dropped connections and oversized answers.
#include "letters/explorer_readers.h"

#include "core/service_settings.h"
#include "letters/letters_test_hooks.h"
#include "letters_test_support.h"
#include "support/test_data.h"
#include "support/test_peers.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Becomes part of the scripted request paths, and is also the address the recorded transactions
// pay and spend from.
const std::string kToll = "18p3G8gQ3oKy4U9EqnWs7UZswdqAMhE3r8";

// Points the explorer at a private prefix of the scripted peer for one test.
struct Explorer {
    // The base address and the reply limit are globals shared with other tests. The destructor
    // puts them back, also when an ASSERT leaves the test early.
    std::string saved = woc_base;
    size_t saved_limit = explorer_reply_limit;
    // A prefix of its own keeps this test's routes and request counts apart from those of other
    // tests using the same peer.
    std::string prefix = scripted::unique_path("woc");
    Explorer() { woc_base = scripted::https_url(prefix); }
    ~Explorer() {
        woc_base = saved;
        explorer_reply_limit = saved_limit;
    }
    // The replies are used up one per request, and the last one is served again when more requests
    // come. Tests with several calls rely on both.
    void answer(const std::string& path, const json& replies) const { scripted::route("GET", prefix + path, replies); }
    // The path is matched as a beginning, so "/tx/" counts the requests for all transaction ids
    // together.
    size_t asked(const std::string& path) const { return scripted::requests(prefix + path).size(); }
};

// A script of one reply with the text as its raw body, so recorded files and text that is not JSON
// go out unchanged.
json body(const std::string& text) { return json::array({{{"body", text}}}); }

}  // namespace

TEST(ExplorerReaders, HistoryInBothShapesLastFirst) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    // One hundred entries, oldest first: c1 to c99 and then u2, which the unconfirmed answer lists
    // too.
    json confirmed = json::array();
    for (int i = 1; i < 100; ++i) confirmed.push_back({{"tx_hash", test_txid(numbered("c", i))}, {"height", 830000 + i}});
    confirmed.push_back({{"tx_hash", test_txid("u2")}, {"height", 830100}});
    woc.answer("/address/" + kToll + "/unconfirmed/history", body(read_test_file("letters/history_unconfirmed.json")));
    woc.answer("/address/" + kToll + "/confirmed/history", json::array({{{"json", confirmed}}}));

    std::vector<std::string> ids{"stale"};
    ASSERT_TRUE(woc_address_history(kToll, ids));
    // u2 comes again at the end of the confirmed list: listed once, and it used one of the 40 places
    std::vector<std::string> want{test_txid("u4"), test_txid("u2"), test_txid("u1")};
    // The limit of 40 applies to the confirmed list by itself: u2 takes one place and c99 down to
    // c61 take the other 39. With the three unconfirmed ids in front, the result has 42 entries.
    for (int i = 99; i >= 61; --i) want.push_back(test_txid(numbered("c", i)));
    EXPECT_EQ(ids, want);
}

TEST(ExplorerReaders, HistoryAnswersThatAreSkipped) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    const std::string unconfirmed = "/address/" + kToll + "/unconfirmed/history";
    const std::string confirmed = "/address/" + kToll + "/confirmed/history";
    // The replies pair up by call. The first call meets the 404 and two empty bodies, the second
    // meets the 502 and the list with c1, and the third meets the dropped connection and a result
    // that is no list. So one readable list is enough for success, and two failures are needed for
    // false.
    woc.answer(unconfirmed, json::array({{{"status", 404}, {"json", {{"error", "not found"}}}},
                                         {{"body", "<html>502</html>"}, {"status", 502}},
                                         {{"drop", true}}}));
    // an empty body is asked for twice
    woc.answer(confirmed, json::array({{{"body", ""}},
                                       {{"body", ""}},
                                       {{"json", json::array({{{"tx_hash", test_txid("c1")}}})}},
                                       {{"json", {{"result", "none"}}}}}));
    std::vector<std::string> ids{"stale"};
    EXPECT_FALSE(woc_address_history(kToll, ids));
    // A failed read also clears the list, so the caller cannot mistake old ids for an answer.
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(woc_address_history(kToll, ids));
    EXPECT_EQ(ids, std::vector<std::string>{test_txid("c1")});
    EXPECT_FALSE(woc_address_history(kToll, ids));
}

TEST(ExplorerReaders, OversizedAnswersCountAsNone) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    json big = json::array();
    for (int i = 0; i < 400; ++i) big.push_back({{"tx_hash", test_txid(numbered("big", i))}});
    woc.answer("/address/" + kToll + "/unconfirmed/history", json::array({{{"json", big}}}));
    woc.answer("/address/" + kToll + "/confirmed/history", json::array({{{"json", big}, {"gzip", true}}}));
    // The ids alone take 400 x 64 = 25,600 characters, well above this limit. The compressed
    // confirmed answer has to be refused like the plain one.
    explorer_reply_limit = 8192;
    std::vector<std::string> ids;
    EXPECT_FALSE(woc_address_history(kToll, ids));
    EXPECT_TRUE(ids.empty());
    // At 1 MiB the same answers fit, which shows that the size was the only reason for the refusal
    // above.
    explorer_reply_limit = size_t{1} << 20;
    EXPECT_TRUE(woc_address_history(kToll, ids));
    // Each list contributes its last 40 ids. Both lists are the same, so the second adds nothing
    // new.
    EXPECT_EQ(ids.size(), 40u);
}

TEST(ExplorerReaders, TransactionsPayingTheTollAddress) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    const std::string pay = test_txid("c1"), spend = test_txid("c2"), gone = test_txid("gone"), page = test_txid("page");
    woc.answer("/tx/hash/" + pay, body(read_test_file("letters/tx_toll_payment.json")));
    woc.answer("/tx/hash/" + spend, body(read_test_file("letters/tx_spends_toll.json")));
    woc.answer("/tx/hash/" + gone, json::array({{{"status", 404}, {"body", "Not Found"}}}));
    woc.answer("/tx/hash/" + page, json::array({{{"drop", true}}}));

    // Both variables are reused by all the calls below, so each call must set them afresh rather
    // than rely on their earlier values.
    int64_t sats = -1;
    bool found = false;
    // first, on a fresh connection: libcurl asks once more when a kept connection closes unanswered
    EXPECT_FALSE(woc_read_tx(kToll, page, sats, found));
    EXPECT_TRUE(woc_read_tx(kToll, pay, sats, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(sats, 1005);
    EXPECT_TRUE(woc_read_tx(kToll, spend, sats, found));
    EXPECT_TRUE(found);
    // The transaction was read, so found is true, but it takes money from the toll address and
    // therefore pays nothing.
    EXPECT_EQ(sats, 0);
    EXPECT_FALSE(woc_read_tx(kToll, gone, sats, found));
    // The previous call left found true, so this shows that a failed read resets it.
    EXPECT_FALSE(found);

    // a txid from a payment note goes into the request path only as hex
    const std::string hostile = std::string(58, 'a') + "/../x";
    // The 58 letters, "/../x" and the added "?" make exactly 64 characters, so only the check for
    // hex digits can refuse this id.
    EXPECT_FALSE(woc_read_tx(kToll, hostile + "?", sats, found));
    EXPECT_FALSE(woc_read_tx(kToll, "", sats, found));
    // The paid, spending and missing transactions take one request each and the dropped one takes
    // two. A request for either refused id would raise the count above five.
    EXPECT_EQ(woc.asked("/tx/"), 3u + 2u) << "the dropped request is tried twice, the refused ids never";
}

TEST(ExplorerReaders, TransactionExistence) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    struct Row {
        const char* what;
        json replies;
        bool exists;
    } rows[] = {
        {"recorded transaction", body(read_test_file("letters/tx_toll_payment.json")), true},
        {"404 not found", json::array({{{"status", 404}, {"body", "Not Found"}}}), false},
        {"404 with an empty body", json::array({{{"status", 404}, {"body", ""}}}), false},
        {"error object", json::array({{{"json", {{"error", "unknown"}}}}}), false},
        {"plain text", body("unknown transaction"), true},
        {"server error page", json::array({{{"status", 503}, {"body", "<html>busy</html>"}}}), true},
        {"dropped connection", json::array({{{"drop", true}}}), true},
    };
    int n = 0;
    for (const Row& r : rows) {
        // Each row gets an id of its own and therefore its own route, so no row can be served
        // another row's replies.
        const std::string id = test_txid(numbered("exists", n++));
        woc.answer("/tx/hash/" + id, r.replies);
        // Only a clear denial gives false. A busy server or a lost connection says nothing about
        // the transaction, so the reader goes on treating it as existing.
        EXPECT_EQ(woc_tx_exists(id), r.exists) << r.what;
    }
    // A malformed id cannot name a transaction, so the answer is false here, unlike for a failed
    // request. The second id has the right length and fails only on its characters.
    EXPECT_FALSE(woc_tx_exists("not-a-txid"));
    EXPECT_FALSE(woc_tx_exists(std::string(64, 'z')));
}
