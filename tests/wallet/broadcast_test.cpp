/*
 * Sends signed payments through broadcast_tx while scripted peers play WhatsOnChain, ARC, the
 * explorer and the house service, then checks the result text, the coin marks and the requests
 * each service received. A case signs its payment first, because the txid is part of the routes,
 * then installs the replies, broadcasts and reads back the recorded requests. Coin marks and the
 * last txid are wallet state guarded by wallet_mutex, which the helpers take themselves. The
 * BroadcastText tests need no peers and feed reply texts straight to the classifying functions.
 */
#include "pay_test_support.h"
#include "support/test_peers.h"
#include "tx_checks.h"
#include "wallet/broadcast.h"
#include "core/service_settings.h"
#include "wallet/coin_state.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_test_hooks.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

using nlohmann::json;

namespace {

// A reply is itself a JSON object, and the scripted peer goes by its keys: status and body here,
// json for a JSON body, delay for a late answer.
json text(int status, const std::string& body) { return {{"status", status}, {"body", body}}; }
json ok_body(const std::string& body) { return text(200, body); }
json ok_json(const json& j) { return {{"json", j}}; }
// Works on a copy, so one reply can be used both with and without the delay. Three seconds is
// enough to outlast the two-second time-outs the fixture sets.
json slow(double seconds, const json& reply) {
    json r = reply;
    r["delay"] = seconds;
    return r;
}

// How the scripted services answer one broadcast. An empty list leaves the route unscripted (404).
struct Script {
    // The cases fill these lists by position, with {} holding the place of a route left out. All
    // five have the same type, so a changed order would still compile and send replies to the
    // wrong route.
    std::vector<json> woc_post = {}, hex = {}, tx = {}, arc_post = {}, arc_status = {};
};

void route(const std::string& method, const std::string& url_base, const std::string& path,
           const std::vector<json>& replies) {
    if (replies.empty()) return;
    // Drops scheme and host and keeps the path from "/t/" on, which is how routes are registered.
    // A base without "/t/" makes substr throw std::out_of_range.
    const std::string prefix = url_base.substr(url_base.find("/t/"));
    scripted::route(method, prefix + path, json(replies));
}

// Three of the five paths contain the txid, so this can run only once the payment is signed, and
// it must run before the broadcast.
void apply(const ServiceScope& s, const Script& script, const std::string& txid) {
    route("POST", s.woc, "/tx/raw", script.woc_post);
    route("GET", s.woc, "/tx/" + txid + "/hex", script.hex);
    route("GET", s.woc, "/tx/" + txid, script.tx);
    route("POST", s.arc, "/v1/tx", script.arc_post);
    route("GET", s.arc, "/v1/tx/" + txid, script.arc_status);
}

// The POSTs recorded under a path of a service.
json posts(const std::string& base, const std::string& path) {
    json out = json::array();
    // ARC's status queries go to /v1/tx/<txid>, beneath the path of its POSTs, so the method has
    // to be checked as well as the path.
    for (const json& r : scripted::requests(base.substr(base.find("/t/")) + path))
        if (r["method"] == "POST") out.push_back(r);
    return out;
}

// One unmarked input is enough for false, so true means the whole payment was marked. The lock
// covers the full loop, so the answer describes one moment.
bool inputs_marked(const SignedTx& tx) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    for (const auto& in : tx.inputs)
        if (!is_locally_spent(in.txid, in.vout)) return false;
    return true;
}

std::string run_broadcast(const SignedTx& tx) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    std::string result, txid;
    broadcast_tx(result, tx.inputs, tx.outputs, &tx.change, &txid);
    // The txid is expected after a refused send too, since it follows from the signed bytes and
    // not from a service's answer. Only a transaction that can't be serialised leaves it unset, as
    // the last test shows.
    EXPECT_EQ(txid, tx.txid);
    return result;
}

// Every transaction a service received verifies input by input.
void expect_sent_bodies_verify(const json& requests, const char* key, const SignedTx& tx) {
    // An empty list passes without a check, so callers compare the number of requests separately.
    // The key differs by service: txhex for WhatsOnChain and the house service, rawTx for ARC.
    for (const json& r : requests) {
        // With false as the last argument a body that isn't JSON gives a discarded value instead
        // of an exception, and the next line then fails with the recorded request in its message.
        json body = json::parse(r["body"].get<std::string>(), nullptr, false);
        ASSERT_TRUE(body.is_object()) << r.dump();
        EXPECT_EQ(body[key], tx.hex);
        expect_all_inputs_verify(hex_decode(body[key].get<std::string>()), tx.inputs);
    }
}

