// Names of other wallets' ordinals: the registry's other wallets, detached and parked files, the
// bound wallet left alone, names already cached never replaced, and files that cannot be read.
#include "ordinals/foreign_owned.h"

#include "core/data_root.h"
#include "ordinals/ord_cache.h"
#include "wallet/coin_test_support.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_registry.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Runs each test on its own data root with "wbound" as the loaded wallet. The wallet state is
// global, so it is reset before the id is set and again afterwards, to keep one test's wallet out
// of the next.
struct Foreign : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        reset_coin_globals();
        tw_vorn.bound_wallet_id = "wbound";
    }
    void TearDown() override { reset_coin_globals(); }
    // A wallet file's text with a single owned ordinal. The extra braces matter: they make
    // "ord_owned" an array holding one object, not an array of key and value pairs.
    static std::string wallet_with(const std::string& origin, const std::string& name) {
        return json{{"mnemonic", "abandon abandon"}, {"ord_owned", json::array({{{"origin", origin}, {"name", name}}})}}.dump();
    }
    // Lists the ids alone and writes no wallet file, so a test chooses separately what each
    // registered id has on disk.
    static void registry(const std::vector<std::string>& ids) {
        json list = json::array();
        for (const auto& id : ids) list.push_back({{"id", id}, {"name", ""}});
        put_file(wallet_registry_path(), json{{"wallets", list}}.dump());
    }
    static void wallet_file(const std::string& id, const std::string& text) {
        make_folders(parent_folder(wallet_file_path(id)));
        put_file(wallet_file_path(id), text);
    }
};

std::string origin(const std::string& label) { return label_txid(label) + "_0"; }

}  // namespace

TEST_F(Foreign, OtherRegisteredWalletsGiveTheirNames) {
    registry({"wbound", "wother"});
    // The bound wallet is registered and its file is readable, so an empty name for it below can
    // come from nothing but its id being passed over.
    wallet_file("wbound", wallet_with(origin("bound"), "Bound Name"));
    // The outer spaces are trimmed before caching, while the one between the words stays.
    wallet_file("wother", wallet_with(origin("x"), "  Two Spaces  "));
    collect_foreign_owned();
    EXPECT_EQ(read_ord_cache_name(origin("x")), "Two Spaces");
    EXPECT_EQ(read_ord_cache_name(origin("bound")), "") << "the bound wallet is never read";
    // a later run with another name leaves the first in place
    wallet_file("wother", wallet_with(origin("x"), "Renamed"));
    collect_foreign_owned();
    EXPECT_EQ(read_ord_cache_name(origin("x")), "Two Spaces");
}

TEST_F(Foreign, DetachedAndParkedFiles) {
    const std::string root = data_root();
    // The name may go on after "detached", here with ".1", but it has to start with the wallet
    // file's name: the "old_" prefix on the next file keeps it out.
    put_file(root + "/tarrowick_vorn.detached.1", wallet_with(origin("detached"), "Detached"));
    put_file(root + "/old_tarrowick_vorn.detached", wallet_with(origin("not detached"), "No"));
    make_folders(parked_folder_path());
    put_file(parked_folder_path() + "/a.json", wallet_with(origin("parked"), "Parked"));
    // The ending is matched with its case, so ".JSON" is not taken for ".json".
    put_file(parked_folder_path() + "/b.JSON", wallet_with(origin("capitals"), "No"));
    // A folder whose name ends in ".json" must neither be read as a wallet nor stop the run.
    make_folders(parked_folder_path() + "/sub.json");
    collect_foreign_owned();
    EXPECT_EQ(read_ord_cache_name(origin("detached")), "Detached");
    EXPECT_EQ(read_ord_cache_name(origin("parked")), "Parked");
    EXPECT_EQ(read_ord_cache_name(origin("not detached")), "");
    EXPECT_EQ(read_ord_cache_name(origin("capitals")), "");
}

TEST_F(Foreign, UnreadableFilesAreSkipped) {
    // The good wallet is listed last, so its name in the cache shows that the three before it did
    // not end the run.
    registry({"wlocked", "wbroken", "wtyped", "wgood"});
    // an envelope of another user (or of no DPAPI at all) does not open
    wallet_file("wlocked", R"({"lock":"TW-REST1","ct":"00112233"})");
    wallet_file("wbroken", R"({"ord_owned":[{"origin":")");
    // the first item's name is taken before the second's mistyped name ends the file
    wallet_file("wtyped", json{{"ord_owned", json::array({{{"origin", origin("typed ok")}, {"name", "Kept"}},
                                                         {{"origin", origin("typed bad")}, {"name", 7}}})}}.dump());
    // A strict parse of the whole text would refuse this file; the first complete JSON value is
    // enough here.
    wallet_file("wgood", wallet_with(origin("good"), "Good") + " trailing text is ignored");
    collect_foreign_owned();
    EXPECT_EQ(read_ord_cache_name(origin("typed ok")), "Kept");
    EXPECT_EQ(read_ord_cache_name(origin("typed bad")), "");
    EXPECT_EQ(read_ord_cache_name(origin("good")), "Good");
    EXPECT_TRUE(tw_vorn.owned_ordinals.empty()) << "nothing joins the loaded wallet";
}
