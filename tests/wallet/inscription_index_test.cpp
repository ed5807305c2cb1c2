// Reading the indexer's txo records and the inscription index's 20-second rules.
#include "wallet/inscription_index.h"

#include "support/test_data.h"
#include "wallet/coin_test_support.h"
#include "wallet/outpoints.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

const std::string R0 = "18pBoqRpHUYf9udsab5G9LT3vQUPxEyMFf";

// Resets the shared coin globals on both sides of each test, so that index entries and the failure
// flag left by one test cannot decide the outcome of the next.
struct Index : testing::Test {
    void SetUp() override { reset_coin_globals(); }
    void TearDown() override { reset_coin_globals(); }
    // Stands in for waiting: it moves the stored times back instead of sleeping. The entries and
    // the failure time shift together, so age_entries(21) puts both just past the 20-second limit,
    // while anything stored afterwards is fresh.
    void age_entries(int seconds) {
        for (auto& e : inscription_index) e.fetched_at -= std::chrono::seconds(seconds);
        indexer_failed_at -= std::chrono::seconds(seconds);
    }
};

// The txid follows from the label alone, so coin("plain", 0, 1) and coin("plain", 1, 1) are two
// outputs of one transaction.
TwVornCoin coin(const std::string& label, int32_t vout, int64_t value) { return {label_txid(label), vout, value, 1}; }

}  // namespace