struct BroadcastFixture : testing::Test {
    ScopedDataRoot root;
    // These are global settings, copied when the fixture is constructed and so before SetUp
    // shortens them. TearDown puts them back, or later tests in the same process would run with
    // the short values. The two time-outs are in seconds, the pause in milliseconds.
    int saved_woc = woc_broadcast_timeout, saved_arc = arc_broadcast_timeout, saved_pause = presence_pause_ms;
    void SetUp() override {
        woc_broadcast_timeout = 2;
        arc_broadcast_timeout = 2;
        presence_pause_ms = 20;
    }
    void TearDown() override {
        woc_broadcast_timeout = saved_woc;
        arc_broadcast_timeout = saved_arc;
        presence_pause_ms = saved_pause;
    }
};

// A long run of hex digits, which the presence check takes for a raw transaction. Length matters:
// a reply as short as "00" does not count as found.
const std::string kFound = std::string(200, 'a');

}  // namespace

TEST_F(BroadcastFixture, EachServiceAnswerEndsInOneResultAndOnlyAcceptedSendsMarkCoins) {
    QM_REQUIRE_PEERS();
    enum Marks { none, marked };
    struct Case {
        const char* name;
        // A function and not a plain Script, because many replies quote the txid, which is known
        // only after the payment has been signed in the loop.
        std::function<Script(const std::string& txid)> script;
        std::string expect;  // exact, or a prefix ending in "*"
        Marks marks;
        bool arc_posted;
    };
    const std::string broadcast_failed = "error: broadcast failed: ";
    // A 200 from WhatsOnChain ends the posting, whatever its body says, so those cases expect no
    // POST to ARC. After a time-out or an error ARC gets the transaction as well, unless the error
    // says it is already known and the explorer shows it. Whatever a service claims, an explorer
    // that answers 404 to the end turns the send into kNotTakenError, while an explorer that can't
    // be reached leaves it successful but unconfirmed.
    const Case cases[] = {
        {"woc quoted txid and line break",
         [](const std::string& t) { return Script{{ok_body("\"" + t + "\"\n")}, {ok_body(kFound)}}; }, "success: *",
         marked, false},
        {"woc object with txid",
         [](const std::string& t) { return Script{{ok_json({{"txid", t}})}, {ok_body(kFound)}}; }, "success: *", marked,
         false},
        {"woc 63 hex digits", [](const std::string& t) { return Script{{ok_body(t.substr(1))}}; }, kNotTakenError, none,
         false},
        {"woc non-JSON 200 page",
         [](const std::string&) { return Script{{ok_body("<html><body>Service Unavailable</body></html>")}}; },
         kNotTakenError, none, false},
        {"woc answers another txid", [](const std::string&) { return Script{{ok_body(std::string(64, 'c'))}}; },
         broadcast_failed + "WhatsOnChain answered with another txid*", none, false},
        {"woc accepted, explorer never shows it",
         [](const std::string& t) { return Script{{ok_body(t)}, {text(404, "not found")}}; }, kNotTakenError, none,
         false},
        {"woc accepted, explorer unreachable",
         [](const std::string& t) { return Script{{ok_body(t)}, {text(500, "down")}, {text(503, "down")}}; },
         "success: *not confirmed yet*", marked, false},
        {"woc accepted, ARC reports a double spend",
         [](const std::string& t) {
             // The last list answers ARC's status query. Its double spend outweighs both the
             // acceptance by WhatsOnChain and the explorer's copy, and the coins stay unmarked.
             return Script{{ok_body(t)}, {ok_body(kFound)}, {}, {}, {ok_json({{"txStatus", "DOUBLE_SPEND_ATTEMPTED"}})}};
         },
         kDoubleSpendError, none, false},
        {"woc already known, explorer has it",
         [](const std::string&) {
             // The status is 400, but the text says the network already holds this very
             // transaction, so the explorer's copy is enough for success.
             return Script{{text(400, "unexpected response code 500: 257: txn-already-known")}, {ok_body(kFound)}};
         },
         "success: *", marked, false},
        {"woc already known past the length of its error sentence",
         [](const std::string&) {
             // The 110 dots push the telling words beyond the part that an error sentence keeps,
             // so this passes only if the whole reply is classified.
             return Script{{text(400, "unexpected response code 500: " + std::string(110, '.') + " 257: txn-already-known")},
                           {ok_body(kFound)}};
         },
         "success: *", marked, false},
        {"woc already in mempool, ARC already known, explorer late",
         [](const std::string&) {
             // The explorer first answers 404, so the already-known reply can't be settled and ARC
             // is asked. ARC's REJECTED with txn-already-known then counts as knowing the
             // transaction, not as a refusal, and the next explorer answer confirms it.
             return Script{{text(400, "txn-already-in-mempool")},
                           {text(404, "nf"), ok_body(kFound)},
                           {},
                           {ok_json({{"txStatus", "REJECTED"}, {"extraInfo", "txn-already-known"}})}};
         },
         "success: *", marked, true},
        {"woc mempool conflict, ARC double spend",
         [](const std::string&) {
             // A conflict reported by WhatsOnChain does not stop the send: ARC is still asked, and
             // its answer agrees.
             return Script{{text(400, "258: txn-mempool-conflict")},
                           {text(404, "nf")},
                           {},
                           {ok_json({{"txStatus", "DOUBLE_SPEND_ATTEMPTED"}, {"extraInfo", "mempool conflict"}})}};
         },
         kDoubleSpendError, none, true},
        {"woc time-out after acceptance, ARC seen",
         [](const std::string& t) {
             // WhatsOnChain answers after three seconds, past its two-second limit, so the sender
             // can't know whether it took the transaction. ARC's SEEN_ON_NETWORK with the right
             // txid and the explorer's copy settle it.
             return Script{{slow(3, ok_body(t))}, {ok_body(kFound)}, {}, {ok_json({{"txStatus", "SEEN_ON_NETWORK"}, {"txid", t}})}};
         },
         "success: *", marked, true},
        {"both time out", [](const std::string& t) { return Script{{slow(3, ok_body(t))}, {}, {}, {slow(3, ok_json({}))}}; },
         broadcast_failed + "*", none, true},
        {"ARC rejected once", [](const std::string&) {
             // Status and extraInfo hold the same word, and the expected text has it once: equal
             // parts are not repeated.
             return Script{{text(500, "x")}, {}, {}, {ok_json({{"txStatus", "REJECTED"}, {"extraInfo", "REJECTED"}})}};
         },
         broadcast_failed + "REJECTED", none, true},
        {"ARC array", [](const std::string&) { return Script{{text(500, "x")}, {}, {}, {ok_body("[1,2]")}}; },
         broadcast_failed + "[1,2]", none, true},
        {"ARC non-JSON 200 page", [](const std::string&) { return Script{{text(500, "x")}, {}, {}, {ok_body("<html>ok</html>")}}; },
         broadcast_failed + "<html>ok</html>", none, true},
        {"ARC unknown status", [](const std::string&) {
             // A status that is not known as an acceptance counts as a refusal, and its name
             // becomes the error text.
             return Script{{text(500, "x")}, {}, {}, {ok_json({{"txStatus", "QUEUED"}})}};
         },
         broadcast_failed + "QUEUED", none, true},
        {"ARC other txid", [](const std::string&) {
             // The status alone would be an acceptance; the foreign txid turns it into a failure.
             return Script{{text(500, "x")}, {}, {}, {ok_json({{"txStatus", "SEEN_ON_NETWORK"}, {"txid", std::string(64, 'b')}})}};
         },
         broadcast_failed + "arc answered with another txid*", none, true},
        {"ARC 465 fee too low", [](const std::string& t) {
             // Shows how the error sentence is put together: "ARC", the status, the title, then a
             // colon and extraInfo.
             return Script{{text(500, "x")}, {}, {}, {{{"status", 465}, {"json", {{"status", 465}, {"title", "Fee too low"},
                 {"extraInfo", "fee 1 is below 50"}, {"txid", t}}}}}};
         },
         broadcast_failed + "ARC 465 Fee too low: fee 1 is below 50", none, true},
        {"ARC 466 conflict", [](const std::string&) {
             // There is no txStatus and no extraInfo here, yet the answer must still end as a
             // double spend and not as a general failure.
             return Script{{text(500, "x")}, {}, {}, {{{"status", 466}, {"json", {{"status", 466}, {"title", "Conflicting tx found"}}}}}};
         },
         kDoubleSpendError, none, true},
        {"ARC's conflict past the length of its error sentence", [](const std::string&) {
             // The same check for ARC's side: 130 dots keep the status word out of the shortened
             // sentence, so the conflict has to be found in the full text.
             return Script{{text(500, "x")}, {}, {}, {text(400, std::string(130, '.') + " DOUBLE_SPEND_ATTEMPTED")}};
         },
         kDoubleSpendError, none, true},
        {"ARC 460 missing inputs", [](const std::string&) {
             // Missing inputs stay a general failure and are not taken for a double spend.
             return Script{{text(500, "x")}, {}, {}, {{{"status", 460}, {"json", {{"status", 460}, {"title", "Not extended format"},
                 {"extraInfo", "missing inputs"}}}}}};
         },
         broadcast_failed + "ARC 460 Not extended format: missing inputs", none, true},
        {"ARC accepted, explorer never shows it", [](const std::string& t) {
             return Script{{text(500, "x")}, {text(404, "nf")}, {}, {ok_json({{"txStatus", "STORED"}, {"txid", t}})}};
         },
         kNotTakenError, none, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load_test_hd_wallet();
        SignedTx tx = signed_payment(++n, 2, 25000);
        // The number makes a tag of its own for each case, such as c1/ and c2/, and the count of
        // exactly one POST further down is meant for one case alone.
        std::string tag = "c";
        tag += std::to_string(n);
        tag += "/";
        ServiceScope scope(tag);
        apply(scope, c.script(tx.txid), tx.txid);
        std::string result = run_broadcast(tx);
        // Only the text before the first '*' is compared, and rfind with position 0 matches
        // nowhere but at the start. For "success: *not confirmed yet*" the head is "success: ",
        // and the middle part is looked for separately.
        if (c.expect.back() == '*') {
            std::string head = c.expect.substr(0, c.expect.find('*'));
            EXPECT_EQ(result.rfind(head, 0), 0u) << result;
            if (c.expect.find("not confirmed") != std::string::npos) {
                EXPECT_NE(result.find("not confirmed yet"), std::string::npos) << result;
            }
        } else {
            EXPECT_EQ(result, c.expect);
        }
        // A success is also compared in full with sent_text, so the loose pattern above can't hide
        // a wrong txid or the wrong one of the two sentences.
        if (result.rfind("success: ", 0) == 0) {
            EXPECT_EQ(result, sent_text(c.expect.find("not confirmed") != std::string::npos ? SendStatus::unconfirmed
                                                                                          : SendStatus::confirmed,
                                        tx.txid));
        }
        // Callers recognise a double spend by its text, so no other result of the table may be
        // classed as one.
        EXPECT_EQ(is_double_spend_error(result), c.expect == kDoubleSpendError) << result;
        EXPECT_EQ(inputs_marked(tx), c.marks == marked) << result;
        {
            std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
            // The last txid moves together with the marks: a refused send must change neither.
            // Each case signs its own payment, so a value left by an earlier case does not match.
            EXPECT_EQ(last_broadcast_txid == tx.txid, c.marks == marked);
        }
        json woc_posts = posts(scope.woc, "/tx/raw");
        // WhatsOnChain gets the transaction exactly once, even after a time-out or an error.
        EXPECT_EQ(woc_posts.size(), 1u);
        expect_sent_bodies_verify(woc_posts, "txhex", tx);
        json arc_posts = posts(scope.arc, "/v1/tx");
        EXPECT_EQ(!arc_posts.empty(), c.arc_posted) << result;
        expect_sent_bodies_verify(arc_posts, "rawTx", tx);
    }
}

TEST_F(BroadcastFixture, PresenceThatAnswersOnTheFourthTryLetsTheSendSucceed) {
    QM_REQUIRE_PEERS();
    load_test_hd_wallet();
    // Three 404 answers come before the fourth finds the transaction, which makes three pauses of
    // 400 ms, or 1200 ms. Only this lower bound is checked, so a slow machine can't fail the test.
    presence_pause_ms = 400;
    SignedTx tx = signed_payment(1, 1, 5000);
    ServiceScope scope;
    json nf = text(404, "nf");
    apply(scope, Script{{ok_body(tx.txid)}, {nf, nf, nf, ok_body(kFound)}}, tx.txid);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_broadcast(tx), "success: " + tx.txid);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
}

