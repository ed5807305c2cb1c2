// Operations on listing rows: keys and tests, the owner check of doubtful rows against the
// indexer's record and the explorer's spent answer, the per-address fetch, and the merge of a
// wallet-held lot into the token rows.
#include "ordinals/ord_rows.h"

#include "ordinals/inscription_envelope.h"
#include "ordinals/chain_caches.h"
#include "ordinals/ord_cache.h"
#include "ordinals/token_balances.h"
#include "wallet/coin_test_support.h"
#include "wallet/outpoints.h"
#include "wallet/coin_snapshots.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Checks listing rows, from pure key and label functions to checks that ask the network. The owner
// and fetch tests first script answers on a ChainScope, then call the function once per candidate
// or slot and read the flags it leaves there. A candidate's fate lies in two flags: keep, and
// verify_spent for a row whose spent state is still open. Coin state and token balances are global
// and outlive a test, so the fixture resets the coin state before and after each test and clears
// the balance maps before it.
struct Rows : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        reset_coin_globals();
        token_balance_amounts.clear();
        token_balance_decs.clear();
    }
    void TearDown() override { reset_coin_globals(); }
};

// Starts from init_ord_row so that members not passed in have defined values. Without a txid the
// row is known by its origin alone.
TwVornOrdRow row_of(const std::string& origin, const std::string& txid = "", int32_t vout = 0) {
    TwVornOrdRow r = init_ord_row();
    r.origin = origin;
    r.txid = txid;
    r.vout = vout;
    return r;
}

// Gives a txid in the other letter case, to show that lookups ignore case. The cast to unsigned
// char is needed because toupper is undefined for negative char values.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TEST_F(Rows, KeysTestsAndLabels) {
    const std::string t = label_txid("row");
    // The outpoint goes before the origin: with a full txid the key is the lower-case txid plus
    // _1, and the origin x plays no part. Without a txid the lower-cased origin is the key.
    EXPECT_EQ(row_key(row_of("x", upper(t), 1)), t + "_1");
    EXPECT_EQ(row_key(row_of("ABC_1")), "abc_1");
    TwVornOrdRow r = row_of(t + "_0");
    EXPECT_FALSE(is_token_row(r));
    r.content_type = "bsv-20";
    EXPECT_TRUE(is_token_row(r));
    r.content_type = "application/bsv-20";
    EXPECT_TRUE(is_token_row(r));
    // A fresh row without a content type, so that the amount alone makes it a token row.
    r = row_of(t + "_0");
    r.amt = "1";
    EXPECT_TRUE(is_token_row(r));
    // A row is found by its origin or by its txid and vout, whichever is in the set. In the third
    // check neither fits, since short is no full txid.
    EXPECT_TRUE(row_in_set({t + "_0"}, row_of(upper(t) + "_0")));
    EXPECT_TRUE(row_in_set({t + "_4"}, row_of("other", upper(t), 4)));
    EXPECT_FALSE(row_in_set({t + "_4"}, row_of("other", "short", 4)));
    std::vector<TwVornOrdRow> rows = {row_of(t + "_0"), row_of(t + "_2")};
    // Pointers are compared, so the lookup must return the element inside the vector and not a
    // copy.
    EXPECT_EQ(find_row_by_origin(rows, upper(t) + "_2"), &rows[1]);
    EXPECT_EQ(find_row_by_origin(rows, t + "_3"), nullptr);

    TwVornOrdRow named = row_of(t + "_0");
    // Without a name the label falls back to the first 12 characters of the origin; with a name
    // and an amount it joins them with two spaces.
    EXPECT_EQ(ord_row_label(named), t.substr(0, 12));
    named.name = "Fig";
    named.amt = "12";
    EXPECT_EQ(ord_row_label(named), "Fig  12");
    EXPECT_TRUE(ord_row_offered(named));
    named.identity = true;
    EXPECT_FALSE(ord_row_offered(named));
    EXPECT_FALSE(ord_row_offered(row_of("")));

    std::unordered_set<std::string> seen;
    std::vector<std::string> list;
    // The empty string and the second a are dropped, and the order of first appearance is kept.
    for (const char* s : {"a", "", "b", "a"}) add_unique_text(seen, list, s);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
}

