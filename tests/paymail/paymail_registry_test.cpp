/*
 * These tests drive the paymail registry, a JSON file that ties names to identity keys and
 * addresses, through its public calls and then compare the file itself. The fixture gives each
 * case its own data root, and a case either starts with no file or writes a prepared one, so reads
 * and writes can be told apart. Together they pin down that foreign members survive, that an
 * unreadable file is left alone, and that claims obey ownership and the role's quota. The last
 * case covers the one-time copy from the older registry.
 */
#include "paymail/paymail_registry.h"

#include "core/service_settings.h"
#include "paymail/paymail_test_hooks.h"
#include "paymail/paymail_test_support.h"
#include "wallet/file_ops.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using nlohmann::json;

namespace {

// With exceptions turned off, broken text gives a discarded value instead of a throw, so the
// failure shows up in the comparison that follows.
json parsed(const std::string& text) { return json::parse(text, nullptr, false); }

// Puts the file's time far back, so a later rewrite shows.
void age_file(const std::string& path) {
    // The 48 hours here and the one-hour limit below leave a wide gap, so coarse file times cannot
    // blur the answer.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
}
bool rewritten_since_aged(const std::string& path) {
    return std::filesystem::last_write_time(path) >
           std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
}

}  // namespace

TEST(PaymailRegistryRules, NamesAddressesAndQuotas) {
    // Leading spaces, @ and $ are skipped, the name ends at the next @, and what remains is put in
    // lower case without characters outside the allowed set: " @$Red.Fox@elsewhere " becomes
    // "red.fox". A leading tab is not skipped like a space, so "\t@alice" ends at its @ and comes
    // out empty.
    const std::pair<const char*, const char*> names[] = {
        {" @$Red.Fox@elsewhere ", "red.fox"}, {"Blue Jay", "bluejay"},        {"@@@", ""},
        {"caf\xc3\xa9", "caf"},               {"a\tb\r\n", "ab"},             {"\t@alice", ""},
        {"$$bob_1-x.", "bob_1-x."},          {"", ""}};
    for (const auto& [in, out] : names) EXPECT_EQ(normalize_paymail_name(in), out) << in;

    // The check goes by shape, not by checksum: 26 ones pass although they are no real address.
    // The last two are long enough and fail on the leading 3 and on the underscore.
    EXPECT_TRUE(is_legacy_address(std::string(26, '1')));
    EXPECT_TRUE(is_legacy_address(kAddrGenesis));
    EXPECT_FALSE(is_legacy_address(std::string(25, '1')));
    EXPECT_FALSE(is_legacy_address(std::string(36, '1')));
    EXPECT_FALSE(is_legacy_address("3" + std::string(29, '1')));
    EXPECT_FALSE(is_legacy_address("1aaaaaaaaaaaaaa_bbbbbbbbbbbbbb"));

    // -1 means no limit. Case is ignored, and a role without a quota of its own, the empty one
    // included, gets 10.
    const std::pair<const char*, int> quotas[] = {{"architect", -1}, {"ARCHITECT", -1}, {"dev", 20}, {"Dev", 20},
                                                  {"", 10},          {"agent", 10},     {"operator", 10}};
    for (const auto& [role, quota] : quotas) EXPECT_EQ(role_quota(role), quota) << role;
}

TEST_F(RegistryTest, MissingFileReadsEmptyAndTheFirstWriteCreatesItInTheFileFormat) {
    const std::string key = test_identity_key();
    EXPECT_EQ(name_for_pubkey(key), "");
    EXPECT_EQ(address_for_name("ann"), "");
    EXPECT_EQ(ord_address_for_name("ann"), "");
    EXPECT_EQ(host_role(), "");
    // A malformed address is dropped before any write, so this call must not bring the file into
    // being.
    set_ord_address("ann", "not an address");
    EXPECT_FALSE(path_exists(path));

    EXPECT_EQ(claim_paymail_name("Ann", key, kAddrZero), "");
    // The comparison is byte for byte: CRLF line ends, two-space indent, members in sorted order
    // and no newline at the end. A change to the writer's layout breaks it.
    const std::string expected = "{\r\n  \"names\": {\r\n    \"ann\": {\r\n      \"address\": \"" + kAddrZero +
                                 "\",\r\n      \"pubkey\": \"" + key + "\"\r\n    }\r\n  },\r\n  \"self\": \"ann\"\r\n}";
    EXPECT_EQ(file(), expected);
    EXPECT_FALSE(path_exists(path + ".tmp"));
    EXPECT_EQ(address_for_name("@ANN"), kAddrZero);
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    const std::string key = test_identity_key();
    load_test_identity(key);
    // An existing file that does not parse to an object differs from a missing one: even the empty
    // text blocks writing. Reads then answer as if there were no names, the calls that return a
    // text report the error, and the setters leave the bytes as they were.
    for (const std::string text : {"[{\"names\": {}}]", "{\"names\": {\"ann\": ", "", "\"just a string\""}) {
        SCOPED_TRACE(text);
        put_file(path, text);
        EXPECT_EQ(name_for_pubkey(key), "");
        EXPECT_EQ(claim_paymail_name("ann", key, kAddrZero), "could not read paymail registry");
        EXPECT_EQ(set_avatar("origin_0"), "could not read paymail registry");
        set_host_role("dev");
        set_ord_address("ann", kAddrOther);
        set_ord_address_all(kAddrOther);
        EXPECT_EQ(file(), text);
    }
}

