// Token facts from the indexer: names and icons ("/bsv20/id/<id>") with the featured token's
// built-in name, the item shapes of the balance lists, the amounts of one run by outpoint, the
// token fields of a txo record, and the items of one address turned into found items.
#include "ordinals/token_balances.h"

#include "listing_fixtures.h"
#include "ordinals/ord_cache.h"
#include "wallet/coin_test_support.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>

using nlohmann::json;

namespace {

// The balance maps and the featured id are globals that outlive a test. SetUp clears all three so
// that no test sees amounts left by the one before; TearDown resets only the featured id.
struct Tokens : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        token_balance_amounts.clear();
        token_balance_decs.clear();
        featured_token_id.clear();
    }
    void TearDown() override { featured_token_id.clear(); }
};

const std::string tx = label_txid("token tx");

}  // namespace

// Six letters or digits pass and seven do not.
TEST_F(Tokens, TickerLikeNames) {
    EXPECT_TRUE(is_ticker_like("ABC123"));
    EXPECT_TRUE(is_ticker_like("z"));
    // The last text is five bytes long, so it is refused for its non-ASCII bytes and not for its
    // length.
    for (const char* no : {"", "ABCDEFG", "a-b", "ab cd", "\xC3\xA9t\xC3\xA9"}) EXPECT_FALSE(is_ticker_like(no)) << no;
}

TEST_F(Tokens, TokenInfoFromTheIndexerAndTheFeaturedName) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string plain = label_txid("plain token") + "_0", sym_only = label_txid("sym token") + "_0";
    featured_token_id = label_txid("featured") + "_0";
    // The padded name checks trimming: the surrounding spaces go, the inner one stays.
    chain.ord("/bsv20/id/" + plain, {ok_json({{"name", "  Plum Pudding "}, {"sym", "PLUM"}, {"icon", "icon_0"}})});
    chain.ord("/bsv20/id/" + sym_only, {ok_json({{"name", 5}, {"sym", "SYM"}})});
    chain.ord("/bsv20/id/" + featured_token_id, {ok_json({{"tick", "TRV"}})});

    std::string name, icon;
    fetch_token_info(plain, name, &icon);
    EXPECT_EQ(name, "Plum Pudding");
    EXPECT_EQ(icon, "icon_0");
    // Values the caller already has win over the indexer's, for the name and the icon alike.
    name = "Kept";
    icon = "mine";
    fetch_token_info(plain, name, &icon);
    EXPECT_EQ(name, "Kept");
    EXPECT_EQ(icon, "mine");
    name.clear();
    // The name here is the number 5. The reader does not move on to "sym", so the name stays
    // empty. A null icon pointer is allowed.
    fetch_token_info(sym_only, name, nullptr);
    EXPECT_EQ(name, "") << "a mistyped name ends the reading";

    struct Row {
        const char* what;
        std::string in, out;
        bool reachable;
    } rows[] = {
        {"an empty name, indexer answering", "", "Turvalen Coin", true},
        {"an empty name, indexer down", "", "Turvalen Coin", false},
        {"a ticker-like name, indexer answering", "TRV", "Turvalen Coin", true},
        {"a ticker-like name, indexer down", "TRV", "TRV", false},
        {"a long name always stays", "Turvalen Classic", "Turvalen Classic", true},
    };
    // An empty name gets the built-in one whether or not the indexer answers, a ticker-like name
    // is replaced only after an answer, and a longer name stays. So "TRV" survives a 500 reply but
    // not a good one.
    for (const Row& r : rows) {
        chain.ord("/bsv20/id/" + featured_token_id, {r.reachable ? ok_json({{"tick", "TRV"}}) : status_reply(500)});
        std::string n = r.in;
        fetch_token_info(featured_token_id, n, nullptr);
        EXPECT_EQ(n, r.out) << r.what;
    }
    std::string short_id;
    // The txid part is far too short for an outpoint, and the name stays empty.
    fetch_token_info("abc_0", short_id, nullptr);
    EXPECT_TRUE(short_id.empty());
}

