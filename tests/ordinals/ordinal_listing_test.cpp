// The ordinal listing over a fixture world: a loaded wallet with owned ordinals, the scripted
// indexer and explorer answering, failing or giving the wrong shape, snapshot files, and a wallet
// switched while the listing waits for the network.
#include "ordinals/ordinal_listing.h"

#include "listing_fixtures.h"
#include "ordinals/art_tags.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ord_snapshot.h"
#include "ordinals/token_balances.h"
#include "wallet/coin_snapshots.h"
#include "wallet/coin_test_support.h"
#include "wallet/file_ops.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/wallet_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

using nlohmann::json;

namespace {

// The whole return value is compared with this sentence, so any change in its wording fails the
// test. It is expected only when there are no rows at all; with owned entries to show, the same
// outage returns an empty string.
const char* const kIndexDown = "error: 1Sat index unavailable. 1-sat coins are held back from spend.";

// Each test starts from reset globals, one loaded wallet and its own data root. The root is a
// member, so it exists before SetUp runs and is still there during TearDown.
struct Listing : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        // The reset has to come before load_test_wallet: after a reset the listing answers "no
        // Vorn wallet", so the other order would undo the load.
        reset_coin_globals();
        // These globals outlive a test, so token outpoints learned in one would otherwise be
        // waiting for the next.
        known_token_outpoints.clear();
        known_token_outpoints_key.clear();
        featured_token_id.clear();
        load_test_wallet();
    }
    void TearDown() override { reset_coin_globals(); }

    // Builds an entry without putting it in the books; the caller assigns it to
    // tw_vorn.owned_ordinals or to a snapshot. The txid and vout are split out of the origin so
    // that the three agree, and the result of the split is not checked, so the origin must be well
    // formed, a 64-digit txid, an underscore and a number.
    static OwnedOrdinal owned(const std::string& origin, const std::string& type, const std::string& name,
                              const std::string& address, bool hidden = false) {
        OwnedOrdinal o;
        o.origin = origin;
        std::string txid;
        int32_t vout = 0;
        parse_outpoint(origin, txid, vout);
        o.txid = txid;
        o.vout = vout;
        o.type = type;
        o.name = name;
        o.address = address;
        o.hidden = hidden;
        // An entry that is not marked as created can be dropped when the indexer shows a plain
        // coin there. A test that wants the entry kept sets the flag afterwards.
        o.created = false;
        return o;
    }
    // Stores the content under its origin, so that the listing can read the token fields of an
    // item even while each request fails.
    static void cache_body(const std::string& origin, const std::string& type, const std::string& body) {
        write_ord_cache(origin, type, Bytes(body.begin(), body.end()));
    }
    // The rows come back through the parameter and the return value is the message: empty for
    // success, otherwise a sentence starting with "error: ".
    std::string run(std::vector<TwVornOrdRow>& rows) { return tw_vorn_list_ordinals(rows, true, false); }
};

// Shortens each origin for failure messages to six digits of the txid plus the output suffix,
// giving for example "ab12cd_0". The second substr throws if an origin has fewer than 64
// characters.
std::string origins_of(const std::vector<TwVornOrdRow>& rows) {
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : " ") + r.origin.substr(0, 6) + r.origin.substr(64);
    return out;
}

}  // namespace

