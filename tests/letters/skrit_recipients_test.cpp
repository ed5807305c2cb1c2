// Skrit recipients: the toll fields of a house id record, and the record read from the scripted
// house peer on its pinned address.
#include "letters/skrit_recipients.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "paymail/identity_helpers.h"
#include "support/house_at_peer.h"
#include "support/test_peers.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_test_hooks.h"
#include "wallet/wallet_lock.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {


// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body;
// inside a helper it would leave only the helper and the test would run on. The do/while makes it
// a single statement.
#define QM_REQUIRE_HOUSE()                                                              \
    do {                                                                                \
        QM_REQUIRE_PEERS();                                                             \
        if (test_peers().house_ip.empty()) GTEST_SKIP() << "no pinned house listener";  \
    } while (0)

// A handle only this test case uses, so parallel cases never share the house's routes.
std::string case_handle(const std::string& what) {
    // There is no current test outside a running one and the pointer is null then, so handles must
    // be built inside a test body, not in a global.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // the case's name is kept readable, the tag short enough for a paymail's 64-character name
    std::string name = what + "-" + std::string(info->name()).substr(0, 30) + "-" + scripted::run_tag();
    // Test names and tags may hold characters such as an underscore; all but letters, digits and
    // hyphens turn into hyphens. The cast matters because isalnum is undefined for negative char
    // values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '-';
    return name;
}

// For tests where the code under test lower-cases a name before asking the house. The scripted
// routes are set by exact path, so the handle has to be lower case from the start to be found.
std::string lower_handle(const std::string& what) {
    std::string name = case_handle(what);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The paymail goes into the path exactly as given. replies is an array of answers, each with
// either a json value or a raw body, and a status where one is needed.
void answer_id(const std::string& paymail, const json& replies) {
    scripted::route_on_host(house_host, "GET", "/api/bsvalias/id/" + paymail, replies);
}

// Counts what the house was asked for this exact spelling. Tests use it to prove that a lookup was
// answered from a cache or never sent.
size_t id_requests(const std::string& paymail) { return scripted::requests("/api/bsvalias/id/" + paymail).size(); }

}  // namespace

// The minimum may be a number or a string. A string is read from its start, past blanks and a plus
// sign, up to the first character that is no digit: " +42 sats" gives 42, and "lots" gives 0.
// Fractions are cut, 99.9 to 99, and values too large stop at INT64_MAX. Negative numbers and
// other JSON types refuse the record. The limit of 1 BSV is not applied here but when a recipient
// is resolved.
TEST(SkritRecipients, TollFieldsOfARecord) {
    struct Case {
        const char* record;
        bool ok;
        int64_t min;
    };
    const Case cases[] = {
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":250})", true, 250},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":"250"})", true, 250},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":" +42 sats"})", true, 42},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":""})", true, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":"lots"})", true, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":99.9})", true, 99},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":100000000})", true, 100000000},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":1e30})", true, INT64_MAX},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":"99999999999999999999999"})", true, INT64_MAX},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":"-5"})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":-1})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":null})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":true})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T","skritMin":[1]})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":"1T"})", false, 0},
        {R"({"skritAddress":"","tollAddress":"1T","skritMin":1})", false, 0},
        {R"({"skritAddress":"1S","tollAddress":7,"skritMin":1})", false, 0},
        {R"({"tollAddress":"1T","skritMin":1})", false, 0},
        {R"(["skritAddress","tollAddress","skritMin"])", false, 0},
    };
    for (const Case& c : cases) {
        // Seeds the outputs with values no accepted record yields: a negative minimum is refused,
        // so -7 can only mean that nothing was written.
        std::string skrit = "kept", toll = "kept";
        int64_t min = -7;
        EXPECT_EQ(read_toll_fields(json::parse(c.record), skrit, toll, min), c.ok) << c.record;
        if (c.ok) {
            EXPECT_EQ(skrit, "1S");
            EXPECT_EQ(toll, "1T");
            EXPECT_EQ(min, c.min) << c.record;
        } else {
            // a refused record writes nothing
            EXPECT_EQ(skrit, "kept");
            EXPECT_EQ(min, -7);
        }
    }
}