TEST(TxoRecords, OriginAndInscriptionData) {
    // Each row gives one record with the origin and the data flag expected from it. The two
    // results are independent: a null origin can go with inscription data, and an origin without
    // data still yields its text.
    struct Row {
        const char* what;
        json txo;
        std::string origin;
        bool data;
    } rows[] = {
        {"origin text", {{"origin", "abc_0"}}, "abc_0", false},
        {"origin object", {{"origin", {{"outpoint", "abc_1"}, {"data", {{"insc", json::object()}}}}}}, "abc_1", true},
        {"origin object without outpoint", {{"origin", {{"num", 3}}}}, "", false},
        {"null origin", {{"origin", nullptr}, {"data", {{"bsv20", json::object()}}}}, "", true},
        {"origin of another kind", {{"origin", 5}}, "", false},
        {"map as a string, origin without data", {{"data", {{"map", "x"}}}, {"origin", {{"outpoint", "o"}}}}, "o", false},
        {"bsv21 inside the origin's data", {{"origin", {{"outpoint", "o"}, {"data", {{"bsv21", {{"id", "t"}}}}}}}}, "o", true},
        {"data types list only", {{"data", {{"types", {"ord"}}}}}, "", false},
        {"not an object", json::array(), "", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(read_txo_origin(r.txo), r.origin) << r.what;
        EXPECT_EQ(txo_has_inscription_data(r.txo), r.data) << r.what;
    }
    // An origin of the wrong kind reads as empty, but an origin object whose outpoint is not text
    // throws, so a caller that reads indexer replies has to be ready for json::type_error.
    EXPECT_THROW(read_txo_origin(json{{"origin", {{"outpoint", 7}}}}), json::type_error);
    // The member has to be an object to count. Text under "insc" is refused, while an empty object
    // under "map" is enough.
    EXPECT_FALSE(is_inscription_kind(json{{"insc", "text"}}));
    EXPECT_TRUE(is_inscription_kind(json{{"map", json::object()}}));
}

TEST_F(Index, FetchCollectsInscriptionsAndUnspentTokenLots) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    // The one reply scripted for each of the two routes has to serve both fetches made for R0
    // below.
    chain.ord("/txos/address/" + R0 + "/unspent", {ok_json(read_test_json("ordinals/txos_unspent.json"))});
    chain.ord("/bsv20/" + R0 + "/unspent", {ok_json(read_test_json("ordinals/bsv20_unspent.json"))});
    // The seeded entry shows that a successful fetch replaces what the caller's set held instead
    // of adding to it.
    std::unordered_set<std::string> set{"stale"};
    ASSERT_TRUE(fetch_inscription_outpoints(R0, set));
    // i1 (origin object with data) and i2 (origin text, own data); b1 from the token list; b2 is spent
    EXPECT_EQ(set, (std::unordered_set<std::string>{outpoint_key(label_txid("i1"), 0), outpoint_key(label_txid("i2"), 0),
                                                     outpoint_key(label_txid("b1"), 0)}));
    // the plain outputs are those with neither origin nor inscription data that are no token lot
    std::unordered_set<std::string> plain{"stale"};
    ASSERT_TRUE(fetch_inscription_outpoints(R0, set, &plain));
    std::unordered_set<std::string> bare;
    // The expected set is worked out from the fixture itself. operator[] on a const json needs the
    // key to exist, so each record there must carry "origin", and also "data" where the origin is
    // null, even if the value is null.
    for (const auto& txo : read_test_json("ordinals/txos_unspent.json"))
        if (txo["origin"].is_null() && txo["data"].is_null()) bare.insert(outpoint_key(txo["txid"], txo["vout"]));
    // The count keeps the comparison that follows from passing merely because both sets are empty.
    EXPECT_EQ(bare.size(), 2u) << "the fixture's 546-sat coin and its plain 1-sat coin";
    EXPECT_EQ(plain, bare);

    // a failing token list is ignored; a failing or non-array txo list is a failed fetch
    const std::string other = "1GMRBJ1BkGYhMZF4Ut9u7oDszsMfuBJUKC";
    // The four replies are used up in order, one for each call. The empty array is a successful
    // fetch with nothing in it; the object, the 404 and the unparsable text are the three failures
    // the loop expects.
    chain.ord("/txos/address/" + other + "/unspent", {ok_json(json::array()), ok_json({{"error", "x"}}), status_reply(404),
                                                      status_reply(200, "not json")});
    chain.ord("/bsv20/" + other + "/unspent", {status_reply(500)});
    EXPECT_TRUE(fetch_inscription_outpoints(other, set, &plain));
    // Both sets still held R0's outpoints, so this shows that an empty list clears them too.
    EXPECT_TRUE(set.empty());
    EXPECT_TRUE(plain.empty());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(fetch_inscription_outpoints(other, set)) << i;
    EXPECT_FALSE(fetch_inscription_outpoints("", set));

    const std::string typed = "1K6LZdwpKT5XkEZo2T2kW197aMXYbYMc4f";
    // The origin and the data mark this record as an inscription, so its outpoint key is needed.
    // The numeric txid must then come back as false, not as an exception that reaches the caller.
    chain.ord("/txos/address/" + typed + "/unspent",
              {ok_json({{{"origin", "o"}, {"data", {{"insc", json::object()}}}, {"txid", 5}}})});
    EXPECT_FALSE(fetch_inscription_outpoints(typed, set)) << "a member of the wrong type";
    const std::string huge = "1Ha5jjz1ZxZJ6ej4zHHvZyVuvP9rzhD4SP";
    // The first number is a floating-point value far out of range. The second is 2^32, which would
    // become 0 if cut to 32 bits and so name output 0 of the transaction by mistake.
    chain.ord("/txos/address/" + huge + "/unspent",
              {ok_json({{{"origin", "o"}, {"data", {{"insc", json::object()}}}, {"txid", std::string(64, 'a')}, {"vout", 1e30}}}),
               ok_json({{{"origin", "o"}, {"data", {{"insc", json::object()}}}, {"txid", std::string(64, 'a')}, {"vout", 4294967296LL}}})});
    EXPECT_FALSE(fetch_inscription_outpoints(huge, set)) << "an output number no int32 holds";
    EXPECT_FALSE(fetch_inscription_outpoints(huge, set)) << "an output number no int32 holds";
}

