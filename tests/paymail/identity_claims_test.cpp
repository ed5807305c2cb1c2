/*
 * Checks the signed statements by which a wallet claims a paymail at the house. The fields of a
 * claim become a message to sign and a JSON body to post; the tests read recorded bodies back,
 * rebuild the statement from them and verify the signature. After that come refusals, repeated
 * claims, toll records for each registry name, and the sync between the wallet's alias and the
 * registry. A wallet must be loaded before anything is claimed, and wallet state, the last claim
 * and the event sink are each touched under their own mutex.
 */
#include "paymail/identity_claims.h"

#include "core/service_settings.h"
#include "paymail/paymail_identity.h"
#include "paymail/paymail_registry.h"
#include "paymail/paymail_test_support.h"
#include "support/test_peers.h"
#include "wallet/hd_keys.h"
#include "wallet/http_client.h"
#include "wallet/signed_message.h"
#include "wallet/session_ops.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_files.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_lock.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

using nlohmann::json;

namespace {

// A fixed phrase gives the same keys on every run, so loading the wallet again yields the same
// identity key.
const char kPhrase[] =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Loads the test phrase as an HD wallet bound to `id`; returns the identity key.
std::string load_hd_wallet(const std::string& alias, const std::string& id = "w1700000000000") {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // A fresh session drops whatever an earlier load left behind, including its alias.
    tw_vorn = TwVornSession{};
    tw_vorn.bound_wallet_id = id;
    tw_vorn.hd = true;
    tw_vorn.mnemonic = kPhrase;
    derive_account_key(1, 0, tw_vorn.priv, tw_vorn.pub, tw_vorn.address);
    std::string priv;
    // The first three steps of the path are hardened by setting the high bit and the last two are
    // not. The identity private key lands in a local string and is wiped at once; the session
    // keeps just the public key and the address.
    derive_key_path({44 | hardened_index, 236 | hardened_index, 100 | hardened_index, 0, 0}, priv, tw_vorn.identity_pub,
                    tw_vorn.identity);
    wipe_string(priv);
    tw_vorn.paymail = alias;
    return tw_vorn.identity_pub;
}

// The statement a recorded claim body makes, rebuilt from the body itself.
ClaimFields fields_of(const json& body) {
    // The body must be a JSON object, since value() throws on other types; the caller checks that
    // first. Absent keys become empty text or zero.
    ClaimFields f;
    f.alias = body.value("alias", "");
    f.pubkey = body.value("pubkey", "");
    f.address = body.value("address", "");
    f.avatar = body.value("avatar", "");
    f.ord_address = body.value("ordAddress", "");
    f.qk_pub = body.value("qkPub", "");
    f.qk_address = body.value("qkAddress", "");
    // The toll flag is not sent as such. It is read from the presence of skritAddress, which
    // claim_body writes only for a toll record.
    f.toll = body.contains("skritAddress");
    f.skrit_address = body.value("skritAddress", "");
    f.toll_address = body.value("tollAddress", "");
    // The type of the default decides the type returned, so int64_t keeps large amounts and times
    // from being cut to an int.
    f.skrit_min = body.value("skritMin", int64_t{0});
    f.ts = body.value("ts", int64_t{0});
    return f;
}

// The recorded body is exactly the one built from its statement, and its signature verifies over the
// signed-message digest of that statement with the identity key.
void expect_signed_claim(const std::string& recorded, const std::string& identity_pub) {
    json body = json::parse(recorded, nullptr, false);
    ASSERT_TRUE(body.is_object()) << recorded;
    const ClaimFields f = fields_of(body);
    const std::string sig = body.value("sig", "");
    // Comparing the text byte for byte also catches an extra field or another key order, which
    // comparing the fields alone would miss.
    EXPECT_EQ(claim_body(f, sig), recorded);
    EXPECT_EQ(f.pubkey, identity_pub);
    unsigned char raw[96] = {};
    // A 65-byte signature takes 22 base64 groups, 88 characters. EVP_DecodeBlock counts the
    // padding as a zero byte, so it reports 22 times 3, or 66.
    ASSERT_EQ(EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(sig.data()), static_cast<int>(sig.size())), 66);
    uint8_t digest[32];
    tw_vorn_message_digest(claim_message(f), digest);
    EXPECT_TRUE(tw_vorn_verify_signature(identity_pub, digest, raw)) << claim_message(f);
}