TEST_F(RegistryTest, KeysTheCompanionWroteAreKeptAndUnchangedContentIsNotRewritten) {
    const std::string key = test_identity_key();
    // The entry 7 for "bob" is not even an object, and "theme" and "version" mean nothing to these
    // calls, yet all must come through the rewrite triggered by adding "zed".
    put_file(path, R"({"names": {"ann": {"pubkey": ")" + key +
                       R"(", "color": "teal"}, "bob": 7}, "theme": {"dark": true}, "version": 3})");
    set_ord_address("zed", kAddrOther);
    json doc = parsed(file());
    EXPECT_EQ(doc["theme"], json({{"dark", true}}));
    EXPECT_EQ(doc["version"], 3);
    EXPECT_EQ(doc["names"]["ann"]["color"], "teal");
    EXPECT_EQ(doc["names"]["bob"], 7);
    EXPECT_EQ(doc["names"]["zed"], json({{"ordAddress", kAddrOther}}));

    // The same values again: nothing to write.
    age_file(path);
    set_ord_address("zed", kAddrOther);
    set_host_role("agent");
    age_file(path);
    set_host_role("Agent");
    EXPECT_EQ(claim_paymail_name("zed", key, ""), "");
    // The first claim gives "zed" an owner and therefore writes, so the file is aged once more
    // before the same claim is repeated.
    age_file(path);
    EXPECT_EQ(claim_paymail_name("zed", key, ""), "");
    EXPECT_FALSE(rewritten_since_aged(path));
    EXPECT_EQ(parsed(file())["host_role"], "agent");
}

TEST_F(RegistryTest, ClaimsFollowOwnershipAndTheRoleQuota) {
    const std::string me = test_identity_key(), other = "03" + std::string(64, 'e');
    put_file(path, R"({"names": {"held": {"pubkey": ")" + other + R"("}, "open": {"address": ")" + kAddrOther +
                       R"("}}})");
    const std::string before = file();
    EXPECT_EQ(claim_paymail_name("Held", me, kAddrZero), "held@" + house_host + " is already taken");
    EXPECT_EQ(file(), before);
    // The upper-case form of the key is stored as given, yet it counts as the same identity as the
    // lower-case one in the quota below.
    EXPECT_EQ(claim_paymail_name("open", test_identity_key(true), kAddrZero), "");  // no owner yet
    EXPECT_EQ(parsed(file())["names"]["open"]["pubkey"], test_identity_key(true));

    auto label = [](int i) { return std::string("n").append(std::to_string(i)); };
    // Nine labels plus "open" make ten, so "n10" meets the free limit.
    for (int i = 1; i < 10; ++i) ASSERT_EQ(claim_paymail_name(label(i), me, ""), "") << i;
    EXPECT_EQ(claim_paymail_name("n10", me, ""), "paymail quota reached (10 free labels per identity)");
    EXPECT_EQ(claim_paymail_name("n3", me, kAddrZero), "");  // a re-claim never counts
    set_host_role("DEV");
    EXPECT_EQ(claim_paymail_name("n10", me, ""), "");
    // After the role change "n10" is the eleventh name and n11 to n19 bring the total to twenty,
    // which is why "n20" is refused until the role has no limit.
    for (int i = 11; i < 20; ++i) ASSERT_EQ(claim_paymail_name(label(i), me, ""), "") << i;
    EXPECT_EQ(claim_paymail_name("n20", me, ""), "paymail quota reached (20 free labels per identity)");
    set_host_role("architect");
    EXPECT_EQ(claim_paymail_name("n20", me, ""), "");
    // An unknown role removes the member instead of being stored.
    set_host_role("admin");
    EXPECT_FALSE(parsed(file()).contains("host_role"));

    std::vector<std::string> names;
    names_for_pubkey(me, names);
    // The 21 names are n1 to n20 and "open", listed in text order.
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names.front(), "n1");
    EXPECT_EQ(name_for_pubkey(me), "n20");  // "self" wins over the smaller names
    EXPECT_EQ(claim_paymail_name("", me, ""), "need a paymail name (letters, numbers, _ - .)");
    EXPECT_EQ(claim_paymail_name("x", "", ""), "no Vorn identity pubkey");
}