TEST_F(BroadcastFixture, HouseRouteTakesOnlyEvidenceAsAcceptance) {
    QM_REQUIRE_PEERS();
    struct Case {
        const char* name;
        json house;
        std::vector<json> hex;  // explorer presence answers
        std::string woc_reply;  // "" leaves WhatsOnChain unscripted (it then fails)
        // Whether the send is expected to go on to WhatsOnChain after the house service has
        // answered.
        bool woc_tried;
        const char* expect;  // "success" or an exact text
    };
    // A boolean ok of true is enough without the explorer, and a foreign txid ends the send at
    // once. Plain text counts only if the explorer shows the transaction. A refusal, a time-out or
    // an ok of another type leads on to WhatsOnChain, whose answer then decides.
    const Case cases[] = {
        {"explicit ok", ok_json({{"ok", true}}), {}, "", false, "success"},
        {"explicit refusal goes on", ok_json({{"ok", false}, {"error", "bad"}}), {ok_body(kFound)}, "TXID", true, "success"},
        {"double spend goes on to the explorer", ok_json({{"ok", false}, {"error", "txn-mempool-conflict"}}),
         {text(404, "nf")}, "258: txn-mempool-conflict", true, "error: broadcast failed: *"},
        {"already in mempool, explorer has it", ok_json({{"ok", false}, {"error", "txn-already-in-mempool"}}),
         {ok_body(kFound)}, "txn-already-in-mempool", true, "success"},
        {"plain text confirmed by the explorer", ok_body("accepted"), {ok_body(kFound)}, "", false, "success"},
        {"plain text the explorer does not show", ok_body("accepted"), {text(404, "nf")}, "", true,
         "error: broadcast failed: *"},
        {"non-boolean ok, explorer unreachable", ok_json({{"ok", "yes"}}), {text(500, "down")}, "", true,
         "error: broadcast failed: *"},
        {"time-out after acceptance", slow(3, ok_json({{"ok", true}})), {ok_body(kFound)}, "257: txn-already-known", true,
         "success"},
        {"another txid", ok_json({{"ok", true}, {"txid", std::string(64, 'd')}}), {}, "", false,
         "error: broadcast failed: the house service answered with another txid."},
    };
    {
        // The kept connection's first handshake can outlast its 2 s time-out on a loaded machine;
        // open it once before the cases, which are about the answers.
        ServiceScope scope("warm/");
        if (!scope.use_house()) GTEST_SKIP() << "no pinned house listener on port 443";
        const std::string warm = "https://" + house_host + scripted::unique_path("warm");
        std::string reply, error;
        // Tries up to five times and stops as soon as the peer has recorded a request, since that
        // proves the connection was opened. The mutex is taken anew for each post to the kept
        // session.
        for (int i = 0; i < 5 && scripted::requests(scripted::unique_path("warm")).empty(); ++i) {
            std::lock_guard<std::mutex> lock(submit_mutex);
            http_post_kept(house_submit_session, warm, "{}", reply, error);
        }
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load_test_hd_wallet();
        SignedTx tx = signed_payment(++n, 1, 5000);
        std::string tag = "h";
        tag += std::to_string(n);
        tag += "/";
        ServiceScope scope(tag);
        if (!scope.use_house()) GTEST_SKIP() << "no pinned house listener on port 443";
        // The house path carries no tag, so requests of earlier cases are still in the record. The
        // count taken here lets the check below see just the one that is added.
        size_t before = scripted::requests("/oi/submit").size();
        scripted::route("POST", "/oi/submit", json::array({c.house}));
        // "TXID" is a placeholder in the table for the real txid, which exists only from here on.
        std::string woc_reply = c.woc_reply == "TXID" ? tx.txid : c.woc_reply;
        Script s;
        s.hex = c.hex;
        // The payment's own txid is sent as a 200; other texts are error messages and go out with
        // status 400.
        if (!woc_reply.empty()) s.woc_post = {woc_reply == tx.txid ? ok_body(tx.txid) : text(400, woc_reply)};
        apply(scope, s, tx.txid);
        std::string result = run_broadcast(tx);
        if (std::string(c.expect) == "success") {
            EXPECT_EQ(result, "success: " + tx.txid);
        } else if (c.expect[strlen(c.expect) - 1] == '*') {
            EXPECT_EQ(result.rfind("error: broadcast failed: ", 0), 0u) << result;
        } else {
            EXPECT_EQ(result, c.expect);
        }
        json house_posts = scripted::requests("/oi/submit");
        // Fatal on purpose: the next line takes the last element, which an empty list does not
        // have.
        ASSERT_EQ(house_posts.size(), before + 1);
        expect_sent_bodies_verify(json::array({house_posts.back()}), "txhex", tx);
        EXPECT_EQ(posts(scope.woc, "/tx/raw").size(), c.woc_tried ? 1u : 0u) << result;
        // Marks and result must agree both ways: inputs are marked exactly when the text reports
        // success.
        EXPECT_EQ(inputs_marked(tx), result.rfind("success", 0) == 0);
    }
}