// Returns the raw body texts and not parsed objects, so that they can be compared byte for byte.
// All claims share one path and the record grows through the test, so the alias is what separates
// them.
json claims_for(const std::string& alias) {
    json out = json::array();
    for (const auto& r : scripted::requests("/api/paymail/claim")) {
        json body = json::parse(r["body"].get<std::string>(), nullptr, false);
        if (body.is_object() && body.value("alias", "") == alias) out.push_back(r["body"]);
    }
    return out;
}

}  // namespace

TEST(IdentityClaimRules, AliasesReplyErrorsMessagesAndBodies) {
    // Cleaning drops a leading @ or $, outer white space and the domain, and lowers ASCII letters.
    // An inner space and the bytes of a non-ASCII letter are left alone.
    const std::pair<const char*, const char*> aliases[] = {
        {"@Name ", "name"}, {"$ Ann@x.com\r\n", "ann"}, {"Blue Jay", "blue jay"}, {"caf\xc3\xa9", "caf\xc3\xa9"}};
    for (const auto& [in, out] : aliases) EXPECT_EQ(normalize_alias(in), out) << in;
    // Only a string under "error" in a JSON object counts; any other reply gives an empty text, so
    // the caller can fall back to the HTTP status.
    const std::pair<const char*, const char*> replies[] = {{R"({"error":"name taken"})", "name taken"},
                                                           {R"({"error":""})", ""},
                                                           {R"({"error":5})", ""},
                                                           {R"(["error"])", ""},
                                                           {"<html>502</html>", ""}};
    for (const auto& [in, out] : replies) EXPECT_EQ(reply_error_field(in), out) << in;

    ClaimFields f;
    f.alias = "ann";
    f.pubkey = "02ab";
    f.address = "1Addr";
    f.ts = 1700000000;
    // The empty avatar still has its place, hence the two bars before the time.
    EXPECT_EQ(claim_message(f), "TW-PAYMAIL-CLAIM|ann|02ab|1Addr||1700000000");
    f.ord_address = "1Ord";
    EXPECT_EQ(claim_message(f), "TW-PAYMAIL-CLAIM|ann|02ab|1Addr||1Ord|1700000000");
    f.ord_address.clear();
    f.qk_pub = "03cd";
    f.qk_address = "1Qk";
    // Optional parts are left off at the end but held open in the middle: with QK fields present,
    // the absent ordinals address becomes an empty slot, giving three bars after 1Addr.
    EXPECT_EQ(claim_message(f), "TW-PAYMAIL-CLAIM|ann|02ab|1Addr|||03cd|1Qk|1700000000");
    // Keys come out in alphabetical order. An empty avatar is still written, while an empty
    // ordAddress is left out.
    EXPECT_EQ(claim_body(f, "c2ln"),
              R"({"address":"1Addr","alias":"ann","avatar":"","pubkey":"02ab","qkAddress":"1Qk","qkPub":"03cd","sig":"c2ln","ts":1700000000})");
    f.toll = true;
    f.qk_pub.clear();
    f.qk_address.clear();
    f.skrit_address = "1Skrit";
    f.toll_address = "1Toll";
    f.skrit_min = 250;
    // Four empty slots (avatar, ordinals address and both QK fields) put five bars between 1Addr
    // and 1Skrit.
    EXPECT_EQ(claim_message(f), "TW-PAYMAIL-CLAIM|ann|02ab|1Addr|||||1Skrit|1Toll|250|1700000000");
    EXPECT_EQ(claim_body(f, "c2ln"),
              R"({"address":"1Addr","alias":"ann","avatar":"","pubkey":"02ab","sig":"c2ln","skritAddress":"1Skrit","skritMin":250,"tollAddress":"1Toll","ts":1700000000})");
    // A lone 0xff byte is not valid UTF-8 and cannot be written as JSON, so the body is empty and
    // no exception escapes.
    f.avatar = "\xff";
    EXPECT_EQ(claim_body(f, "c2ln"), "");
}