TEST_F(Listing, OwnedOrdinalsAreListedWhenTheIndexerIsDown) {
    QM_REQUIRE_PEERS();
    ChainScope chain;  // nothing routed: every indexer and explorer request is a 404
    const std::string a = ordinals_address(0);
    const std::string cat = label_txid("cat") + "_0", gone = label_txid("hidden") + "_1", jam = label_txid("jam") + "_2";
    tw_vorn.owned_ordinals = {owned(cat, "image/png", "Cat", a), owned(gone, "text/plain", "Old", a, true),
                              owned(jam, "application/bsv-20", "", a)};
    // The amount has leading zeros and the body names no token id. The row must therefore show
    // "50", and must fall back to the lot's own origin as the id.
    cache_body(jam, "application/bsv-20", R"({"p":"bsv-20","op":"transfer","amt":"0050","name":"Jam Coin"})");

    std::vector<TwVornOrdRow> rows;
    // An outage is no error as long as the books alone give something to show.
    EXPECT_EQ(run(rows), "");
    // Three entries are owned and two rows come back, because the hidden one is left out.
    ASSERT_EQ(rows.size(), 2u) << origins_of(rows);
    // the token lot first, with its own amount and the origin as token id; then the picture
    EXPECT_EQ(rows[0].origin, jam);
    EXPECT_EQ(rows[0].amt, "50");
    EXPECT_EQ(rows[0].token_id, jam);
    EXPECT_EQ(rows[0].name, "Jam Coin");
    EXPECT_EQ(rows[0].merged, std::vector<std::string>{jam});
    EXPECT_EQ(ord_row_label(rows[0]), "Jam Coin  50");
    EXPECT_EQ(rows[1].origin, cat);
    EXPECT_EQ(rows[1].name, "Cat");
    EXPECT_EQ(rows[1].content_type, "image/png");
    EXPECT_TRUE(ord_row_offered(rows[1]));
    // the names found are cached by the time the listing returns, the hidden item's is not
    for (const auto& [origin, name] : {std::pair{jam, "Jam Coin"}, {cat, "Cat"}, {gone, ""}})
        EXPECT_EQ(get_file(ord_cache_folder() + "/" + origin + ".nam"), name) << origin;
    // no snapshot without an indexer answer
    EXPECT_FALSE(path_exists(ord_snapshot_path(wallet_cache_key())));
}

TEST_F(Listing, NoRowsAndNoIndexerGiveTheIndexSentence) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    std::vector<TwVornOrdRow> rows;
    EXPECT_EQ(run(rows), kIndexDown);
    EXPECT_TRUE(rows.empty());
}

TEST_F(Listing, WithoutAWalletOrAddresses) {
    reset_coin_globals();
    // The vector starts with one row, so the check for emptiness proves that the listing clears
    // old rows even when it refuses to run.
    std::vector<TwVornOrdRow> rows(1);
    EXPECT_EQ(run(rows), "error: no Vorn wallet.");
    EXPECT_TRUE(rows.empty());
}

