/*
 * Checks the list of wallets kept in wallets.json and the binding files that tie one program
 * instance to one wallet. At start-up a legacy wallet file is first moved into an empty registry,
 * then the binding is read, and a single listed wallet is bound when there is none. Functions that
 * change the registry return an empty string on success and an error text otherwise. The program
 * name, bound id and lock depth are globals shared by the tests, so the fixture resets them before
 * and after each one.
 */
#include "wallet/wallet_registry.h"

#include "support/test_data.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>

namespace {

class WalletRegistry : public testing::Test {
  protected:
    ScopedDataRoot data;
    // Initialised from data.root, so it has to stay declared after data.
    std::string registry_file = data.root + "/wallets.json";
    void SetUp() override { reset_wallet_globals(); }
    void TearDown() override { reset_wallet_globals(); }
    void use_fixture(const std::string& name) { put_file(registry_file, read_test_file("wallet/registry/" + name)); }
    // Reads the file itself and not through load_wallet_registry, so a test sees what was written;
    // text that does not parse gives a discarded value, not an exception.
    nlohmann::json registry_on_disk() { return nlohmann::json::parse(get_file(registry_file), nullptr, false); }
};

}  // namespace

TEST(WalletRegistryNames, SanitizeInstanceAndTimeIds) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", "default"},
        {".", "_"},
        {"D:\\Apps\\Mail", "d__apps_mail"},
        {std::string(34, '#') + std::string(96, 'A'), std::string(96, 'a')},
    };
    // Letters are lower-cased and each unsafe character becomes one '_', so "D:\" turns into
    // "d__". The last input has 130 characters and its 34 leading ones vanish: a long name keeps
    // its last 96, the end of a path being what tells instances apart.
    for (const auto& c : cases) EXPECT_EQ(sanitize_instance(c.in), c.out) << c.in;

    std::string id = new_time_id();
    ASSERT_GE(id.size(), 14u);
    EXPECT_EQ(id[0], 'w');
    EXPECT_EQ(id.find_first_not_of("0123456789", 1), std::string::npos);
    EXPECT_NE(id[1], '0');
}

TEST_F(WalletRegistry, WalletIdsGoIntoPathsOnlyWhenMadeOfSafeCharacters) {
    // A refused id gives an empty path. Dots and separators could lead out of the wallets folder,
    // and spaces and bytes beyond ASCII are turned down as well.
    for (const char* bad : {"", "..", "../x", "a.b", "a/b", "a\\b", "C:", "w 1", "w\xc3\xa9"})
        EXPECT_EQ(wallet_file_path(bad), "") << bad;
    EXPECT_EQ(wallet_file_path("w17-_A"), data.root + "/wallets/w17-_A/wallet.json");
}

TEST_F(WalletRegistry, OneWalletAndNoBindingBindsAtStartUp) {
    use_fixture("one_wallet.json");
    EXPECT_EQ(init_wallet_registry("C:\\Apps\\Quillet", "Quillet Mail"), "");
    EXPECT_TRUE(app_mode);
    EXPECT_EQ(tw_vorn.bound_wallet_id, "w1700000000001");
    // The file name is the sanitized instance, while the contents keep the instance as it was
    // given. Unlike the registry, this file has no newline at its end.
    EXPECT_EQ(get_file(data.root + "/binds/c__apps_quillet.json"),
              "{\n  \"app\": \"Quillet Mail\",\n  \"instance\": \"C:\\\\Apps\\\\Quillet\",\n  \"wallet_id\": "
              "\"w1700000000001\"\n}");
    EXPECT_EQ(read_bound_wallet_id(), "w1700000000001");
}

TEST_F(WalletRegistry, SeveralWalletsOrAnUnusableIdLeaveTheProgramUnbound) {
    for (const char* fixture : {"several_wallets.json", "one_bad_id.json"}) {
        SCOPED_TRACE(fixture);
        reset_wallet_globals();
        use_fixture(fixture);
        // Empty arguments fall back to "App" and "."; since "." is sanitized to "_", a binding
        // would have landed in binds/_.json and not in default.json.
        init_wallet_registry("", "");
        EXPECT_EQ(app_name, "App");
        EXPECT_EQ(app_instance, ".");
        EXPECT_EQ(tw_vorn.bound_wallet_id, "");
        EXPECT_FALSE(path_exists(data.root + "/binds/_.json"));
    }
}

TEST_F(WalletRegistry, BindingFileNamesTheWallet) {
    use_fixture("several_wallets.json");
    // With several wallets listed nothing can be chosen by count, so the id in the binding file
    // decides.
    put_file(data.root + "/binds/c__apps_quillet.json", read_test_file("wallet/registry/binding.json"));
    init_wallet_registry("C:\\Apps\\Quillet", "Quillet Mail");
    EXPECT_EQ(tw_vorn.bound_wallet_id, "w1700000000002");

    // A malformed binding reads as none.
    put_file(data.root + "/binds/c__apps_quillet.json", "{\"wallet_id\": 5}");
    EXPECT_EQ(read_bound_wallet_id(), "");
    // A malformed binding may be written over, unlike a damaged registry: it holds a choice that
    // can be made again, not the list of wallets.
    bind_wallet("w1700000000001");
    EXPECT_EQ(tw_vorn.bound_wallet_id, "w1700000000001");
    EXPECT_EQ(read_bound_wallet_id(), "w1700000000001");
}

