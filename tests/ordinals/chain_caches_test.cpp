// The bounded thread runner and the explorer caches, against the scripted peer answering as the
// block explorer: what is cached, what is asked again, and the four spent states.
#include "ordinals/chain_caches.h"

#include "wallet/coin_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

struct Caches : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        reset_coin_globals();
        // clear_spent_cache leaves the transaction JSON cache alone, as the first Caches test
        // shows, so that one is emptied here directly, under the mutex.
        clear_spent_cache();
        std::lock_guard<std::mutex> lock(spent_cache_mutex);
        tx_json_cache.clear();
    }
};

std::string txid_of_label(const std::string& label) { return label_txid(label); }

}  // namespace

TEST(ParallelFor, RunsEveryIndexOnceOnABoundedNumberOfThreads) {
    struct Case {
        uint64_t count;
        uint32_t threads;
        size_t most_threads;
        bool in_order_on_caller;
    };
    // Zero threads are treated as one, and a single index runs on the caller even when six threads
    // are allowed. Three indexes with six threads use three at the most, since a thread without an
    // index would be idle.
    for (const Case& c : {Case{0, 4, 0, true}, Case{1, 6, 1, true}, Case{5, 0, 1, true}, Case{5, 1, 1, true},
                          Case{3, 6, 3, false}, Case{200, 4, 4, false}}) {
        std::mutex mutex;
        std::vector<uint64_t> ran;
        std::set<std::thread::id> ids;
        // The task holds references to locals of this loop and the results are read afterwards
        // without the lock, so the test relies on parallel_for returning only after all indexes
        // have run.
        parallel_for(c.count, c.threads, [&](uint64_t i) {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(i);
            ids.insert(std::this_thread::get_id());
        });
        ASSERT_EQ(ran.size(), c.count) << c.count << "/" << c.threads;
        // This is an upper bound only, because a fast worker may take several indexes before
        // another one starts.
        EXPECT_LE(ids.size(), c.most_threads);
        if (c.in_order_on_caller) {
            for (uint64_t i = 0; i < ran.size(); ++i) EXPECT_EQ(ran[i], i);
            // With a count of 0 the set of ids is empty and its first element must not be read.
            if (!ran.empty()) {
                EXPECT_EQ(*ids.begin(), std::this_thread::get_id());
            }
        } else {
            // The order across workers is not fixed. After sorting, entry i must equal i, which
            // together with the size check rules out both a missed and a repeated index.
            std::sort(ran.begin(), ran.end());
            for (uint64_t i = 0; i < ran.size(); ++i) EXPECT_EQ(ran[i], i);
            // When workers are used, the calling thread runs no index itself.
            EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
        }
    }
    parallel_for(10, 4, ParallelTask());  // an empty task runs nothing and does not crash
}

TEST_F(Caches, TransactionJsonIsCachedOnlyForObjectsAndByTheTextAsGiven) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string id = txid_of_label("tx-json");
    chain.woc("/tx/" + id, {ok_json({{"txid", id}, {"size", 250}})});
    // The text serves as a marker: if a failing call wrote to the result, the comparison further
    // down would show it.
    json out = "untouched";
    ASSERT_TRUE(fetch_tx_json(id, out));
    EXPECT_EQ(out["size"], 250);
    ASSERT_TRUE(fetch_tx_json(id, out));
    // Two successful calls caused one request, so the second was answered from the cache.
    EXPECT_EQ(chain.woc_requests("/tx/" + id).size(), 1u);

    // the same txid in capitals is another entry, and an array or a text body is no answer
    std::string upper = id;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    chain.woc("/tx/" + upper, {ok_json(json::array({1, 2}))});
    const std::string other = txid_of_label("tx-text");
    chain.woc("/tx/" + other, {status_reply(200, "not json")});
    for (const std::string& bad : {upper, other}) {
        out = "untouched";
        EXPECT_FALSE(fetch_tx_json(bad, out));
        EXPECT_EQ(out, "untouched");
    }
    // The request count of 2 below shows that a failure is not remembered: the same id is asked
    // for again each time.
    EXPECT_FALSE(fetch_tx_json(upper, out));
    EXPECT_EQ(chain.woc_requests("/tx/" + upper).size(), 2u);

    clear_spent_cache();
    ASSERT_TRUE(fetch_tx_json(id, out));
    // Still one request, since clearing the spent states does not drop the transaction JSON.
    EXPECT_EQ(chain.woc_requests("/tx/" + id).size(), 1u);
}