TEST_F(Listing, IndexerOutputsFillRowsBooksAndTheInscriptionIndex) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string a = ordinals_address(0);
    const std::string pic = label_txid("picture"), coin = label_txid("plain coin"), tok1 = label_txid("lot one"),
                      tok2 = label_txid("lot two"), deploy = label_txid("deploy") + "_0";
    // a bare entry the indexer shows to be a plain coin, and one this wallet created
    OwnedOrdinal bare = owned(coin + "_0", "", "", a);
    OwnedOrdinal made = owned(coin + "_1", "", "", a);
    made.created = true;
    tw_vorn.owned_ordinals = {bare, made};
    // an artwork of the maker's scheme: its MAP gives the kind and the name
    const json image = {{"insc", {{"file", {{"type", "image/png"}}}}}, {"map", {{"app", "RarEveduziro"}, {"type", "ord"}, {"name", "Heron"}}}};
    // One lot of the token, in the indexer's form. Both lots share the deploy id, which is what
    // lets them fold into one row.
    auto lot = [&](const std::string& amt) {
        return json{{"bsv20", {{"id", deploy}, {"amt", amt}, {"dec", 2}, {"name", "Plum"}}}};
    };
    // Five outputs: a picture, two plain coins with no inscription data, and two token lots. The
    // second lot sits at output 3, so code that assumed output 0 would be caught.
    const json txos = json::array({indexer_txo(pic, 0, a, image), indexer_txo(coin, 0, a, nullptr),
                                   indexer_txo(coin, 1, a, nullptr), indexer_txo(tok1, 0, a, lot("300")),
                                   indexer_txo(tok2, 3, a, lot("45"))});
    chain.ord("/txos/address/" + a + "/unspent", {ok_json(txos)});
    // The same two lots again from the token endpoint, the second with "balance" in place of "amt"
    // and without "dec". Both sources report 300 and 45, so the sum has to be 345; counting a lot
    // once per source would give 690.
    chain.ord("/bsv20/" + a + "/unspent", {ok_json(json::array({{{"outpoint", tok1 + "_0"}, {"txid", tok1}, {"vout", 0}, {"amt", "300"}, {"dec", 2}, {"id", deploy}},
                                                                {{"outpoint", tok2 + "_3"}, {"txid", tok2}, {"vout", 3}, {"balance", "45"}, {"id", deploy}}}))});

    std::vector<TwVornOrdRow> rows;
    EXPECT_EQ(run(rows), "");
    // Five outputs become three rows: the lots fold into one, the bare coin disappears, and the
    // picture and the created entry remain.
    ASSERT_EQ(rows.size(), 3u) << origins_of(rows);
    // the two lots of one token fold into one row holding their sum, in origin order
    std::vector<std::string> lots = {tok1 + "_0", tok2 + "_3"};
    // The order of the txids made from labels is not known in advance, so the expected order is
    // computed by sorting.
    std::sort(lots.begin(), lots.end());
    EXPECT_EQ(rows[0].token_id, deploy);
    EXPECT_EQ(rows[0].amt, "345");
    EXPECT_EQ(rows[0].dec, "2");
    EXPECT_EQ(rows[0].name, "Plum");
    EXPECT_EQ(rows[0].merged, lots);
    EXPECT_EQ(rows[0].origin, lots[0]);
    // then the rest by origin: the picture, and the wallet's own entry with no type ("local")
    std::vector<std::string> rest = {pic + "_0", coin + "_1"};
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rows[1].origin, rest[0]);
    EXPECT_EQ(rows[2].origin, rest[1]);
    // Which of the two rows is the picture depends on how the txids sort, so it is found by origin
    // before the fields are compared.
    const TwVornOrdRow& picture = rows[1].origin == pic + "_0" ? rows[1] : rows[2];
    const TwVornOrdRow& local = rows[1].origin == pic + "_0" ? rows[2] : rows[1];
    EXPECT_EQ(picture.content_type, "image/png");
    EXPECT_EQ(picture.kind, "Artwork");
    EXPECT_EQ(picture.name, "Heron");
    EXPECT_EQ(read_art_kind(pic + "_0"), "Artwork") << "the kind is remembered";
    EXPECT_EQ(local.content_type, "local");

    // books: the bare entry went, the created one stayed, the finds were added
    EXPECT_EQ(find_owned_ordinal(coin + "_0"), nullptr);
    EXPECT_NE(find_owned_ordinal(coin + "_1"), nullptr);
    ASSERT_NE(find_owned_ordinal(pic + "_0"), nullptr);
    EXPECT_EQ(find_owned_ordinal(pic + "_0")->type, "image/png");
    ASSERT_NE(find_owned_ordinal(tok2 + "_3"), nullptr);
    EXPECT_EQ(find_owned_ordinal(tok2 + "_3")->amt, "45");
    // the inscription index of the address holds the inscription and token outputs only
    const InscriptionIndexEntry* entry = nullptr;
    for (const auto& e : inscription_index)
        if (e.address == a) entry = &e;
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->ok);
    // Neither output of the plain coin is in the set, not even output 1, which stays in the books
    // because the wallet created it. Books and index follow different rules.
    EXPECT_EQ(entry->outpoints, (std::unordered_set<std::string>{outpoint_key(pic, 0), outpoint_key(tok1, 0), outpoint_key(tok2, 3)}));

    // the snapshot keeps the lots and the token id
    OrdSnapshot snap;
    load_ord_snapshot(wallet_cache_key(), snap);
    // Four lots stand behind the three rows: the picture, the created entry and the two token
    // lots, which are stored apart and not as the folded sum.
    EXPECT_EQ(snap.lots.size(), 4u);
    EXPECT_NE(std::find(snap.token_ids.begin(), snap.token_ids.end(), deploy), snap.token_ids.end());
    EXPECT_TRUE(snap.gone_listed);
}