TEST(SkritRecipients, RecordFromTheHouse) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string ann = case_handle("Ann") + "@" + house_host;
    const std::string page = case_handle("page") + "@" + house_host;
    const std::string list = case_handle("list") + "@" + house_host;
    const std::string empty = case_handle("empty") + "@" + house_host;
    // Compared whole with what comes back, so the reader must hand on the entire record, including
    // pubkey, and not only the toll fields.
    const json record{{"pubkey", "02ab"}, {"skritAddress", "1S"}, {"tollAddress", "1T"}, {"skritMin", 5}};
    answer_id(ann, json::array({{{"json", record}}}));
    // The next three answers fail in different ways: an error status with a page of HTML, valid
    // JSON that is an array and not an object, and an empty body. The loop at the end adds a name
    // without a route, and all four must give null and the same message.
    answer_id(page, json::array({{{"body", "<html>busy</html>"}, {"status", 502}}}));
    answer_id(list, json::array({{{"json", json::array({record})}}}));
    answer_id(empty, json::array({{{"body", ""}}}));

    std::string error = "stale";
    // looked up with its case unchanged, on the pinned address
    EXPECT_EQ(read_paymail_record(ann, error), record);
    // Success has to clear the message left by an earlier call, which is why error started out as
    // "stale".
    EXPECT_EQ(error, "");
    json asked = scripted::requests("/api/bsvalias/id/" + ann);
    ASSERT_EQ(asked.size(), 1u);
    // rfind with position 0 tests only the start of the string, so 0 means that the local address
    // begins with the pinned one. The colon keeps an address ending in .1 from matching one ending
    // in .10.
    EXPECT_EQ(asked[0]["local"].get<std::string>().rfind(test_peers().house_ip + ":", 0), 0u);

    for (const std::string& name : {page, list, empty, case_handle("nobody") + "@" + house_host}) {
        EXPECT_TRUE(read_paymail_record(name, error).is_null()) << name;
        EXPECT_EQ(error, "Could not read that paymail.");
    }
}

TEST(SkritRecipients, NamesOutsideThePaymailGrammarNeverReachTheHouse) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string base = case_handle("x");
    // Each name breaks the grammar at another place: a path climbing upwards, a query, a blank, a
    // slash after the host, and nothing at all. Pasted into the URL unchecked, the first ones
    // would ask the house for a different resource.
    for (const std::string& name : {base + "/../admin@" + house_host, base + "?q=1@" + house_host,
                                    base + " b@" + house_host, base + "@" + house_host + "/x", std::string()}) {
        std::string error;
        EXPECT_TRUE(read_paymail_record(name, error).is_null()) << name;
        EXPECT_EQ(error, "Could not read that paymail.");
    }
    EXPECT_EQ(scripted::requests("/api/bsvalias/id/" + base).size(), 0u);
    EXPECT_EQ(id_requests(base), 0u);

    // no house configured: nothing is asked
    house_host.clear();
    std::string error;
    EXPECT_TRUE(read_paymail_record(base + "@elsewhere.test", error).is_null());
    EXPECT_EQ(error, "Could not read that paymail.");
}

namespace {

// Takes the record by value, so the caller's copy stays as it was and one base record can serve
// several variants.
json with(json record, const char* key, const json& value) {
    record[key] = value;
    return record;
}

// min is JSON and not a number so that a test can pass "250" or "-5" as a string. An empty pubkey
// leaves the key out of the record altogether instead of publishing an empty one.
json record_of(const std::string& pubkey, const json& min) {
    json r{{"skritAddress", "1SkritAddressOfTheTest"}, {"tollAddress", "1TollAddressOfTheTest"}, {"skritMin", min}};
    if (!pubkey.empty()) r["pubkey"] = pubkey;
    return r;
}

// The wallet loaded in memory with a house alias, without a file.
void load_alias(const std::string& alias) {
    // The session is shared state guarded by this mutex, and the lock is held until every field is
    // set, so no other thread sees a half-filled session.
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // Starts from an empty session, so nothing of an earlier test's wallet remains.
    tw_vorn = TwVornSession{};
    tw_vorn.hd = true;
    tw_vorn.priv = std::string(64, '1');
    tw_vorn.address = "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa";
    // Only the name before the @ is stored. Tests expect the house host to be added when the alias
    // becomes a paymail, and an empty alias to count as having none.
    tw_vorn.paymail = alias;
}

}  // namespace