TEST_F(BroadcastFixture, TheWalletLockIsFreeWhileTheServicesAreAsked) {
    QM_REQUIRE_PEERS();
    load_test_hd_wallet();
    SignedTx tx = signed_payment(90, 1, 5000);
    ServiceScope scope("free/");
    // The explorer answers slowly, well inside its time-out even on a loaded machine, so the lock
    // is probed while the request is certainly still open.
    woc_broadcast_timeout = 20;
    // The reply takes four seconds against a limit of twenty, which leaves a wide window for the
    // probe below.
    apply(scope, Script{{slow(4.0, ok_body(tx.txid))}, {ok_body(kFound)}}, tx.txid);
    SendOutcome outcome;
    std::atomic<bool> done{false};
    // This overload is given the lock object itself, so it can let go of the mutex during a
    // request and take it again afterwards. The thread writes outcome and the test reads it only
    // after join, so just done has to be atomic.
    std::thread sender([&] {
        WalletLock lock(wallet_mutex);
        outcome = broadcast_tx(lock, tx.inputs, tx.outputs, &tx.change, nullptr);
        done = true;
    });
    // Waits until the POST has reached the peer; an earlier probe might get the lock before the
    // broadcast had even begun.
    wait_for_requests(path_of(scope.woc) + "/tx/raw", 1, 10);
    // Another wallet call meanwhile gets the lock at once and sees the inputs spoken for.
    auto probe = std::async(std::launch::async, [&] {
        // Both values are read under one lock, so they describe the same moment.
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        return std::make_pair(done.load(), is_in_flight(tx.inputs[0].txid, tx.inputs[0].vout));
    });
    // Three seconds is shorter than the four-second reply. If the broadcast kept the mutex, the
    // probe would still be waiting at this point and the status would not be ready.
    const bool in_time = probe.wait_for(std::chrono::milliseconds(3000)) == std::future_status::ready;
    // The join comes before the ASSERT, because a failed ASSERT returns from the test and
    // destroying a thread that is still joinable ends the process.
    sender.join();
    ASSERT_TRUE(in_time) << "the broadcast held wallet_mutex across its requests";
    const auto [finished, in_flight] = probe.get();
    // Shows that the probe got the lock during the broadcast and not after its end.
    EXPECT_FALSE(finished);
    EXPECT_TRUE(in_flight);
    EXPECT_EQ(outcome.status, SendStatus::confirmed);
    EXPECT_EQ(outcome.text, "success: " + tx.txid);
    EXPECT_TRUE(inputs_marked(tx));
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // The in-flight entry lasts only as long as the send; from then on the spent mark keeps the
    // coin from being used.
    EXPECT_FALSE(is_in_flight(tx.inputs[0].txid, tx.inputs[0].vout));
}