TEST_F(Listing, ItsRequestsRideOnOneTlsHandshakePerWorkerThread) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string a = ordinals_address(0);
    // 40 pictures whose content is not cached: the content stage fetches them on six threads
    json txos = json::array();
    for (int i = 0; i < 40; ++i)
        txos.push_back(indexer_txo(label_txid("kept " + std::to_string(i)), 0, a, {{"insc", {{"file", {{"type", "image/png"}}}}}}));
    chain.ord("/txos/address/" + a + "/unspent", {ok_json(txos)});
    chain.ord("/bsv20/" + a + "/unspent", {ok_json(json::array())});
    std::vector<TwVornOrdRow> rows;
    // The returned message does not matter here. No content is routed, so those fetches get a 404,
    // and they still count as requests.
    run(rows);
    // Indexer and explorer requests are put in one list, because the limit on connections covers
    // both together. The set then keeps one entry for each different "conn" value.
    json seen = scripted::requests(chain.ord_path);
    for (const json& r : chain.woc_requests()) seen.push_back(r);
    std::set<int64_t> handshakes;
    for (const json& r : seen) handshakes.insert(r["conn"].get<int64_t>());
    // The lower bound gives the upper one its meaning: a run that made only a few requests would
    // stay within six connections without reusing any.
    EXPECT_GE(seen.size(), 40u);
    // one host (the scripted peer), at most six worker threads at a time
    EXPECT_LE(handshakes.size(), 6u) << seen.size() << " requests";
}

TEST_F(Listing, TickerLikeTokenWithoutAmountIsHiddenOnlyOnTheIndexersWord) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    // Two addresses of the same wallet, so that one token list can answer while the other fails
    // within a single run.
    const std::string a = ordinals_address(0), b = ordinals_change_address(0);
    const std::string at_a = label_txid("ticker at a") + "_0", at_b = label_txid("ticker at b") + "_0",
                      named = label_txid("long name") + "_0";
    tw_vorn.owned_ordinals = {owned(at_a, "application/bsv-20", "", a), owned(at_b, "application/bsv-20", "", b),
                              owned(named, "application/bsv-20", "", a)};
    // deploy bodies: no amount is ever shown for them
    cache_body(at_a, "application/bsv-20", R"({"p":"bsv-20","op":"deploy","tick":"zz","amt":"1","name":"ZZ"})");
    cache_body(at_b, "application/bsv-20", R"({"p":"bsv-20","op":"deploy","tick":"yy","amt":"1","name":"YY"})");
    cache_body(named, "application/bsv-20", R"({"p":"bsv-20","op":"deploy","amt":"1","name":"Golden Pears Club"})");
    // the token list of a answers (without these lots); b's fails
    chain.ord("/bsv20/" + a + "/unspent", {ok_json(json::array())});
    // An empty array is an answer and says that nothing is there. Address b has no route, so its
    // 404 says nothing either way.
    chain.ord("/txos/address/" + a + "/unspent", {ok_json(json::array())});

    std::vector<TwVornOrdRow> rows;
    EXPECT_EQ(run(rows), "");
    // The lot at b is missing from the rows as well, but only for this run: its hidden flag stays
    // false, so a later answer can still bring it back.
    ASSERT_EQ(rows.size(), 1u) << origins_of(rows);
    EXPECT_EQ(rows[0].origin, named);
    EXPECT_TRUE(find_owned_ordinal(at_a)->hidden) << "the indexer's list for a answered without it";
    EXPECT_FALSE(find_owned_ordinal(at_b)->hidden) << "a missing answer hides nothing for good";
    EXPECT_FALSE(find_owned_ordinal(named)->hidden);
    OrdSnapshot snap;
    load_ord_snapshot(wallet_cache_key(), snap);
    // The undecided lot may be recorded neither as present nor as gone. Either entry would turn a
    // failed request into a lasting verdict.
    for (const auto& lot : snap.lots) EXPECT_NE(lot.origin, at_b);
    for (const auto& g : snap.gone) EXPECT_NE(g, at_b);
}