TEST(SkritRecipients, ResolvingARecipientAtTheHouse) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    // The replies field does two jobs: it scripts the house, and null marks a recipient that must
    // be turned down before any request, because the part before or after the @, or the @ itself,
    // is lacking.
    struct Case {
        std::string recipient;
        json replies;  // the house's answers for it; null: not asked
        bool ok;
        std::string error;
        int64_t min;
    };
    const std::string at = "@" + house_host;
    const std::string mixed = case_handle("Mixed") + "@" + house_host;
    std::string upper_domain = case_handle("dom") + "@";
    // An upper-case domain must still be recognised as the house, while the request keeps the
    // spelling as typed; the route below is therefore set for the upper-case form.
    for (char c : house_host) upper_domain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The toll limit is inclusive: 100000000 sats, 1 BSV, passes and one more is refused. A record
    // with a negative minimum or without a pubkey reads as not published, whereas an error status
    // or an empty object counts as a failed read and gives a different message.
    const std::vector<Case> cases = {
        {"@" + house_host, nullptr, false, "The letter needs a paymail.", 0},
        {case_handle("last") + "@", nullptr, false, "The letter needs a paymail.", 0},
        {"plain", nullptr, false, "The letter needs a paymail.", 0},
        {mixed, json::array({{{"json", record_of("02aa", "250")}}}), true, "", 250},
        {upper_domain, json::array({{{"json", record_of("02aa", 7)}}}), true, "", 7},
        {case_handle("max") + at, json::array({{{"json", record_of("02aa", 100000000)}}}), true, "", 100000000},
        {case_handle("over") + at, json::array({{{"json", record_of("02aa", 100000001)}}}), false,
         "Their toll is above 1 BSV.", 0},
        {case_handle("neg") + at, json::array({{{"json", record_of("02aa", "-5")}}}), false,
         "That paymail has not published a Skrit address.", 0},
        {case_handle("nokey") + at, json::array({{{"json", record_of("", 5)}}}), false,
         "That paymail has not published a Skrit address.", 0},
        {case_handle("down") + at, json::array({{{"status", 500}, {"body", "busy"}}}), false,
         "Could not read that paymail.", 0},
        {case_handle("empty") + at, json::array({{{"json", json::object()}}}), false, "Could not read that paymail.", 0},
    };
    for (const Case& c : cases) {
        if (!c.replies.is_null()) answer_id(c.recipient, c.replies);
        SkritRecipient r;
        std::string error = "stale";
        EXPECT_EQ(resolve_skrit_recipient(c.recipient, r, error), c.ok) << c.recipient;
        EXPECT_EQ(error, c.error) << c.recipient;
        if (c.ok) {
            EXPECT_EQ(r.pubkey, "02aa");
            EXPECT_EQ(r.skrit_address, "1SkritAddressOfTheTest");
            EXPECT_EQ(r.toll_address, "1TollAddressOfTheTest");
            EXPECT_EQ(r.skrit_min, c.min);
        }
        // looked up exactly as typed
        if (!c.replies.is_null()) {
            // Exactly one request: the record is fetched once, and not a second time for the key
            // or the toll.
            EXPECT_EQ(id_requests(c.recipient), 1u) << c.recipient;
        }
    }
}

// The domain ends in .invalid, which is reserved and never resolves, so the lookup fails on any
// network. A name outside the house needs a house paymail to stand behind it, and without one the
// answer is a refusal, not a payment to an unconfirmed key.
TEST(SkritRecipients, OtherHostsWithoutAVerifiedHousePaymailAreNeverPaid) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    SkritRecipient r;
    std::string error;
    // no host answers for it, so no house paymail speaks for its key
    EXPECT_FALSE(resolve_skrit_recipient("ann@elsewhere.invalid", r, error));
    EXPECT_EQ(error, "That name has no house paymail.");
}