// A refusal says in its type whether ARC named a conflict or a transaction it already holds.
TEST(BroadcastText, ArcRefusalsTellConflictsAndKnownTransactionsApart) {
    const std::string txid(64, 'a');
    struct Case {
        std::string reply;
        bool conflict, known;
    } cases[] = {
        {R"({"txStatus":"DOUBLE_SPEND_ATTEMPTED"})", true, false},
        {R"({"txStatus":"SEEN_IN_ORPHAN_MEMPOOL"})", true, false},
        {R"({"txStatus":"REJECTED","extraInfo":"txn-already-known"})", false, true},
        {R"({"txStatus":"REJECTED","extraInfo":"input spent in a double_spend"})", true, false},
        {"not JSON, but a double_spend all the same", true, false},
        {R"({"txStatus":"QUEUED"})", false, false},
        {R"({"txStatus":"SEEN_ON_NETWORK","txid":")" + std::string(64, 'b') + R"("})", false, false},
        {R"({"extraInfo":"missing inputs"})", false, false},
    };
    for (const Case& c : cases) {
        // A row with both flags false is a plain refusal. SEEN_IN_ORPHAN_MEMPOOL counts as a
        // conflict although it says seen, and text that isn't JSON is searched for the same words.
        const ArcVerdict v = read_arc_reply(c.reply, txid);
        EXPECT_FALSE(v.accepted) << c.reply;
        EXPECT_EQ(v.conflict, c.conflict) << c.reply;
        EXPECT_EQ(v.already_known, c.known) << c.reply;
    }
    // A reply without a txid can be an acceptance; only one that names a different txid is turned
    // down.
    EXPECT_TRUE(read_arc_reply(R"({"txStatus":"MINED"})", txid).accepted);
}

