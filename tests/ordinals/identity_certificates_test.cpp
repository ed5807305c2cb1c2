// Identity certificates from the oracle's issuing transactions: real ones (an input unlocked by
// the oracle's key) and forged ones (the same output sent by anybody else), the naming by kind and
// subject, the outputs that give no row, and the two txid sources.
#include "ordinals/identity_certificates.h"

#include "listing_fixtures.h"
#include "ordinals/chain_caches.h"
#include "core/service_settings.h"
#include "ordinals/ord_cache.h"
#include "support/house_at_peer.h"
#include "wallet/inscription_index.h"
#include "wallet/coin_test_support.h"

#include <gtest/gtest.h>

#include <cctype>

using nlohmann::json;

namespace {

json paths() { return read_test_json("wallet/hd_fixed_paths.json")["paths"]; }

// Plays the oracle with a key from the test wallet's fixed paths: entry 2 is the oracle, entry 3
// is anybody else. The oracle address is a global, so it is saved in SetUp and put back in
// TearDown, also for the test that clears it.
struct Certificates : testing::Test {
    ScopedDataRoot data;
    std::string saved_oracle;
    std::string oracle_pub, other_pub;
    void SetUp() override {
        reset_coin_globals();
        load_test_wallet();
        saved_oracle = identity_oracle_address;
        identity_oracle_address = paths()[2]["address"];  // m/44'/236'/0'/0/0 stands in for the oracle
        oracle_pub = paths()[2]["pub"];
        other_pub = paths()[3]["pub"];
    }
    void TearDown() override {
        identity_oracle_address = saved_oracle;
        reset_coin_globals();
    }
    // Builds the JSON body of a certificate. The type is a parameter so that a test can send a
    // body that differs from an issued certificate in that field alone.
    static std::string issue(const std::string& kind, const std::string& subject, const std::string& handle,
                             const std::string& type = "id_issue") {
        return json{{"protocol", "TW-Identity"}, {"type", type}, {"kind", kind}, {"subject", subject}, {"subject_handle", handle}}.dump();
    }
};


// The route has to match the request text exactly, including the limit, or the scripted reply is
// not the one served.
const char* const kHouseList = "/oi/oracle/ident/txids?limit=12";

}  // namespace