TEST_F(Listing, BrokenSnapshotIsSetAsideAndRebuilt) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string a = ordinals_address(0);
    const std::string pic = label_txid("snap pic");
    chain.ord("/txos/address/" + a + "/unspent",
              {ok_json(json::array({indexer_txo(pic, 0, a, {{"insc", {{"file", {{"type", "image/png"}}}}}})}))});
    const std::string path = ord_snapshot_path(wallet_cache_key());
    make_folders(parent_folder(path));
    // This is valid JSON of the wrong shape, with a one-letter txid and a string for vout. It gets
    // past the parser, so the check of the fields has to reject it.
    put_file(path, R"({"lots":[{"origin":")" + label_txid("old") + R"(_0","txid":"x","vout":"1"}]})");

    std::vector<TwVornOrdRow> rows;
    EXPECT_EQ(run(rows), "");
    int set_aside = 0;
    // The end of the new file name is not fixed, so the copy is recognised by the part up to
    // "bad-". Its text must still hold the old txid, which shows that the file was kept and not
    // emptied.
    for (const auto& e : std::filesystem::directory_iterator(parent_folder(path)))
        if (e.path().filename().string().rfind(wallet_cache_key() + ".json.bad-", 0) == 0) {
            ++set_aside;
            EXPECT_NE(get_file(e.path().string()).find(label_txid("old")), std::string::npos);
        }
    EXPECT_EQ(set_aside, 1);
    OrdSnapshot snap;
    EXPECT_TRUE(load_ord_snapshot(wallet_cache_key(), snap));
    // Exactly one lot, the one from the indexer: nothing of the rejected file is carried into the
    // new snapshot.
    ASSERT_EQ(snap.lots.size(), 1u);
    EXPECT_EQ(snap.lots[0].origin, pic + "_0");
}

TEST_F(Listing, SnapshotLotsComeBackAsRows) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string a = ordinals_address(0);
    const std::string lot = label_txid("remembered") + "_4";
    OrdSnapshot snap;
    OwnedOrdinal o = owned(lot, "text/plain", "Note", a);
    snap.lots = {o};
    // The books are left empty and no route is set, so the saved snapshot is the only place the
    // row can come from.
    save_ord_snapshot(wallet_cache_key(), snap);
    std::vector<TwVornOrdRow> rows;
    EXPECT_EQ(run(rows), "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].origin, lot);
    EXPECT_EQ(rows[0].name, "Note");
    EXPECT_NE(find_owned_ordinal(lot), nullptr) << "a found item joins the books";
}

TEST_F(Listing, AWalletSwitchedDuringTheIndexerFetchEndsTheRun) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string a = ordinals_address(0);
    json slow = ok_json(json::array({indexer_txo(label_txid("slow"), 0, a, {{"insc", {{"file", {{"type", "image/png"}}}}}})}));
    // The answer takes 1.5 seconds and the switch comes after 0.6, so it falls inside the wait
    // with 0.9 seconds to spare. The listing must not hold wallet_mutex while it waits, or the
    // switch could not happen until the answer was in.
    slow["delay"] = 1.5;
    chain.ord("/txos/address/" + a + "/unspent", {slow});
    std::thread switcher([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        tw_vorn.bound_wallet_id = "w1800000000000";
    });
    std::vector<TwVornOrdRow> rows;
    const std::string result = run(rows);
    // The thread is joined before the checks, because wallet_cache_key() below reads the state it
    // changes and has to see the new id.
    switcher.join();
    EXPECT_EQ(result, "error: wallet changed.");
    EXPECT_FALSE(path_exists(ord_snapshot_path(wallet_cache_key()))) << "the new wallet's snapshot is untouched";
    // The key now follows the switched id, so this other id has to be spelled out to check its
    // file too.
    EXPECT_FALSE(path_exists(ord_snapshot_path("w1700000000000")));
}