TEST(SkritRecipients, CandidatesAndRecordFields) {
    std::vector<std::string> list;
    for (const char* p : {"ann@a.test", "", "noat", "ANN@A.test", "bo@a.test", "Bo@A.Test"}) add_paymail_candidate(list, p);
    EXPECT_EQ(list, (std::vector<std::string>{"ann@a.test", "bo@a.test"}));

    SkritRecipient r;
    // The ord address is optional, unlike the pubkey and the toll fields. Seeding it shows that
    // neither a refused record nor one with a number in that place overwrites it.
    r.ord_address = "kept";
    EXPECT_FALSE(read_skrit_recipient_fields(json::object(), r));
    EXPECT_FALSE(read_skrit_recipient_fields(record_of("", 1), r));
    EXPECT_FALSE(read_skrit_recipient_fields(with(record_of("02aa", 1), "pubkey", 5), r));
    EXPECT_EQ(r.ord_address, "kept");
    EXPECT_TRUE(read_skrit_recipient_fields(with(record_of("02aa", 3), "ordAddress", 9), r));
    EXPECT_EQ(r.ord_address, "kept");  // not a string: left alone
    EXPECT_TRUE(read_skrit_recipient_fields(with(record_of("02aa", 3), "ordAddress", "1Ord"), r));
    EXPECT_EQ(r.ord_address, "1Ord");
    EXPECT_EQ(r.skrit_min, 3);
}

// The answer is 1 if the published key is the reader's own, 0 if it is another's, and -1 if that
// cannot be told: no usable key is published, the own key is empty, or the name has no @.
TEST(SkritRecipients, PublishedKeysAndWhetherALetterIsForMe) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string own = "02" + std::string(64, 'a');
    const std::string mine = lower_handle("me") + "@" + house_host;
    const std::string theirs = lower_handle("them") + "@" + house_host;
    const std::string silent = lower_handle("silent") + "@" + house_host;
    // Published in upper-case hex while own is lower case, so the 1 expected below holds only if
    // keys are compared without regard to case.
    answer_id(mine, json::array({{{"json", record_of("02" + std::string(64, 'A'), 0)}}}));
    answer_id(theirs, json::array({{{"json", record_of("03" + std::string(64, 'b'), 0)}}}));
    // A number where the key should be a string, so the house does answer but with no usable key.
    answer_id(silent, json::array({{{"json", {{"pubkey", 12}}}}}));
    load_alias(lower_handle("alias"));

    // One cache serves the whole test; the request counts below hold only because every call
    // shares it.
    PubkeyCache cache;
    EXPECT_EQ(letter_is_for_me(mine, own, cache), 1);
    EXPECT_EQ(letter_is_for_me(" " + theirs + "\t", own, cache), 0);
    EXPECT_EQ(letter_is_for_me(silent, own, cache), -1);
    // The failure is remembered too. Without that, each further letter to such a name would ask
    // the house again.
    EXPECT_EQ(letter_is_for_me(silent, own, cache), -1);
    EXPECT_EQ(id_requests(silent), 1u);  // asked once per run
    // The key of this name is already in the cache, so the -1 comes from the empty own key alone.
    EXPECT_EQ(letter_is_for_me(mine, "", cache), -1);
    EXPECT_EQ(letter_is_for_me("nobody", own, cache), -1);
    // the wallet's own house paymail needs no request, in any case and with blanks around it
    std::string upper = "  " + lower_handle("alias") + "@" + house_host + " ";
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // No route was set for the alias, so this 1 has to come from the loaded wallet; the count
    // after it confirms that no request went out.
    EXPECT_EQ(letter_is_for_me(upper, own, cache), 1);
    EXPECT_EQ(id_requests(lower_handle("alias")), 0u);

    // published_pubkey answers as published and caches by the lower-cased name
    EXPECT_EQ(published_pubkey(mine, cache), "02" + std::string(64, 'A'));
    std::string shout = mine;
    for (char& c : shout) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The upper-case name finds the entry stored under the lower-case one. The key returned keeps
    // its published spelling, and the name has still been asked for only once in the whole test.
    EXPECT_EQ(published_pubkey(shout, cache), "02" + std::string(64, 'A'));
    EXPECT_EQ(id_requests(mine), 1u);
    EXPECT_EQ(published_pubkey(silent, cache), "");
}

