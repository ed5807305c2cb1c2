// The token walk along a real deploy (the public BSV-21 JAM deploy+mint) and scripted transfers
// and spends: unspent lots at watch addresses, the follow flag, other tokens in one spending
// transaction, the 48-text bound on long chains and cycles; and the candidates it starts from.
#include "ordinals/token_walk.h"

#include "listing_fixtures.h"
#include "ordinals/chain_caches.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ordinals_fixtures.h"
#include "wallet/coin_test_support.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// The spent cache is emptied before each case because the walk remembers spent answers and would
// otherwise skip requests that a case counts. The globals are reset on both sides so that their
// state does not leak into other tests.
struct Walk : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        reset_coin_globals();
        clear_spent_cache();
        load_test_wallet();
    }
    void TearDown() override { reset_coin_globals(); }
};

const char* const kStranger = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";

std::string transfer(const std::string& id, const std::string& amt) {
    return R"({"p":"bsv-20","op":"transfer","id":")" + id + R"(","amt":")" + amt + R"("})";
}

json spent_by(const std::string& txid) { return ok_json({{"txid", txid}}); }
// A 404 is an answer here, not a failure: it tells the walk that the output is still unspent.
json unspent() { return status_reply(404, R"({"error":"not spent"})"); }

}  // namespace

// The deploy's output 0 is spent by t1, whose output 2 is spent by t2. Following that path leaves
// two unspent lots at address a: t1_0 with 100 and t2_0 with 11. t1_2 drops out because it was
// spent.
TEST_F(Walk, FromTheDeployThroughTransfersToUnspentLots) {
    QM_REQUIRE_PEERS();
    QM_REQUIRE_EXPLORER_CACHES();
    ChainScope chain;
    const json jam = mainnet_tx("jam_deploy");
    const std::string deploy = jam["txid"], id = deploy + "_0", a = ordinals_address(0);
    const std::string t1 = label_txid("jam transfer one"), t2 = label_txid("jam transfer two");
    chain.woc("/tx/" + deploy, {ok_json(jam["explorer"])});
    chain.woc("/tx/" + deploy + "/0/spent", {spent_by(t1)});
    // Output 1 carries another token, output 3 pays a stranger, and output 4 is a plain payment of
    // 900 satoshis without an inscription, for which no spent reply is scripted.
    chain.woc("/tx/" + t1, {ok_json(explorer_tx(t1, {}, {{1, inscription_to(a, "application/bsv-20", transfer(id, "100"))},
                                                         {1, inscription_to(a, "application/bsv-20", transfer(label_txid("other") + "_0", "5"))},
                                                         {1, inscription_to(a, "application/bsv-20", transfer(id, "11"))},
                                                         {1, inscription_to(kStranger, "application/bsv-20", transfer(id, "7"))},
                                                         {900, p2pkh_to(a)}}))});
    chain.woc("/tx/" + t1 + "/0/spent", {unspent()});
    // Scripted as unspent at the watch address, so the other token would show up as a third lot if
    // the walk took it along.
    chain.woc("/tx/" + t1 + "/1/spent", {unspent()});
    chain.woc("/tx/" + t1 + "/2/spent", {spent_by(t2)});
    chain.woc("/tx/" + t1 + "/3/spent", {unspent()});
    chain.woc("/tx/" + t2, {ok_json(explorer_tx(t2, {}, {{1, inscription_to(a, "application/bsv-20", transfer(id, "11"))}}))});
    chain.woc("/tx/" + t2 + "/0/spent", {unspent()});

    std::vector<LocalOrd> out;
    walk_token_chain(id, {a}, out, true);
    std::vector<std::string> origins;
    for (const auto& item : out) origins.push_back(item.origin);
    // The txids are made from labels, so their order says nothing; sorting both sides compares the
    // lots alone.
    std::sort(origins.begin(), origins.end());
    std::vector<std::string> want = {t1 + "_0", t2 + "_0"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(origins, want) << "not the other token, not the stranger's lot";
    for (const auto& item : out) {
        EXPECT_EQ(item.type, "application/bsv-20");
        EXPECT_EQ(item.address, a);
        EXPECT_TRUE(item.amt.empty() && item.token_id.empty()) << "the listing fills them";
    }
    EXPECT_TRUE(chain.woc_requests("/tx/" + t1 + "/1/spent").empty()) << "another token's output is not followed";

    // a transfer walked with the follow flag also walks the deploy; without it, not
    clear_spent_cache();
    const size_t deploy_asked = chain.woc_requests("/tx/" + deploy + "/0/spent").size();
    out.clear();
    walk_token_chain(t2 + "_0", {a}, out, false);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(chain.woc_requests("/tx/" + deploy + "/0/spent").size(), deploy_asked);
    out.clear();
    // The transfer body in t2 names the deploy's id, and that id leads the walk back to the
    // deploy; the new request for its output shows it.
    walk_token_chain(t2 + "_0", {a}, out, true);
    EXPECT_GT(chain.woc_requests("/tx/" + deploy + "/0/spent").size(), deploy_asked);
    // the deploy's own output pays no watch address: only the lots count
    out.clear();
    walk_token_chain(id, {kStranger}, out, true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].origin, t1 + "_3");
}