TEST_F(WalletRegistry, ListingSkipsUnusableEntriesAndNamesByIdWhenEmpty) {
    use_fixture("several_wallets.json");
    auto list = list_wallets();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], std::make_pair(std::string("w1700000000001"), std::string("Savings")));
    // The second entry has no name of its own, so its id is shown instead; an id that is not
    // listed is likewise its own display name.
    EXPECT_EQ(list[1], std::make_pair(std::string("w1700000000002"), std::string("w1700000000002")));
    EXPECT_EQ(list[2].first, "vorn-made_3");
    EXPECT_EQ(wallet_display_name("w1700000000001"), "Savings");
    EXPECT_EQ(wallet_display_name("w-unknown"), "w-unknown");
}

TEST_F(WalletRegistry, RenameKeepsEveryKeyItDoesNotUse) {
    use_fixture("unknown_keys.json");
    // The new name is taken from the session's paymail and not passed as an argument.
    tw_vorn.paymail = "alice";
    EXPECT_EQ(rename_wallet_to_paymail("w1700000000001"), "");
    // The expected text is the fixture with one name changed and dumped again, so a dropped or
    // altered key anywhere in the file fails the comparison.
    auto expected = nlohmann::json::parse(read_test_file("wallet/registry/unknown_keys.json"));
    expected["wallets"][0]["name"] = "alice";
    EXPECT_EQ(get_file(registry_file), expected.dump(2) + "\n");
    EXPECT_FALSE(path_exists(registry_file + ".tmp"));
}

TEST_F(WalletRegistry, DamagedRegistryReadsEmptyButIsNeverWrittenBack) {
    const std::string damaged[] = {read_test_file("wallet/registry/broken.json"), "[1, 2]", "42", "{\"wallets\": 7}"};
    // With a paymail and a legacy file in place, both the rename and the migration have something
    // to write, so their errors come from the damaged registry.
    tw_vorn.paymail = "alice";
    put_file(data.root + "/tarrowick_vorn.json", "{\"priv\": \"legacy\"}");
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        put_file(registry_file, text);
        EXPECT_TRUE(list_wallets().empty());
        // Reading gives an empty list so that the program can go on, but writing that list back
        // would lose every wallet the damaged file may still name. Writers must therefore tell
        // damaged from empty.
        EXPECT_EQ(load_wallet_registry(), nlohmann::json::parse(R"({"wallets": []})"));
        EXPECT_NE(rename_wallet_to_paymail("w1700000000001"), "");
        EXPECT_NE(migrate_legacy_wallet(), "");
        EXPECT_EQ(get_file(registry_file), text);
        EXPECT_TRUE(path_exists(data.root + "/tarrowick_vorn.json"));
    }
}

TEST_F(WalletRegistry, LegacyFileMovesIntoAnEmptyRegistryOnce) {
    const std::string legacy = "{\"priv\": \"legacy\", \"extra\": 1}";
    put_file(data.root + "/tarrowick_vorn.json", legacy);
    init_wallet_registry("inst", "Quillet Mail");
    auto registry = registry_on_disk();
    ASSERT_EQ(registry["wallets"].size(), 1u);
    const std::string id = registry["wallets"][0]["id"];
    EXPECT_EQ(registry["wallets"][0]["name"], "Wallet 1");
    EXPECT_EQ(registry["active"], id);
    // The wallet file is moved byte for byte, so the extra key survives.
    EXPECT_EQ(get_file(wallet_file_path(id)), legacy);
    EXPECT_FALSE(path_exists(data.root + "/tarrowick_vorn.json"));
    EXPECT_EQ(tw_vorn.bound_wallet_id, id) << "the one wallet binds by itself";
    const std::string text = get_file(registry_file);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(0, 4), "{\n  ");
}

TEST_F(WalletRegistry, LegacyFileBesideAListedWalletStaysForGood) {
    use_fixture("one_wallet.json");
    put_file(data.root + "/tarrowick_vorn.json", "{}");
    // The empty string means there was nothing to do: with a wallet already listed, the legacy
    // file is left alone and the registry is not rewritten.
    EXPECT_EQ(migrate_legacy_wallet(), "");
    EXPECT_TRUE(path_exists(data.root + "/tarrowick_vorn.json"));
    EXPECT_EQ(get_file(registry_file), read_test_file("wallet/registry/one_wallet.json"));
}

TEST_F(WalletRegistry, MigrationThatCannotPlaceTheFileAddsNoEntry) {
    put_file(data.root + "/tarrowick_vorn.json", "{}");
    // A plain file with this name keeps the wallet folder from being made. The registry must then
    // not list a wallet without a file, and the legacy file stays as the one copy.
    put_file(data.root + "/wallets", "a file where the wallet folders should be");
    EXPECT_NE(migrate_legacy_wallet(), "");
    EXPECT_FALSE(path_exists(registry_file));
    EXPECT_EQ(get_file(data.root + "/tarrowick_vorn.json"), "{}");
}

TEST_F(WalletRegistry, NestedLockOnOneThreadDoesNotWaitForItself) {
    lock_wallet_registry();
    lock_wallet_registry();
    EXPECT_EQ(registry_lock_depth, 2);
    // The depth goes from 2 to 1 here, and the file lock is let go at 0; releasing it earlier
    // would open the registry to other programs while the outer caller still works on it.
    unlock_wallet_registry();
    EXPECT_NE(registry_lock_file, nullptr) << "the file lock stays until the outermost unlock";
    unlock_wallet_registry();
    EXPECT_EQ(registry_lock_file, nullptr);
    // Unlocking closes the lock file but leaves it on disk.
    EXPECT_TRUE(path_exists(data.root + "/wallets.lock"));
}