// One case for every claim, since all of them go to the one claim path of the house.
TEST_F(RegistryTest, ClaimsAndTollRecordsAtTheHouse) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string pub = load_hd_wallet("");
    std::string address;
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        address = tw_vorn.address;
    }
    // The remainder keeps at most five digits of the clock, enough to give separate runs different
    // aliases.
    const std::string tag = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
    const std::string alias = "claim" + tag, refused = "refused" + tag, busy = "busy" + tag, page = "page" + tag;
    scripted::route_on_host(house_host, "POST", "/api/paymail/claim", json::array({{{"json", {{"ok", true}}}}}));

    // A claim: the alias normalised, the body exact, the signature good, the QK key included.
    EXPECT_EQ(claim_paymail("@" + alias + " ", pub, address, "origin_1", ""), "");
    json sent = claims_for(alias);
    ASSERT_EQ(sent.size(), 1u);
    expect_signed_claim(sent[0], pub);
    json body = json::parse(sent[0].get<std::string>());
    EXPECT_FALSE(body.contains("ordAddress"));
    // 66 hex digits are the 33 bytes of a compressed key.
    EXPECT_EQ(body["qkPub"].get<std::string>().size(), 66u);

    // A claim for a key that is not the wallet's is not sent.
    EXPECT_EQ(claim_paymail(refused, "02" + std::string(64, 'b'), address, "", ""), "identity pubkey mismatch");
    EXPECT_EQ(claims_for(refused).size(), 0u);
    EXPECT_EQ(claim_paymail("", pub, address, "", ""), "need alias and pubkey");

    // Refusals: the house's own sentence, a page, and a house that answers 429 forever.
    scripted::route_on_host(house_host, "POST", "/api/paymail/claim",
                            json::array({{{"status", 409}, {"json", {{"error", "name taken"}}}}}));
    EXPECT_EQ(claim_paymail(refused, pub, address, "", ""), "name taken");
    scripted::route_on_host(house_host, "POST", "/api/paymail/claim",
                            json::array({{{"status", 502}, {"body", "<html>bad gateway</html>"}}}));
    // The page has no error field to quote, so the text is made from the status and the body.
    EXPECT_EQ(claim_paymail(page, pub, address, "", ""), http_error_text(502, "<html>bad gateway</html>"));
    scripted::route_on_host(house_host, "POST", "/api/paymail/claim", json::array({{{"status", 429}}}));
    EXPECT_EQ(claim_paymail(busy, pub, address, "", ""), http_error_text(429, ""));
    // One first try and three more after a 429.
    EXPECT_EQ(claims_for(busy).size(), 4u);

    // Claims again only when the content changed, and after a failure.
    {
        std::lock_guard<std::mutex> lock(last_claim_mutex);
        // Starting with nothing remembered makes the first call below send for certain.
        last_claim_key.clear();
    }
    reclaim_if_changed(alias, pub, address, "origin_1", "");  // refused (429): not remembered
    scripted::route_on_host(house_host, "POST", "/api/paymail/claim", json::array({{{"json", {{"ok", true}}}}}));
    reclaim_if_changed(alias, pub, address, "origin_1", "");
    reclaim_if_changed(alias, pub, address, "origin_1", "");
    reclaim_if_changed(alias, pub, address, "origin_2", "");
    // One claim from the start of the test, four tries against the 429, one that succeeds, none
    // for the identical repeat, and one for origin_2: seven in all.
    EXPECT_EQ(claims_for(alias).size(), 1u + 4u + 1u + 1u);

    // The toll record: one signed statement per registry name; every failed name is reported.
    EXPECT_EQ(tw_vorn_publish_skrit_record(100000001), "error: the toll cannot be above 1 BSV.");
    EXPECT_EQ(tw_vorn_publish_skrit_record(5), "error: publish a paymail in Vorn first.");
    const std::string first = "a" + tag, second = "b" + tag;
    ASSERT_EQ(claim_paymail_name(first, pub, address), "");
    ASSERT_EQ(claim_paymail_name(second, pub, address), "");
    // A negative toll is accepted and published as 0, as the record below shows.
    EXPECT_EQ(tw_vorn_publish_skrit_record(-5), "");
    ASSERT_EQ(claims_for(first).size(), 1u);
    expect_signed_claim(claims_for(first)[0], pub);
    json record = json::parse(claims_for(second)[0].get<std::string>());
    EXPECT_EQ(record["skritMin"], 0);
    EXPECT_EQ(record["tollAddress"], tw_vorn_app_address(0));
    EXPECT_EQ(record["skritAddress"], tw_vorn_app_address(1));
    // The first name gets the 500 and the second the ok, so names are sent in order. A 500 is not
    // tried again: a second try would have taken the ok and hidden the error.
    scripted::route_on_host(house_host, "POST", "/api/paymail/claim",
                            json::array({{{"status", 500}, {"json", {{"error", "down"}}}}, {{"json", {{"ok", true}}}}}));
    EXPECT_EQ(tw_vorn_publish_skrit_record(10), "error: " + first + "@" + house_host + ": down");

    house_host.clear();  // no house set: nothing is signed or sent
    EXPECT_EQ(claim_paymail(alias, pub, address, "", ""), "paymail host refused");
    EXPECT_EQ(tw_vorn_publish_skrit_record(10), "error: paymail host refused");
    reset_wallet_globals();
    // The house is still unset here, so this sentence shows that the wallet is checked before the
    // host.
    EXPECT_EQ(tw_vorn_publish_skrit_record(10), "error: Vorn wallet not connected.");
}