TEST_F(Rows, OwnerCheckByTheIndexerRecord) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string mine = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
    // A row stays when the record has no spender and its owner is missing, not a string, or in the
    // address set. A 200 answer that cannot be parsed drops the row, just as a spender or a
    // foreign owner does.
    struct Case {
        const char* what;
        json reply;
        bool keep;
    } cases[] = {
        {"spent at the indexer", ok_json({{"spend", label_txid("s")}, {"owner", mine}}), false},
        {"owned by somebody else", ok_json({{"spend", ""}, {"owner", "1OtherAddress"}}), false},
        {"owned by an address of the set", ok_json({{"owner", mine}}), true},
        {"no owner named", ok_json({{"spend", ""}}), true},
        {"an owner of another type counts as none", ok_json({{"owner", 5}}), true},
        {"an unreadable answer", status_reply(200, "{not json"), false},
    };
    std::vector<OrdRowCandidate> candidates;
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own txid, so its scripted answer cannot serve another case.
        const std::string txid = label_txid(numbered("owner ", n++));
        chain.ord("/txos/" + txid + "_1", {c.reply});
        OrdRowCandidate cand = init_row_candidate();
        cand.row = row_of(txid + "_1", txid, 1);
        // Starts as kept, so a false afterwards can only come from the check.
        cand.keep = true;
        candidates.push_back(cand);
    }
    // Left as init_row_candidate made it and without a scripted answer; both flags must still be
    // false afterwards.
    OrdRowCandidate untouched = init_row_candidate();
    untouched.row = row_of("x");
    candidates.push_back(untouched);
    for (uint64_t i = 0; i < candidates.size(); ++i) check_txo_owner(candidates, i, {mine});
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(candidates[i].keep, cases[i].keep) << cases[i].what;
        EXPECT_FALSE(candidates[i].verify_spent) << cases[i].what;
    }
    EXPECT_FALSE(candidates.back().keep);
    EXPECT_FALSE(candidates.back().verify_spent);
    // a doubtful row to verify without a valid txid is left as it is
    OrdRowCandidate bad = init_row_candidate();
    bad.verify_spent = true;
    bad.keep = true;
    bad.row = row_of("y", "short");
    // The vector holds a copy of bad, so the outcome has to be read from one[0].
    std::vector<OrdRowCandidate> one = {bad};
    check_txo_owner(one, 0, {});
    EXPECT_TRUE(one[0].keep && one[0].verify_spent);
}

TEST_F(Rows, OwnerCheckByTheExplorersSpentAnswer) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    // Remembered spent answers would be used in place of the scripted ones, so the test starts
    // without any.
    clear_spent_cache();
    // With verify set, the explorer's answer decides directly. Without it the indexer comes first,
    // and as no indexer answer is scripted here, the explorer is the fallback. The same 500
    // therefore ends in two ways: a row to verify is kept and stays open, while a row from the
    // indexer route is dropped.
    struct Case {
        const char* what;
        bool verify;
        std::vector<json> spent;  // the "/spent" answers; a "/hex" and a plain answer follow for 400
        bool keep, still_verify;
    } cases[] = {
        {"no valid spender: kept and confirmed", true, {status_reply(404, "{}")}, true, false},
        {"spent: dropped", true, {ok_json({{"txid", label_txid("spender")}})}, false, false},
        {"unknown: kept, still to verify", true, {status_reply(500)}, true, true},
        {"no such transaction: kept, still to verify", true, {status_reply(400)}, true, true},
        {"indexer down, explorer names no spender: kept", false, {status_reply(404, "{}")}, true, false},
        {"indexer down, explorer unknown: dropped", false, {status_reply(500)}, false, false},
    };
    std::vector<OrdRowCandidate> candidates;
    int n = 0;
    for (const Case& c : cases) {
        const std::string txid = label_txid(numbered("spent check ", n++));
        chain.woc("/tx/" + txid + "/2/spent", c.spent);
        OrdRowCandidate cand = init_row_candidate();
        cand.row = row_of(txid + "_2", txid, 2);
        // The two flags start as opposites. A row to verify begins as not kept, so keep being true
        // afterwards shows that the check set it.
        cand.keep = !c.verify;
        cand.verify_spent = c.verify;
        candidates.push_back(cand);
    }
    // The address set is empty, so no row can stay because of its owner; the spent answer alone
    // decides.
    for (uint64_t i = 0; i < candidates.size(); ++i) check_txo_owner(candidates, i, {});
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(candidates[i].keep, cases[i].keep) << cases[i].what;
        EXPECT_EQ(candidates[i].verify_spent, cases[i].still_verify) << cases[i].what;
    }
}

