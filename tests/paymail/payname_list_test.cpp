/*
 * These tests follow the payname file from its raw text to the paymails a wallet may call its own.
 * First the accepted file shapes are reduced to one list, then that list is filtered by key,
 * address and domain, and finally both steps run together for the loaded wallet.
 */
#include "paymail/payname_list.h"

#include "core/service_settings.h"
#include "paymail/paymail_test_support.h"
#include "core/data_root.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

TEST_F(RegistryTest, PaynameFileShapes) {
    const std::string file = data_root() + "/payname/payname.json";
    const json entry = {{"paymail", "ann@ex.com"}};
    struct Case {
        std::string text;
        json list;
    } cases[] = {
        {R"([{"paymail":"ann@ex.com"}, 5])", json::array({entry, 5})},
        {R"({"names": [{"paymail":"ann@ex.com"}], "paymail": "x@y.z"})", json::array({entry})},
        {R"({"paymail":"ann@ex.com"} and more)", json::array({entry})},
        {R"({"names": 7, "paymail":"ann@ex.com"})", json::array({{{"names", 7}, {"paymail", "ann@ex.com"}}})},
        {R"({"names": {}})", json::array()},
        {R"("ann@ex.com")", json::array()},
        {"{broken", json::array()},
    };
    EXPECT_EQ(load_payname_list(), json::array());  // no file
    for (const Case& c : cases) {
        put_file(file, c.text);
        EXPECT_EQ(load_payname_list(), c.list) << c.text;
    }
}

TEST(PaynameList, OnlyTheWalletsOwnPaymailsOnOtherHostsCount) {
    const std::string key = "02" + std::string(64, 'a'), address = kAddrGenesis;
    auto e = [&](const json& paymail, const json& pubkey, const json& addr) {
        return json{{"paymail", paymail}, {"pubkey", pubkey}, {"address", addr}};
    };
    // Only the first and last entries pass. Keys are compared without regard to case, addresses
    // exactly, and entries of the wrong type are skipped without failing the rest.
    json list = json::array({
        e("Ann@Other.Example", "02" + std::string(64, 'A'), address),     // capitals: kept in lower case
        e("bob@" + house_host, key, address),                              // the house domain
        e("cid@ex.com", key, "1a1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa"),       // address differs in case
        e("dan@ex.com", "03" + std::string(64, 'a'), address),            // another key
        e("eve@ex.com", key.substr(2), address),                           // short key
        e("no-at-sign", key, address),
        e("bad alias@ex.com", key, address),
        e("fay@bad_domain", key, address),
        e(7, key, address),
        e("gus@ex.com", 7, address),
        "not an object",
        e("ann@other.example", key, address),                              // duplicates stay
    });
    EXPECT_EQ(other_host_paymails(list, key, address), "ann@other.example, ann@other.example");
    // A wallet key one digit short matches no entry, even though its digits are part of the stored
    // one.
    EXPECT_EQ(other_host_paymails(list, key.substr(1), address), "");
    EXPECT_EQ(other_host_paymails(list, key, std::string(25, '1')), "");
    EXPECT_EQ(other_host_paymails(json::object(), key, address), "");
}

TEST_F(RegistryTest, TheLoadedWalletsPaymailsFromTheFile) {
    EXPECT_EQ(tw_vorn_other_host_paymails(), "");  // no wallet
    const std::string key = test_identity_key();
    put_file(data_root() + "/payname/payname.json",
             json{{"paymail", "Me@Pay.Example"}, {"pubkey", key}, {"address", kAddrGenesis}}.dump());
    load_test_identity(key);
    EXPECT_EQ(tw_vorn_other_host_paymails(), "me@pay.example");
    load_test_identity("02" + std::string(64, 'f'), false);  // a single-key wallet uses its current key
    // With no identity key and the HD flag off, the match has to come from pub.
    tw_vorn.identity_pub.clear();
    tw_vorn.pub = key;
    EXPECT_EQ(tw_vorn_other_host_paymails(), "me@pay.example");
    // Without its two-digit prefix the key has 64 digits and no longer matches.
    tw_vorn.pub = key.substr(2);
    EXPECT_EQ(tw_vorn_other_host_paymails(), "");
}