// Amounts come back as text without leading zeros, whether the item held a number or a string. An
// empty result means no usable value, so a "dec" of 0 must read as "0". A balance that is present
// but unusable, such as "1.5", ends the search: the 9 under data is not taken. "PLUM" is no
// outpoint, and as data has no id either, the id is empty.
TEST_F(Tokens, ItemReadersAcrossTheIndexerShapes) {
    struct Row {
        const char* what;
        json item;
        std::string amount, dec, id;
    } rows[] = {
        {"amt with leading zeros", {{"amt", "000120"}, {"dec", 8}, {"id", tx + "_0"}}, "120", "8", tx + "_0"},
        {"balance as a number", {{"balance", 75}}, "75", "", ""},
        {"balance as text", {{"balance", "0075"}}, "75", "", ""},
        {"balance with a point", {{"balance", "1.5"}, {"data", {{"bsv20", {{"amt", "9"}}}}}}, "", "", ""},
        {"data.bsv20", {{"data", {{"bsv20", {{"amt", "40"}, {"dec", "2"}, {"id", tx + "_1"}}}}}}, "40", "2", tx + "_1"},
        {"data.bsv21", {{"data", {{"bsv21", {{"amt", 3}, {"dec", 0}, {"id", tx + "_2"}}}}}}, "3", "0", tx + "_2"},
        {"short id replaced by data's", {{"id", "PLUM"}, {"data", {{"bsv20", {{"amt", "1"}}}}}}, "1", "", ""},
        {"negative balance", {{"balance", -4}}, "", "", ""},
        {"no object", json::array({1}), "", "", ""},
    };
    // Every row goes through all three readers, so an item lacking a field also checks that its
    // reader returns empty text.
    for (const Row& r : rows) {
        EXPECT_EQ(read_item_amount(r.item), r.amount) << r.what;
        EXPECT_EQ(read_item_dec(r.item), r.dec) << r.what;
        EXPECT_EQ(read_item_token_id(r.item), r.id) << r.what;
    }
}

TEST_F(Tokens, BalancesByOutpointAndTheRowsTheyFill) {
    // 63 characters plus "_7" make 65, one short of the shortest full outpoint: 64 for the txid,
    // the underscore and one digit.
    const std::string op65 = tx.substr(0, 63) + "_7";
    record_item_balance({{"outpoint", tx + "_0"}, {"amt", "0012"}, {"dec", 2}});
    // The outpoint is unusable, so the key is built from txid and vout instead, giving tx + "_5".
    record_item_balance({{"outpoint", op65}, {"txid", tx}, {"vout", 5}, {"amt", "30"}});
    record_item_balance({{"outpoint", tx + "_9"}, {"balance", "1.5"}});
    EXPECT_EQ(balance_amount_for(tx + "_0", "", 0), "12");
    EXPECT_EQ(balance_dec_for(tx + "_0", "", 0), "2");
    EXPECT_EQ(balance_amount_for("", tx, 5), "30") << "stored under txid_vout";
    EXPECT_EQ(token_balance_amounts.count(op65), 0u) << "a 65-character outpoint is no key";
    EXPECT_EQ(balance_amount_for(tx + "_9", "", 0), "");
    std::string upper = tx;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(balance_amount_for("", upper, 0), "12") << "keys are lower-cased";

    // These initialisers go by position: the first is the operation, the third the amount and the
    // fifth the decimals. Reordering the struct's members would silently change what is tested.
    Bsv20Fields deploy{"deploy", "", "1000", "", "", "", "D"}, transfer{"transfer", "", "007", "", "3", "", ""};
    TwVornOrdRow row = init_ord_row();
    // This origin has no recorded balance, so the first fills show the body and the owned record
    // without interference from the map.
    row.origin = label_txid("other") + "_0";
    fill_token_amounts(row, deploy, nullptr);
    EXPECT_EQ(row.amt, "") << "a deploy's amount is no holding";
    fill_token_amounts(row, transfer, nullptr);
    EXPECT_EQ(row.amt, "7");
    EXPECT_EQ(row.dec, "3");
    OwnedOrdinal held;
    held.amt = "99";
    held.token_id = "tid";
    // The row still holds 7 from the body; the owned record's 99 replaces it and brings its token
    // id along.
    fill_token_amounts(row, transfer, &held);
    EXPECT_EQ(row.amt, "99");
    EXPECT_EQ(row.token_id, "tid");
    row.origin = tx + "_0";
    // Now the origin has a recorded balance, "0012" stored as 12, which beats both the owned
    // record's 99 and the body's 7. The order is thus balance, owned record, body.
    fill_token_amounts(row, transfer, &held);
    EXPECT_EQ(row.amt, "12") << "this run's balance comes first";
}