TEST_F(RegistryTest, ReclaimKeepsOrdinalsAddressAvatarAndOldOrdAndNewNamesInheritThem) {
    const std::string key = test_identity_key();
    // The stored owner is the same key in capitals, so the claim counts as a re-claim. It rewrites
    // the key as passed in and drops "stale", but keeps the name's own avatar even though the
    // avatars member holds another.
    put_file(path, R"({"avatars": {")" + key + R"(": "origin_av"}, "names": {"ann": {"pubkey": ")" +
                       test_identity_key(true) + R"(", "ord": "legacy-ord", "ordAddress": ")" + kAddrOther +
                       R"(", "avatar": "origin_old", "stale": 1}}})");
    EXPECT_EQ(claim_paymail_name("ann", key, kAddrZero), "");
    json ann = parsed(file())["names"]["ann"];
    EXPECT_EQ(ann, json({{"pubkey", key},
                         {"address", kAddrZero},
                         {"ord", "legacy-ord"},
                         {"ordAddress", kAddrOther},
                         {"avatar", "origin_old"}}));
    EXPECT_EQ(ord_address_for_name("ann"), kAddrOther);

    EXPECT_EQ(claim_paymail_name("bea", key, ""), "");
    json bea = parsed(file())["names"]["bea"];
    // The new name takes "ord" from the identity's other name and its avatar from the avatars
    // member. It has no address because the claim passed an empty one.
    EXPECT_EQ(bea, json({{"pubkey", key}, {"ord", "legacy-ord"}, {"avatar", "origin_av"}}));

    // A name that was only cached from a house lookup has no owner: its ordinals address is not ours.
    set_ord_address("cid", kAddrZero);
    EXPECT_EQ(claim_paymail_name("cid", key, ""), "");
    EXPECT_FALSE(parsed(file())["names"]["cid"].contains("ordAddress"));
}

TEST_F(RegistryTest, OrdinalsAddressesAvatarsAndRoles) {
    const std::string key = test_identity_key();
    load_test_identity(test_identity_key(true));
    EXPECT_EQ(set_avatar(""), "");  // clearing on an empty registry still writes both members
    EXPECT_EQ(parsed(file()), json({{"names", json::object()}, {"avatars", json::object()}}));

    put_file(path, R"({"names": {"ann": {"pubkey": ")" + key + R"(", "ord": ")" + kAddrZero +
                       R"("}, "bob": {"pubkey": "02ff", "ord": ")" + kAddrZero + R"("}}})");
    EXPECT_EQ(ord_address_for_name("ann"), kAddrZero);  // the older member until a new one is set
    // Only names owned by the loaded identity change: "ann" matches despite the capitals in the
    // wallet's key and loses the older "ord" member, while "bob" keeps his.
    set_ord_address_all(kAddrOther);
    json doc = parsed(file());
    EXPECT_EQ(doc["names"]["ann"], json({{"pubkey", key}, {"ordAddress", kAddrOther}}));
    EXPECT_EQ(doc["names"]["bob"]["ord"], kAddrZero);

    EXPECT_EQ(set_avatar("origin_1"), "");
    doc = parsed(file());
    // The avatar is filed under the lower-case key although the wallet holds it in capitals.
    EXPECT_EQ(doc["avatars"][key], "origin_1");
    EXPECT_EQ(doc["names"]["ann"]["avatar"], "origin_1");
    EXPECT_FALSE(doc["names"]["bob"].contains("avatar"));
    EXPECT_EQ(set_avatar(""), "");
    doc = parsed(file());
    EXPECT_FALSE(doc["avatars"].contains(key));
    EXPECT_FALSE(doc["names"]["ann"].contains("avatar"));

    const std::pair<const char*, const char*> roles[] = {
        {"DEV", "dev"}, {"Default", ""}, {"operator", "operator"}, {"admin", ""}, {"Architect", "architect"}};
    for (const auto& [in, out] : roles) {
        set_host_role(in);
        EXPECT_EQ(host_role(), out) << in;
    }
    tw_vorn = TwVornSession{};
    EXPECT_EQ(set_avatar("x"), "no identity pubkey");
}

TEST_F(RegistryTest, TheLegacyRegistryBesideTheProgramIsMigratedOnce) {
    // A mere lookup sets off the migration. Text after the closing brace of the old file is
    // tolerated and not carried over.
    put_file(legacy, R"({"names": {"old": {"address": ")" + kAddrZero + R"("}}} trailing)");
    EXPECT_EQ(address_for_name("old"), kAddrZero);
    EXPECT_EQ(parsed(file()), json({{"names", {{"old", {{"address", kAddrZero}}}}}}));
    EXPECT_TRUE(file().find("\r\n") != std::string::npos);

    // Once migrated, a main file removed later is not filled from the old one again.
    ASSERT_TRUE(delete_file(path));
    EXPECT_EQ(address_for_name("old"), "");
    EXPECT_FALSE(path_exists(path));
    // Migration copies, so the old file must still be there.
    EXPECT_EQ(get_file(legacy).substr(0, 10), R"({"names": )");

    {
        std::lock_guard<std::mutex> lock(paymail_registry_mutex);
        // Clearing the flag under its mutex lets the migration run a second time, now against a
        // broken old file, which yields an empty registry object.
        paymail_legacy_migrated = false;
    }
    put_file(legacy, "{not json");
    EXPECT_EQ(address_for_name("old"), "");
    EXPECT_EQ(file(), "{}");

    // The program's own folder, never the current one.
    paymail_legacy_base.clear();
    const std::string folder = paymail_program_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(legacy_paymail_registry_path(), folder + "/userinfo/tarrowick_paymail.json");
}