TEST_F(Rows, AddressFetchKeepsOnlyArrayTokenLists) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    std::vector<AddressScanSlot> slots(2);
    slots[0].address = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
    slots[1].address = "1OtherAddress";
    chain.ord("/txos/address/" + slots[0].address + "/unspent", {ok_json(json::array())});
    // Valid JSON, but the list sits inside an object. Only a bare array is taken, so tokens stays
    // null and tokens_ok false.
    chain.ord("/bsv20/" + slots[0].address + "/unspent", {ok_json({{"items", json::array()}})});
    chain.ord("/bsv20/" + slots[1].address + "/unspent", {ok_json(json::array({{{"amt", "1"}}}))});
    // Each task writes to the slot of its own index. The second field is true for slot 0 alone,
    // the only one with a scripted /txos answer, and slot 1 ends with txos_ok false.
    for (uint64_t i = 0; i < 2; ++i) fetch_address_txos(AddressTxosTask{i, i == 0, 8, &slots});
    EXPECT_TRUE(slots[0].txos_ok);
    // This answer is kept as text, whereas the token list is kept as parsed JSON.
    EXPECT_EQ(slots[0].txos_body, "[]");
    EXPECT_FALSE(slots[0].tokens_ok);
    EXPECT_TRUE(slots[0].tokens.is_null());
    EXPECT_FALSE(slots[1].txos_ok);
    EXPECT_TRUE(slots[1].tokens_ok);
    EXPECT_EQ(slots[1].tokens.size(), 1u);
}

TEST_F(Rows, WalletHeldLotJoinsTheTokenRows) {
    load_test_wallet();
    const std::string t = label_txid("held lot");
    // Splits the origin into txid and vout and puts the body into the cache. The lot's own amt
    // stays empty, so the amount and token id that show up in a row come from that cached body.
    auto lot = [&](const std::string& origin, const std::string& body) {
        OwnedOrdinal o;
        o.origin = origin;
        parse_outpoint(origin, o.txid, o.vout);
        o.address = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
        write_ord_cache(origin, "application/bsv-20", Bytes(body.begin(), body.end()));
        return o;
    };
    std::vector<TwVornOrdRow> rows = {row_of(upper(t) + "_0")};
    const OwnedOrdinal listed = lot(t + "_0", R"({"p":"bsv-20","op":"transfer","amt":"5"})");
    merge_token_rows(rows, listed);
    EXPECT_EQ(rows.size(), 1u) << "already listed under another letter case";
    OwnedOrdinal zero = lot(t + "_1", R"({"p":"bsv-20","op":"transfer","amt":"0"})");
    merge_token_rows(rows, zero);
    // The amount of 3 would qualify, so only the hidden flag keeps this lot out; the next one is
    // likewise kept out only by its spent mark.
    OwnedOrdinal hidden = lot(t + "_2", R"({"p":"bsv-20","op":"transfer","amt":"3"})");
    hidden.hidden = true;
    merge_token_rows(rows, hidden);
    OwnedOrdinal spent = lot(t + "_3", R"({"p":"bsv-20","op":"transfer","amt":"3"})");
    mark_spent(spent.txid, spent.vout);
    merge_token_rows(rows, spent);
    // The cache entry says application/bsv-20, but the body is no token JSON. The type alone does
    // not make a row.
    OwnedOrdinal picture = lot(t + "_5", "PNG");
    merge_token_rows(rows, picture);
    EXPECT_EQ(rows.size(), 1u);
    // The one lot that passes every test. It is appended behind the listed row, with 0007 reduced
    // to 7 and the id taken from the body.
    OwnedOrdinal change = lot(t + "_4", R"({"p":"bsv-20","op":"transfer","amt":"0007","id":"tok_0"})");
    merge_token_rows(rows, change);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].origin, t + "_4");
    EXPECT_EQ(rows[1].amt, "7");
    EXPECT_EQ(rows[1].token_id, "tok_0");
    EXPECT_EQ(rows[1].content_type, "application/bsv-20");
}