TEST(BroadcastText, ErrorClassesAndTheWhatsOnChainReply) {
    EXPECT_TRUE(is_double_spend_error("258: TXN-Mempool-Conflict"));
    EXPECT_TRUE(is_double_spend_error("SEEN_IN_ORPHAN_MEMPOOL"));
    EXPECT_TRUE(is_double_spend_error(kDoubleSpendError));
    // Already known means the node holds this same transaction, so it must not be mistaken for a
    // rival spend of the coins.
    EXPECT_FALSE(is_double_spend_error("257: txn-already-known"));
    EXPECT_FALSE(is_double_spend_error("txn-already-in-mempool"));
    EXPECT_TRUE(is_already_known_error("257: txn-already-known"));
    EXPECT_TRUE(is_already_known_error("Transaction already in the mempool"));
    EXPECT_FALSE(is_already_known_error("mempool-conflict"));
    EXPECT_TRUE(is_missing_inputs_error("16: Missing inputs"));
    EXPECT_TRUE(is_missing_inputs_error("bad-txns-inputs-missingorspent"));
    // Unlike the double-spend check, which finds its words in mixed case, this one does not match
    // when the text is all capitals.
    EXPECT_FALSE(is_missing_inputs_error("MISSING INPUTS"));

    const std::string t(64, 'a');
    EXPECT_EQ(woc_reply_txid("\"" + t + "\"\n"), t);
    EXPECT_EQ(woc_reply_txid(" \n\"" + t + "\" \r\n"), t);
    EXPECT_EQ(woc_reply_txid("{\"txid\":\"" + t + "\"}"), t);
    // The function strips quotes and surrounding white space but does not judge what remains: 65
    // characters or an HTML tag come back as they are. The caller has to compare the result with
    // its own txid.
    EXPECT_EQ(woc_reply_txid("\"" + t + "x\""), t + "x");
    // A carriage return is removed at the end of the text but kept at the start.
    EXPECT_EQ(woc_reply_txid("\r" + t), "\r" + t);
    EXPECT_EQ(woc_reply_txid("<html>"), "<html>");
}

TEST_F(BroadcastFixture, SerialiseFailureSendsNothing) {
    load_test_hd_wallet();
    TwVornUtxo bad = wallet_coin(1, 1000);
    // This is not hex, so the input can't be written into a transaction and the call ends before a
    // txid exists. That is why the caller's string keeps its old content.
    bad.txid = "zz";
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    std::string result, txid = "untouched";
    broadcast_tx(result, {bad}, {TxOutput{500, Bytes(25, 0)}}, nullptr, &txid);
    EXPECT_EQ(result, "error: serialize failed.");
    EXPECT_EQ(txid, "untouched");
}