TEST_F(Tokens, TxoTokenFields) {
    // The padded name and the amount "010" show that values from the inscription JSON are
    // normalised too, to "Fig" and "10".
    const json insc_json = {{"p", "bsv-20"}, {"op", "transfer"}, {"amt", "010"}, {"id", tx + "_0"}, {"name", " Fig "}};
    std::string id, amt, name, dec, icon;
    // Both sources carry an amount; the token field's 5 wins over the inscription's 10.
    EXPECT_TRUE(read_txo_token({{"data", {{"bsv20", {{"amt", "5"}, {"dec", 1}}}, {"insc", {{"json", insc_json}}}}}}, id, amt, name, dec, icon));
    EXPECT_EQ(amt, "5");
    EXPECT_EQ(dec, "1");
    EXPECT_EQ(id, tx + "_0") << "the inscription JSON fills what the token fields lack";
    EXPECT_EQ(name, "Fig");
    // The output variables are reused on purpose: the amount must turn from 5 into 10.
    EXPECT_TRUE(read_txo_token({{"data", {{"insc", {{"json", insc_json}}}}}}, id, amt, name, dec, icon));
    EXPECT_EQ(amt, "10");
    json other = insc_json;
    other["p"] = "bsv-21";
    EXPECT_FALSE(read_txo_token({{"data", {{"insc", {{"json", other}}}}}}, id, amt, name, dec, icon));
    // When data is text and not an object, the reader returns false instead of throwing.
    EXPECT_FALSE(read_txo_token({{"data", "x"}}, id, amt, name, dec, icon));
    // The earlier reads had filled both, so finding them empty proves that a failed read clears
    // its outputs.
    EXPECT_TRUE(id.empty() && amt.empty());
}

TEST_F(Tokens, ItemsOfOneAddressBecomeFoundItems) {
    load_test_wallet();
    const std::string a = ordinals_address(0);
    const Bytes script = inscription_to(a, "application/bsv-20", R"({"p":"bsv-20","op":"transfer","amt":"5","id":")" + tx + R"(_0","name":"Fig","icon":"ic_0"})");
    std::string b64(4 * ((script.size() + 2) / 3) + 1, '\0');
    // EVP_EncodeBlock's count leaves out the closing NUL it writes, so the buffer has one spare
    // byte that this resize drops.
    b64.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), script.data(), static_cast<int>(script.size()))));
    EXPECT_EQ(tw_vorn_base64_to_bytes(b64), script);
    EXPECT_TRUE(tw_vorn_base64_to_bytes("").empty());
    // Four characters is a valid length for base64, so this text fails on its characters and
    // yields no bytes.
    EXPECT_TRUE(tw_vorn_base64_to_bytes("!!!!").empty());

    AddressScanSlot slot;
    slot.address = a;
    const std::string t1 = label_txid("item one"), t2 = label_txid("item two"), t3 = label_txid("item spent");
    // Two of the five items survive. The first has no outpoint, so its origin is built from txid
    // and vout, and its name, icon and token id come from the script's body. The third has a
    // spender, the fourth a malformed txid, and the last is no object; these are skipped without
    // stopping the rest.
    const json items = json::array({
        {{"txid", t1}, {"vout", 1}, {"amt", "5"}, {"script", b64}},
        {{"txid", t2}, {"vout", 0}, {"outpoint", t2 + "_0"}, {"balance", 8}, {"owner", "1OtherOwner"}, {"id", tx + "_0"}},
        {{"txid", t3}, {"vout", 0}, {"amt", "4"}, {"spend", label_txid("spender")}},
        {{"txid", "short"}, {"vout", 0}, {"amt", "4"}},
        "not an object",
    });
    std::vector<LocalOrd> out;
    ingest_token_items(slot, items, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].origin, t1 + "_1");
    // An item without an owner gets the scanned address; the second item's own "owner" takes
    // precedence over it.
    EXPECT_EQ(out[0].address, a);
    EXPECT_EQ(out[0].type, "application/bsv-20");
    EXPECT_EQ(out[0].name, "Fig");
    EXPECT_EQ(out[0].icon, "ic_0");
    EXPECT_EQ(out[0].token_id, tx + "_0");
    EXPECT_EQ(out[0].amt, "5");
    std::string type;
    Bytes body;
    EXPECT_TRUE(read_ord_cache(t1 + "_1", type, body)) << "the body is cached from the script";
    EXPECT_EQ(out[1].address, "1OtherOwner");
    EXPECT_EQ(out[1].amt, "8");
    EXPECT_EQ(balance_amount_for("", t3, 0), "") << "a spent item records no balance";
    std::vector<LocalOrd> none;
    // An object in place of the array yields nothing and does not throw.
    ingest_token_items(slot, json::object(), none);
    EXPECT_TRUE(none.empty());
}

TEST_F(Tokens, BalanceListsThatAreNoArrays) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string a = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
    json out;
    chain.ord("/bsv20/" + a + "/unspent", {ok_json({{"result", json::array()}})});
    // The list inside "result" is not unwrapped: an object reply counts as failure. The output
    // starts as null, so the empty array compared next was set by the call, and callers can
    // iterate it even after a failure.
    EXPECT_FALSE(fetch_token_balances(a, out, 5));
    EXPECT_EQ(out, json::array());
    chain.ord("/bsv20/" + a + "/unspent", {ok_json(json::array({{{"amt", "1"}}}))});
    EXPECT_TRUE(fetch_token_balances(a, out, 5));
    EXPECT_EQ(out.size(), 1u);
    // An empty address is reported as failure as well.
    EXPECT_FALSE(fetch_token_balances("", out, 5));
}