TEST_F(Walk, LongChainsAndCyclesStopAtTheBound) {
    QM_REQUIRE_PEERS();
    QM_REQUIRE_EXPLORER_CACHES();
    ChainScope chain;
    const std::string a = ordinals_address(0), id = label_txid("long token") + "_0";
    // 60 transfers, each spent by the next; the last one unspent
    std::vector<std::string> hops;
    for (int i = 0; i < 60; ++i) hops.push_back(label_txid(numbered("hop ", i)));
    // Each hop's output 0 is spent by the next hop, so only hop 59 answers as unspent.
    for (int i = 0; i < 60; ++i) {
        chain.woc("/tx/" + hops[i], {ok_json(explorer_tx(hops[i], {}, {{1, inscription_to(a, "application/bsv-20", transfer(id, "1"))}}))});
        chain.woc("/tx/" + hops[i] + "/0/spent", {i + 1 < 60 ? spent_by(hops[i + 1]) : unspent()});
    }
    std::vector<LocalOrd> out;
    // Counted from hop 0, 48 texts end at hop 47, twelve short of the lot at hop 59. An over-long
    // chain gives nothing, not its last known position.
    walk_token_chain(hops[0] + "_0", {a}, out, false);
    EXPECT_TRUE(out.empty()) << "the unspent end lies beyond 48 texts";
    EXPECT_LE(chain.woc_requests("/tx/").size(), 48u * 3);
    // two transactions spending each other's outputs
    const std::string x = label_txid("cycle x"), y = label_txid("cycle y");
    // With x spent by y and y by x there is no unspent end to reach, so the walk has to stop by
    // itself. The out list is still empty from the check above and needs no clearing.
    for (const auto& [t, next] : {std::pair{x, y}, std::pair{y, x}}) {
        chain.woc("/tx/" + t, {ok_json(explorer_tx(t, {}, {{1, inscription_to(a, "application/bsv-20", transfer(id, "1"))}}))});
        chain.woc("/tx/" + t + "/0/spent", {spent_by(next)});
    }
    walk_token_chain(x + "_0", {a}, out, true);
    EXPECT_TRUE(out.empty());
}

TEST_F(Walk, CandidatesAndTheStageTask) {
    const std::string a = ordinals_address(0);
    const std::string tok = label_txid("cand token") + "_0", pic = label_txid("cand picture") + "_0",
                      unknown = label_txid("cand unknown") + "_0", text = label_txid("cand text") + "_0";
    write_ord_cache(tok, "application/bsv-20", Bytes{});
    const std::string body = transfer(label_txid("the id") + "_0", "3");
    // The id expected below can only come from this second write, so an entry without content must
    // not block the filled one.
    write_ord_cache(tok, "application/bsv-20", Bytes(body.begin(), body.end()));
    write_ord_cache(pic, "image/png", Bytes{'P'});
    write_ord_cache(text, "text/plain", Bytes{'t'});
    TokenCandidates c;
    // The token is replaced by the id in its cached body, and the picture and plain text are
    // dropped by type. The unknown origin stays as it is because nothing is cached for it, the
    // short text is no origin, and the repeated token adds no duplicate.
    for (const std::string& o : {tok, pic, unknown, text, std::string("short"), tok}) add_token_candidate(c, o);
    EXPECT_EQ(c.list, (std::vector<std::string>{label_txid("the id") + "_0", unknown}));

    // a hidden candidate without filed origins is not walked; nothing is asked for it
    OwnedOrdinal hidden;
    hidden.origin = unknown;
    hidden.hidden = true;
    tw_vorn.owned_ordinals = {hidden};
    TokenOrigins origins;
    map_token_origins(origins, tok);
    map_token_origins(origins, unknown);
    // The unknown origin has no cached body that names a token, so it files nothing. The size is
    // checked before the lookup because operator[] would insert a missing key and change the
    // count.
    EXPECT_EQ(origins.size(), 1u);
    EXPECT_EQ(origins[label_txid("the id") + "_0"], std::vector<std::string>{tok});
    std::unordered_set<std::string> hidden_set = {unknown};
    std::vector<std::string> watch = {a};
    std::mutex mutex;
    std::vector<LocalOrd> result;
    const std::vector<std::string> list = {unknown};
    // The stage holds only pointers, so the locals it names must outlive the call.
    walk_token_candidates(TokenWalkStage{&list, &origins, &hidden_set, &watch, &mutex, &result}, 0);
    EXPECT_TRUE(result.empty());
}
