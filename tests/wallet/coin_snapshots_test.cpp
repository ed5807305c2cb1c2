// The spent and change snapshots under a private data root, and the spent marks' life.
#include "wallet/coin_snapshots.h"

#include "wallet/coin_test_support.h"
#include "wallet/outpoints.h"
#include "wallet/own_keys.h"

#include <gtest/gtest.h>

#include <set>

using nlohmann::json;

namespace {

// Clears the globals around each test and binds a wallet id, because the snapshot paths depend on
// the wallet and nothing is written without an identity.
struct Snapshots : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        reset_coin_globals();
        load_test_wallet("w1700000000000", 7);
    }
    void TearDown() override { reset_coin_globals(); }
    // Parsing does not throw: a missing or broken file gives a discarded value, which then fails
    // the comparison in the test.
    json file_json(const std::string& path) { return json::parse(get_file(path), nullptr, false); }
    // Shifts only the spend times. The marks themselves stay, so a test can tell a recent mark
    // from an older one.
    void age_marks(int seconds) {
        for (auto& [key, at] : spend_times) at -= std::chrono::seconds(seconds);
    }
};

}  // namespace

TEST_F(Snapshots, CacheKeyTable) {
    // The key is the first non-empty value of wallet id, identity and address, or else the word
    // wallet. Characters that do not suit a file name turn into underscores byte by byte, so a
    // two-byte letter gives two, and the result is cut at 80 characters.
    struct Row {
        std::string id, identity, address, key;
    } rows[] = {
        {"w1700000000000", "", "", "w1700000000000"},
        {"a.b-c", "1Id", "1Addr", "a_b_c"},
        {"", "1Id", "1Addr", "1Id"},
        {"", "", "1Addr", "1Addr"},
        {"", "", "", "wallet"},
        {std::string(100, 'x'), "", "", std::string(80, 'x')},
        {"\xC3\xA9t\xC3\xA9", "", "", "__t__"},
    };
    for (const Row& r : rows) {
        tw_vorn.bound_wallet_id = r.id;
        tw_vorn.identity = r.identity;
        tw_vorn.address = r.address;
        EXPECT_EQ(wallet_cache_key(), r.key) << r.id;
    }
}

TEST_F(Snapshots, MarkSpentSavesBothOrdersAndMergesEarlierMarks) {
    const std::string t = label_txid("spent");
    // The empty string and the number are not usable keys and must be dropped, while the one good
    // key has to survive the save that mark_spent makes.
    put_file(spent_snapshot_path(), "{\"outpoints\":[\"\",5,\"earlier:1\"]}");
    std::string upper = t;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    mark_spent(upper, 0);
    EXPECT_TRUE(is_locally_spent(t, 0));
    EXPECT_TRUE(is_locally_spent(reverse_txid(t), 0));
    EXPECT_TRUE(spent_recently(t, 0));
    const json saved = file_json(spent_snapshot_path());
    // A set, because the order of keys in the file is not part of the check.
    std::set<std::string> keys(saved["outpoints"].begin(), saved["outpoints"].end());
    EXPECT_EQ(keys, (std::set<std::string>{"earlier:1", outpoint_key(t, 0), outpoint_key(reverse_txid(t), 0)}));
    EXPECT_EQ(get_file(spent_snapshot_path()).find(' '), std::string::npos) << "compact";

    // Past the recent window the mark no longer counts as recent, yet the coin is still treated as
    // spent.
    age_marks(21);
    EXPECT_FALSE(spent_recently(t, 0));
    EXPECT_TRUE(is_locally_spent(t, 0));

    mark_spent(t.substr(1), 2);  // 63 characters: one key only
    EXPECT_EQ(spent_outpoints.count(outpoint_key(t.substr(1), 2)), 1u);
    // The four are the key merged from the file, both byte orders of the first txid, and the short
    // one. A txid that is not 64 characters long gets no reversed twin.
    EXPECT_EQ(spent_outpoints.size(), 4u);
}

TEST_F(Snapshots, UnmarkKeepsRecentMarksUnlessAll) {
    const std::string t = label_txid("listed");
    mark_spent(t, 1);
    // With the last argument false, a listed coin loses its mark only once the mark is no longer
    // recent, since a listing can lag behind a send.
    unmark_spent_coins({{t, 1, 10, 0}}, false);
    EXPECT_TRUE(is_locally_spent(t, 1)) << "marked just now";
    age_marks(21);
    unmark_spent_coins({{t, 1, 10, 0}}, false);
    EXPECT_FALSE(is_locally_spent(t, 1));
    // The file is rewritten with an empty list, so the mark does not return at the next load.
    EXPECT_EQ(file_json(spent_snapshot_path())["outpoints"], json::array());

    mark_spent(t, 2);
    // With true even a mark made just now is removed, and naming the coin in reversed byte order
    // clears the normal key as well.
    unmark_spent_coins({{reverse_txid(t), 2, 10, 0}}, true);
    EXPECT_FALSE(is_locally_spent(t, 2));

    // read back after a restart: no spend time, so the first listing drops the mark
    put_file(spent_snapshot_path(), json{{"outpoints", {outpoint_key(t, 3)}}}.dump());
    // Both globals are emptied to imitate a restart. The file holds outpoints but no times.
    spent_outpoints.clear();
    spend_times.clear();
    load_spent_outpoints();
    EXPECT_TRUE(is_locally_spent(t, 3));
    EXPECT_FALSE(spent_recently(t, 3));
    unmark_spent_coins({{t, 3, 10, 0}}, false);
    EXPECT_FALSE(is_locally_spent(t, 3));
}