TEST_F(Caches, SpentStatesAndWhichOfThemAreKept) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string spent = txid_of_label("spent"), spender = txid_of_label("spender");
    const std::string self = txid_of_label("self"), gone = txid_of_label("gone"), busy = txid_of_label("busy"),
                      quoted = txid_of_label("quoted");
    chain.woc("/tx/" + spent + "/2/spent", {ok_json({{"txid", spender}, {"vin", 0}})});
    // An answer counts as spent only if it names another transaction by a proper txid. The
    // transaction itself, the text "abc" and a number in that place all mean unspent, as does a
    // 404.
    chain.woc("/tx/" + self + "/0/spent", {ok_json({{"txid", self}})});
    chain.woc("/tx/" + self + "/1/spent", {ok_json({{"txid", "abc"}})});
    chain.woc("/tx/" + self + "/2/spent", {status_reply(404, "{\"error\":\"unspent\"}")});
    chain.woc("/tx/" + self + "/3/spent", {ok_json({{"txid", 7}})});
    // A 400 alone is not enough to say that the transaction does not exist. Here the hex and JSON
    // forms fail with 404 as well, which settles it; for the next txid the hex form does answer,
    // so the same 400 leaves the state unknown.
    chain.woc("/tx/" + gone + "/0/spent", {status_reply(400, "bad")});
    chain.woc("/tx/" + gone + "/hex", {status_reply(404)});
    chain.woc("/tx/" + gone, {status_reply(404)});
    chain.woc("/tx/" + busy + "/0/spent", {status_reply(400, "bad")});
    chain.woc("/tx/" + busy + "/hex", {status_reply(200, std::string(64, 'a'))});
    chain.woc("/tx/" + busy + "/1/spent", {status_reply(500, "down")});
    // a 500 whose words quote a 400 is not the explorer's "no such transaction"
    chain.woc("/tx/" + quoted + "/0/spent", {status_reply(500, "upstream HTTP 400")});
    chain.woc("/tx/" + quoted + "/hex", {status_reply(404)});
    chain.woc("/tx/" + quoted, {status_reply(404)});

    struct Case {
        std::string txid;
        int32_t vout;
        int32_t state;
        std::string spender;
        size_t requests_after_two_calls;
    };
    // The last number tells which states are kept. Spent and no-such-transaction are final and
    // need one request for two calls, while unspent and unknown may change and are asked for each
    // time.
    for (const Case& c : {Case{spent, 2, spent_state_spent, spender, 1}, Case{self, 0, spent_state_unspent, "", 2},
                          Case{self, 1, spent_state_unspent, "", 2}, Case{self, 2, spent_state_unspent, "", 2},
                          Case{self, 3, spent_state_unspent, "", 2}, Case{gone, 0, spent_state_no_such_tx, "", 1},
                          Case{busy, 0, spent_state_unknown, "", 2}, Case{busy, 1, spent_state_unknown, "", 2},
                          Case{quoted, 0, spent_state_unknown, "", 2}}) {
        const std::string path = "/tx/" + c.txid + "/" + std::to_string(c.vout) + "/spent";
        for (int call = 0; call < 2; ++call) {
            // The old text must be replaced in every state; where no spender is known the result
            // is empty.
            std::string who = "stale";
            EXPECT_EQ(check_outpoint_spent(c.txid, c.vout, who), c.state) << path;
            EXPECT_EQ(who, c.spender) << path;
        }
        EXPECT_EQ(chain.woc_requests(path).size(), c.requests_after_two_calls) << path;
    }

    // cleared: the kept states are asked again
    clear_spent_cache();
    std::string who;
    EXPECT_EQ(check_outpoint_spent(spent, 2, who), spent_state_spent);
    // One request came from the loop above and one from the call after the clearing.
    EXPECT_EQ(chain.woc_requests("/tx/" + spent + "/2/spent").size(), 2u);
}