TEST_F(RegistryTest, TheWalletAliasAndTheRegistryKeepInStep) {
    // the announced paymail names the house, so one is configured (none is built in)
    struct HouseNamed {
        std::string saved = house_host;
        HouseNamed() { house_host = "house.example"; }
        // Restoring in the destructor also covers an ASSERT that leaves the test early.
        ~HouseNamed() { house_host = saved; }
    } house;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(wallet_sink_mutex);
        // The sink holds a reference to the local list, so it is taken out again before the test
        // ends.
        wallet_event_sink = [&](const std::string& line) { lines.push_back(line); };
    }
    const std::string saved_house = house_host;
    house_host = "house.example";
    const std::string pub = load_hd_wallet(" Ann ");
    sync_paymail_alias(true);
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        EXPECT_EQ(tw_vorn.paymail, "ann");
    }
    // The sync wrote the cleaned alias into the registry under this key; the next part relies on
    // that entry.
    EXPECT_EQ(name_for_pubkey(pub), "ann");
    EXPECT_TRUE(lines.empty());  // nothing adopted, nothing announced

    // Without an alias the registry's name is adopted, the wallet file saved and the name announced.
    load_hd_wallet("");
    sync_paymail_alias(true);
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        EXPECT_EQ(tw_vorn.paymail, "ann");
    }
#ifdef _WIN32
    EXPECT_TRUE(path_exists(wallet_file_path("w1700000000000")));  // the native build has no DPAPI envelope
#endif
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], build_event_line("[TW-VORN]", "paymail", "ann@house.example"));

    // Without a house there is no house paymail to announce.
    house_host.clear();
    load_hd_wallet("");
    sync_paymail_alias(true);
    ASSERT_EQ(lines.size(), 2u);
    // The name is still adopted from the registry, but the event carries no value.
    EXPECT_EQ(lines[1], build_event_line("[TW-VORN]", "paymail"));
    // Puts back house.example; the guard object above then restores the value from before the
    // test.
    house_host = saved_house;
    {
        std::lock_guard<std::mutex> lock(wallet_sink_mutex);
        wallet_event_sink = nullptr;
    }
}