TEST_F(Snapshots, NothingIsWrittenUnderThePlaceholderKey) {
    // With all three sources empty the key falls back to a name that different wallets would
    // share, so saving under it could mix their coins.
    tw_vorn.bound_wallet_id.clear();
    tw_vorn.identity.clear();
    tw_vorn.address.clear();
    ASSERT_EQ(wallet_cache_key(), "wallet");
    mark_spent(label_txid("x"), 0);
    pending_change.push_back(PendingChange{label_txid("y"), 0, 10, 0, "", "", {}});
    save_pending_change();
    EXPECT_EQ(get_file(spent_snapshot_path()), "");
    EXPECT_EQ(get_file(change_snapshot_path()), "");
}

TEST_F(Snapshots, ChangeFileRoundTripsWithoutKeys) {
    const std::string r0 = fixed_address(0);
    PendingChange row;
    ASSERT_TRUE(key_for_address(r0, row.private_key, row.public_key, row.hash160));
    std::string mixed = label_txid("change");
    mixed[0] = 'A';  // case as the entry holds it
    row.txid = mixed;
    row.vout = 1;
    row.sats = 4321;
    pending_change.push_back(row);
    PendingChange spent = row;
    spent.txid = label_txid("gone");
    pending_change.push_back(spent);
    // The mark has to be set before the save, which leaves spent rows out of the file but does not
    // remove them from memory.
    mark_spent(spent.txid, 1);
    save_pending_change();
    const std::string text = get_file(change_snapshot_path());
    // The exact text fixes the format: compact, keys in alphabetical order, the txid's case
    // unchanged, and no key material.
    EXPECT_EQ(text, "{\"coins\":[{\"addr\":\"" + r0 + "\",\"sats\":4321,\"txid\":\"" + mixed + "\",\"vout\":1}]}");
    EXPECT_EQ(text.find(row.private_key), std::string::npos);
    EXPECT_EQ(pending_change.size(), 2u) << "the spent row stays in memory";

    pending_change.clear();
    load_pending_change();
    load_pending_change();
    ASSERT_EQ(pending_change.size(), 1u) << "a second load adds nothing";
    EXPECT_EQ(pending_change[0].txid, mixed);
    // The file names only the address, so the load has to find the key again through the loaded
    // wallet.
    EXPECT_EQ(pending_change[0].private_key, row.private_key);
    EXPECT_EQ(pending_change[0].hash160, row.hash160);
    EXPECT_EQ(pending_change[0].height, 0);
}

TEST_F(Snapshots, ChangeFileRowsThatAreSkippedOrEndTheLoad) {
    const std::string r0 = fixed_address(0);
    // Builds a valid row and then applies the changes: a null removes the field, and another value
    // replaces it.
    auto coin = [&](const std::string& label, json extra) {
        json c{{"addr", r0}, {"sats", 100}, {"txid", label_txid(label)}, {"vout", 0}};
        for (auto& [k, v] : extra.items()) {
            if (v.is_null()) c.erase(k);
            else c[k] = v;
        }
        return c;
    };
    // The first five rows are skipped one by one, and good is loaded. The text vout then ends the
    // load, so the valid row after it is not read and the result is one coin.
    json coins = json::array({
        coin("no vout", {{"vout", nullptr}}),
        coin("zero", {{"sats", 0}}),
        coin("foreign", {{"addr", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"}}),
        coin("short", {{"txid", label_txid("s").substr(2)}}),
        "not an object",
        coin("good", {}),
        coin("text vout", {{"vout", "1"}}),
        coin("after", {}),
    });
    put_file(change_snapshot_path(), json{{"coins", coins}}.dump());
    load_pending_change();
    ASSERT_EQ(pending_change.size(), 1u);
    EXPECT_EQ(pending_change[0].txid, label_txid("good"));

    // a number that does not fit ends the load as a value of another type does
    for (const json& huge : {json{{"vout", 1e30}}, json{{"vout", 4294967296LL}}, json{{"sats", 1e30}}}) {
        pending_change.clear();
        put_file(change_snapshot_path(), json{{"coins", {coin("huge", huge), coin("good", {})}}}.dump());
        load_pending_change();
        EXPECT_TRUE(pending_change.empty()) << huge.dump();
    }
    // Loads one good row first, so the broken files below can show that a failed load neither adds
    // rows nor clears those already present.
    pending_change.clear();
    put_file(change_snapshot_path(), json{{"coins", {coin("good", {})}}}.dump());
    load_pending_change();
    ASSERT_EQ(pending_change.size(), 1u);

    // A cut-off text, a top level that is not an object, and coins that are not a list.
    for (const char* broken : {"{\"coins\":[", "[]", "{\"coins\":{}}"}) {
        put_file(change_snapshot_path(), broken);
        load_pending_change();
        EXPECT_EQ(pending_change.size(), 1u) << broken;
    }
    int64_t v = 99;
    zero_int64(v);
    EXPECT_EQ(v, 0);
}