TEST_F(Certificates, OnlyTheOraclesOwnTransactionsCount) {
    QM_REQUIRE_PEERS();
    QM_REQUIRE_EXPLORER_CACHES();
    ChainScope chain;
    const std::string a = ordinals_address(0);
    // The wallet's own key in capitals, so the subject matches it only if the comparison ignores
    // case. The cast to unsigned char is needed because toupper is undefined for negative values.
    std::string own_key = tw_vorn.identity_pub;
    for (char& c : own_key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string real = label_txid("real cert"), forged = label_txid("forged cert"), mixed = label_txid("mixed cert");
    // The history names two transactions by "tx_hash" and one by "txid"; both spellings have to be
    // read.
    chain.woc("/address/" + identity_oracle_address + "/unconfirmed/history?limit=12",
              {ok_json({{"address", identity_oracle_address}, {"result", json::array({{{"tx_hash", real}}, {{"tx_hash", forged}}, {{"txid", mixed}}})}})});
    // Six outputs, three of them good. Output 0 is about the wallet's own key, output 1 about
    // somebody else. Output 2 carries 2 satoshis instead of 1, output 3 pays a foreign address and
    // output 4 has the type "id_revoke", so these give no row. Output 5 has an unknown kind but a
    // name of its own.
    chain.woc("/tx/" + real, {ok_json(explorer_tx(real, {unlocking_script_of(oracle_pub)},
                                                  {{1, inscription_to(a, "application/json", issue("id_age", own_key, "me@x"))},
                                                   {1, inscription_to(a, "text/plain", issue("id_age", "02abcd", "bob@house.example"))},
                                                   {2, inscription_to(a, "application/json", issue("id_age", "02ab", "c@d"))},
                                                   {1, inscription_to("1BoatSLRHtKNngkdXEeobR76b53LETtpyT", "application/json", issue("id_age", "02", "e@f"))},
                                                   {1, inscription_to(a, "application/json", issue("id_age", "02", "g@h", "id_revoke"))},
                                                   {1, inscription_to(a, "application/json", issue("id_unknown", "02", "i@j"), "Plain name")}}))});
    // the same certificate sent to the wallet by somebody else's key
    chain.woc("/tx/" + forged, {ok_json(explorer_tx(forged, {unlocking_script_of(other_pub)},
                                                    {{1, inscription_to(a, "application/json", issue("id_age", own_key, "me@x"))}}))});
    // an input of the oracle among others also counts
    chain.woc("/tx/" + mixed, {ok_json(explorer_tx(mixed, {unlocking_script_of(other_pub), unlocking_script_of(oracle_pub)},
                                                   {{1, inscription_to(a, "application/json", issue("id_age", own_key, ""))}}))});

    std::vector<TwVornOrdRow> rows;
    scan_identity_certificates({a}, rows);
    // Three rows from the real transaction (outputs 0, 1 and 5), one from the mixed one and none
    // from the forged one. The count is asserted because the lines below index into the rows.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].origin, real + "_0");
    EXPECT_EQ(rows[0].name, certificate_kind_name("id_age")) << "about the wallet's own key (any case)";
    EXPECT_TRUE(rows[0].identity);
    EXPECT_EQ(rows[0].address, a);
    EXPECT_EQ(rows[0].content_type, "application/json");
    EXPECT_EQ(rows[1].origin, real + "_1");
    EXPECT_EQ(rows[1].name, certificate_kind_name("id_age") + " (bob)");
    EXPECT_EQ(rows[1].content_type, "text/plain");
    EXPECT_EQ(rows[2].origin, real + "_5");
    // With no known kind to name it by, the row takes the name written in the inscription.
    EXPECT_EQ(rows[2].name, "Plain name");
    EXPECT_EQ(rows[3].origin, mixed + "_0");
    std::string type;
    Bytes body;
    // The scan also stores the content of what it accepts, and a refused certificate must leave
    // nothing in that cache.
    EXPECT_TRUE(read_ord_cache(real + "_0", type, body));
    EXPECT_FALSE(read_ord_cache(forged + "_0", type, body));
}

TEST_F(Certificates, TxidSources) {
    std::vector<std::string> list;
    std::unordered_set<std::string> seen;
    std::string upper = label_txid("upper");
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The same id in capitals and in small letters is taken once, in small letters. The number and
    // the short text are passed over, and an object gives its "txid", so five entries leave two
    // ids.
    collect_cert_txids(list, seen, {{"txids", json::array({upper, label_txid("upper"), 5, "short", {{"txid", label_txid("obj")}}})}});
    EXPECT_EQ(list, (std::vector<std::string>{label_txid("upper"), label_txid("obj")}));
    // An array without an object around it is not a known reply form and adds nothing.
    collect_cert_txids(list, seen, json::array({label_txid("bare array")}));
    EXPECT_EQ(list.size(), 2u);
    json many = json::array();
    for (int i = 0; i < 20; ++i) many.push_back(label_txid(numbered("many ", i)));
    // The list already holds two ids and is offered twenty more under "result". It stops at the
    // limit, which counts what earlier calls put in.
    collect_cert_txids(list, seen, {{"result", many}});
    EXPECT_EQ(list.size(), kCertificateTxids);
}

TEST_F(Certificates, NoWatchAddressesOrNoOracleAskNothing) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    // Starts with one blank row, so an empty result proves that the scan clears the rows even when
    // it has nothing to ask.
    std::vector<TwVornOrdRow> rows(1);
    scan_identity_certificates({}, rows);
    EXPECT_TRUE(rows.empty());
    // Now there are addresses to watch but no oracle, so the other early exit is taken.
    identity_oracle_address.clear();
    scan_identity_certificates({ordinals_address(0)}, rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(chain.woc_requests().empty());
}

TEST_F(Certificates, HouseListTopsUpTheOraclesHistory) {
    QM_REQUIRE_PEERS();
    QM_REQUIRE_EXPLORER_CACHES();
    if (test_peers().house_ip.empty()) GTEST_SKIP() << "no pinned house listener";
    ChainScope chain;
    const std::string a = ordinals_address(0);
    const std::string both = label_txid("cert in both lists"), housed = label_txid("cert from the house"),
                      forged = label_txid("forged cert on the house list");
    const std::string history = "/address/" + identity_oracle_address + "/unconfirmed/history?limit=12";
    chain.woc(history, {ok_json({{"address", identity_oracle_address}, {"result", json::array({{{"tx_hash", both}, {"height", 0}}})}})});
    const std::string own_key = tw_vorn.identity_pub;
    chain.woc("/tx/" + both, {ok_json(explorer_tx(both, {unlocking_script_of(oracle_pub)},
                                                  {{1, inscription_to(a, "application/json", issue("id_age", own_key, "me@x"))}}))});
    // The certificate sits behind a plain payment of 5000 satoshis, so its origin has to end in
    // "_1": the output's real index, not its place among the certificates.
    chain.woc("/tx/" + housed, {ok_json(explorer_tx(housed, {unlocking_script_of(oracle_pub)},
                                                    {{5000, p2pkh_to(a)},
                                                     {1, inscription_to(a, "application/json", issue("id_age", "02abcd", "ann@house.example"))}}))});
    // the same shape and subject, paid by a key that is not the oracle's
    chain.woc("/tx/" + forged, {ok_json(explorer_tx(forged, {unlocking_script_of(other_pub)},
                                                    {{1, inscription_to(a, "application/json", issue("id_age", own_key, "me@x"))}}))});
    // The house list will give this id in capitals, while the explorer route and the expected row
    // use small letters.
    std::string upper = housed;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Counts the requests for the house list so far. The checks compare it with a count taken at
    // the start, so requests logged earlier do not matter.
    auto house_asked = [] { return scripted::requests("/oi/oracle/ident/txids").size(); };

    // without a house host only the explorer's list is read
    const std::string saved_host = house_host;
    // An empty host switches the house list off; the host is put back before the second scan,
    // which needs it.
    house_host.clear();
    const size_t asked_before = house_asked();
    std::vector<TwVornOrdRow> rows;
    scan_identity_certificates({a}, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].origin, both + "_0");
    EXPECT_EQ(house_asked(), asked_before);
    house_host = saved_host;

    HouseAtPeer house;
    // Of the five entries one is new and real, one is forged, one is already known from the
    // explorer, and two are no txids. Together with the explorer's list that makes two rows.
    scripted::route_on_host(house_host, "GET", kHouseList,
                            json::array({ok_json({{"txids", json::array({upper, forged, both, "short", 7})}})}));
    // The same vector is passed again, and the count of two shows that the rows are rebuilt, not
    // added to those of the first scan.
    scan_identity_certificates({a}, rows);
    ASSERT_EQ(rows.size(), 2u) << "the forged certificate on the house list gives no row";
    EXPECT_EQ(rows[0].origin, both + "_0") << "a txid of both lists is taken once, the explorer's first";
    EXPECT_EQ(rows[0].name, certificate_kind_name("id_age"));
    EXPECT_EQ(rows[1].origin, housed + "_1");
    EXPECT_EQ(rows[1].txid, housed);
    EXPECT_EQ(rows[1].name, certificate_kind_name("id_age") + " (ann)");
    EXPECT_TRUE(rows[1].identity);
    EXPECT_EQ(rows[1].address, a);
    EXPECT_EQ(house_asked(), asked_before + 1);
    EXPECT_EQ(chain.woc_requests("/tx/" + both).size(), 1u) << "the transaction cache answers the second time";
    std::string type;
    Bytes body;
    EXPECT_TRUE(read_ord_cache(housed + "_1", type, body));
    EXPECT_FALSE(read_ord_cache(forged + "_0", type, body));

    // twelve ids from the explorer leave the house list unasked
    json twelve = json::array({{{"tx_hash", housed}}});
    for (int i = 0; i < 11; ++i) twelve.push_back({{"tx_hash", label_txid(numbered("unlisted cert ", i))}});
    chain.woc(history, {ok_json({{"result", twelve}})});
    scan_identity_certificates({a}, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].origin, housed + "_1");
    // Still one request more than at the start, the one made by the second scan.
    EXPECT_EQ(house_asked(), asked_before + 1);
}