TEST_F(Index, TwentySecondRules) {
    const std::string other = "1GMRBJ1BkGYhMZF4Ut9u7oDszsMfuBJUKC";
    // no entry: exactly the 1-sat coins, with or without an address
    EXPECT_TRUE(is_address_inscription(R0, coin("x", 0, 1)));
    EXPECT_FALSE(is_address_inscription(R0, coin("x", 0, 2)));
    EXPECT_TRUE(is_known_inscription(coin("x", 0, 1))) << "an unlisted inscription is never spent";
    EXPECT_FALSE(is_known_inscription(coin("x", 0, 2)));

    store_inscription_index(R0, {outpoint_key(label_txid("i1"), 0)}, true);
    std::string upper = label_txid("i1");
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(is_address_inscription(R0, {upper, 0, 1, 1}));
    // With 5000 sats the 1-sat rule cannot apply, so only the listing can make this true.
    EXPECT_TRUE(is_address_inscription(R0, coin("i1", 0, 5000))) << "listed, whatever its value";
    EXPECT_TRUE(is_address_inscription(R0, coin("plain", 0, 1))) << "unlisted: perhaps an ordinal not indexed yet";
    EXPECT_TRUE(is_known_inscription(coin("i1", 0, 1)));
    // The i1 outpoint is put in the plain set on purpose, so that it stands in both lists and the
    // order of precedence can be checked.
    const std::unordered_set<std::string> plain{outpoint_key(label_txid("plain"), 0), outpoint_key(label_txid("i1"), 0)};
    store_inscription_index(R0, {outpoint_key(label_txid("i1"), 0)}, true, plain);
    EXPECT_FALSE(is_address_inscription(R0, coin("plain", 0, 1))) << "a fresh entry that names it as plain";
    EXPECT_TRUE(is_address_inscription(R0, coin("i1", 0, 1))) << "an inscription listing wins over a plain one";
    EXPECT_TRUE(is_address_inscription(R0, coin("plain", 1, 1))) << "another output of the same transaction";
    // The plain set is passed along with a failed result. It must have no effect, because only a
    // successful fetch may release a 1-sat coin.
    store_inscription_index(R0, {}, false, plain);
    EXPECT_TRUE(is_address_inscription(R0, coin("plain", 0, 1))) << "a failed fetch names nothing plain";
    // A later success does not clear the flag, so it is cleared by hand. The next block then tests
    // the age of the entry alone, with no failure in play.
    indexer_failed = false;
    store_inscription_index(R0, {outpoint_key(label_txid("i1"), 0)}, true, plain);

    age_entries(21);
    EXPECT_TRUE(is_address_inscription(R0, coin("plain", 0, 1))) << "an old entry is not trusted";
    // The listing is 21 seconds old and no longer counts here, which leaves the value: 5000 is not
    // 1, so the answer is false. The lookup without an address has no such age limit and still
    // finds the coin.
    EXPECT_FALSE(is_address_inscription(R0, coin("i1", 0, 5000)));
    EXPECT_TRUE(is_known_inscription(coin("i1", 0, 5000))) << "any age";

    store_inscription_index(R0, {outpoint_key(label_txid("i1"), 0)}, true);
    // The failure belongs to another address but is kept globally, so it also sets aside the fresh
    // entry just stored for R0.
    store_inscription_index(other, {}, false);
    EXPECT_EQ(inscription_index.size(), 2u) << "one entry per address";
    EXPECT_TRUE(indexer_failed);
    EXPECT_TRUE(is_address_inscription(R0, coin("plain", 0, 1)));
    EXPECT_FALSE(is_address_inscription(R0, coin("i1", 0, 2))) << "during a failure only value decides";
    EXPECT_TRUE(is_known_inscription(coin("plain", 0, 1)));
    EXPECT_FALSE(is_known_inscription(coin("i1", 0, 2)));

    // The order matters. Ageing first ends the failure and makes both entries old; storing R0
    // again then gives it a fresh entry, while the other address keeps its old one for the last
    // check.
    age_entries(21);
    store_inscription_index(R0, {outpoint_key(label_txid("i1"), 0)}, true, plain);
    EXPECT_TRUE(indexer_failed) << "a success never clears the flag";
    EXPECT_TRUE(is_address_inscription(R0, coin("i1", 0, 2))) << "the failure is over: the index decides again";
    EXPECT_FALSE(is_address_inscription(R0, coin("plain", 0, 1)));
    EXPECT_TRUE(is_known_inscription(coin("plain", 0, 1))) << "without an address a 1-sat coin stays held back";
    EXPECT_TRUE(is_address_inscription(other, coin("plain", 0, 1))) << "an old entry leaves the 1-sat rule";
}