// The sources are tried in turn: the address itself if it is at the house, then a contact's or the
// identity's paymail at the house, then the wallet's alias. When none applies, the bare address
// comes back in lower case.
TEST(SkritRecipients, HomeOfTheSender) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string h = house_host;
    load_alias("walt");
    // The first contact's paymail is at the house, the second's elsewhere. Only the first can
    // answer for its mail address; the second has to fall through to the alias.
    contacts = {{"Cy", "cy@mail.test", "cy@" + h}, {"Di", "di@mail.test", "di@other.test"}};
    identity_paymail = "me@other.test";
    identity_handle = "Me@" + h;
    // The address is taken from between the angle brackets and lower-cased before its host is
    // compared.
    EXPECT_EQ(house_paymail_for("Ann <ANN@" + h + ">"), "ann@" + h);
    EXPECT_EQ(house_paymail_for("cy@mail.test"), "cy@" + h);
    EXPECT_EQ(house_paymail_for("ME@other.test"), "me@" + h);
    EXPECT_EQ(house_paymail_for("di@mail.test"), "walt@" + h);
    // With the alias gone the second contact has nothing left to fall back on, so its own mail
    // address is the answer.
    load_alias("");
    EXPECT_EQ(house_paymail_for("Di@Mail.test"), "di@mail.test");
    // These are program-wide variables, so they are emptied here for the tests that run after this
    // one in the same process.
    contacts.clear();
    identity_paymail.clear();
    identity_handle.clear();
}

// Two sources must name the same key: the foreign host's pki answer, which also names a house
// paymail, and the record of that paymail at the house. In the second row the house holds another
// key, so the recipient is refused although both lookups succeed.
TEST(SkritRecipients, OtherHostRecipientIsSealedToOnlyWhenItsHostVouchesForTheKey) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string key = "02" + std::string(64, 'c');
    struct Row {
        const char* label;
        std::string record_key;
        bool ok;
    } rows[] = {{"same", key, true}, {"other", "03" + std::string(64, 'd'), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row gets a domain of its own, so the routes and answers of the first row cannot
        // serve the second.
        const std::string domain = std::string(row.label) + "-" + lower_handle("h") + ".quillet.test";
        house_pin_test_hosts.push_back(domain);
        const std::string house_paymail = lower_handle(row.label) + "@" + house_host;
        // The discovery document gives a template; the resolver puts the name before the @ in
        // place of {alias}, so ann is asked for at /pki/ann, the route set next.
        scripted::route_on_host(domain, "GET", "/.well-known/bsvalias",
                                json::array({{{"json", {{"capabilities", {{"pki", "https://" + domain + "/pki/{alias}"}}}}}}}));
        scripted::route_on_host(domain, "GET", "/pki/ann", json::array({{{"json", {{"pubkey", key}, {"house", house_paymail}}}}}));
        json record = record_of(row.record_key, 40);
        record["skritAddress"] = "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa";
        record["tollAddress"] = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
        answer_id(house_paymail, json::array({{{"json", record}}}));
        SkritRecipient r;
        std::string error;
        EXPECT_EQ(resolve_skrit_recipient("ann@" + domain, r, error), row.ok);
        EXPECT_EQ(error, row.ok ? "" : "That name has no house paymail.");
        if (row.ok) {
            EXPECT_EQ(r.pubkey, key);
            EXPECT_EQ(r.skrit_min, 40);
        }
        // Takes the row's domain off the shared list again. The checks above are EXPECT and not
        // ASSERT, so this line is reached even when one of them fails.
        std::erase(house_pin_test_hosts, domain);
    }
}