TEST(TxoRecords, ContentTypesAndIdentityCertificates) {
    const json png{{"insc", {{"file", {{"type", "image/png"}, {"size", 10}}}}}};
    EXPECT_EQ(data_content_type(png), "image/png");
    EXPECT_EQ(data_content_type(json{{"insc", {{"file", {{"type", 5}}}}}}), "") << "a mistyped member gives nothing";
    // The record's own data holds just a list of types, so the content type has to come from the
    // data of its origin. The next check has no origin and takes it from the record's own data.
    EXPECT_EQ(txo_content_type(json{{"data", {{"types", {"ord"}}}}, {"origin", {{"outpoint", "o"}, {"data", png}}}}), "image/png");
    EXPECT_EQ(txo_content_type(json{{"data", png}}), "image/png");
    EXPECT_EQ(txo_content_type(json::array()), "");

    reset_coin_globals();
    // A certificate whose subject is this key gets the bare kind name. The first row spells the
    // key in upper case, so the comparison must ignore letter case, and its handle "me" is left
    // out of the label.
    tw_vorn.identity_pub = "02b57f7dd17dba181abc49d158f3921a66ea5a4ca8d106114cb51583549c12ef41";
    // Builds a complete certificate and lets the given members replace the defaults, so that a row
    // states just what it is about. issue({}) gives the defaults unchanged.
    auto issue = [](json extra) {
        json j{{"protocol", "TW-Identity"}, {"type", "id_issue"}, {"kind", "id_age"}, {"subject", "03aa"}};
        for (auto& [k, v] : extra.items()) j[k] = v;
        return j;
    };
    struct Row {
        const char* what;
        json issue;
        std::string label;
    } rows[] = {
        {"own key in upper case", issue({{"subject", "02B57F7DD17DBA181ABC49D158F3921A66EA5A4CA8D106114CB51583549C12EF41"},
                                         {"subject_handle", "me"}}), "ID-age"},
        {"no subject", issue({{"subject", ""}, {"subject_handle", "bob"}}), "ID-age"},
        {"long handle at a domain", issue({{"subject_handle", " \t" + std::string(40, 'h') + "@example.com "}}),
         "ID-age (" + std::string(32, 'h') + ")"},
        {"handle that is all domain", issue({{"subject_handle", "@example.com"}}), "ID-age"},
        {"a character split at 32 bytes", issue({{"subject_handle", std::string(31, 'h') + "\xC3\xA9x@example.com"}}),
         "ID-age (" + std::string(31, 'h') + ")"},
        {"code signing", issue({{"kind", "id_code_sign"}, {"subject_handle", "dev"}}), "code-signing-ID (dev)"},
        {"kind outside the table", issue({{"kind", "id_shoe"}}), ""},
    };
    // A handle is trimmed, cut at the @ and limited to 32 bytes: 40 letters h become 32. With 31
    // letters and a two-byte character, byte 32 would be half of that character, so the cut falls
    // back to 31. A handle with nothing before the @ adds no brackets.
    for (const Row& r : rows) EXPECT_EQ(certificate_label(r.issue), r.label) << r.what;
    // The last pair differs from a known kind just in letter case and gives nothing, so the lookup
    // is case-sensitive.
    for (const auto& [kind, name] : std::vector<std::pair<std::string, std::string>>{
             {"id_addr", "ID-addr"}, {"id_photo", "ID-gov-photo"}, {"id_bank", "ID-bank"}, {"id_paypal", "ID-paypal"},
             {"id_web_sign", "website-signing-ID"}, {"ID_AGE", ""}})
        EXPECT_EQ(certificate_kind_name(kind), name) << kind;

    const std::string body = issue({{"subject_handle", "bob"}}).dump();
    EXPECT_EQ(body_certificate_label(body), "ID-age (bob)");
    EXPECT_EQ(body_certificate_label(" " + body), "") << "must start with {";
    // The padding brings the text to exactly 200,001 bytes. Trailing spaces are valid in JSON, so
    // the size is the one reason left to refuse it.
    EXPECT_EQ(body_certificate_label(body + std::string(200001 - body.size(), ' ')), "") << "over 200,000 bytes";
    EXPECT_EQ(body_certificate_label("{\"protocol\":"), "");

    json out;
    json record;
    // Assigning through operator[] creates the nested objects on the way, which puts the
    // certificate at origin.data.insc.json.
    record["origin"]["outpoint"] = "o";
    record["origin"]["data"]["insc"]["json"] = issue({});
    EXPECT_TRUE(txo_identity_issue(record, out));
    EXPECT_EQ(out["kind"], "id_age");
    // The protocol matches, but just the type id_issue is read as an issued certificate.
    EXPECT_FALSE(read_identity_issue(json{{"insc", {{"json", {{"protocol", "TW-Identity"}, {"type", "id_revoke"}}}}}}, out));
    // No fixture cleans up after this test, so it must clear the identity key it set itself.
    reset_coin_globals();
}
