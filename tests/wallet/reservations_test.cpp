// The companion's reservation files: keys and paths, the four readers over fixtures as the
// companion writes them, the rewrites, and the refusal of files that stay unreadable.
#include "wallet/reservations.h"

#include "support/test_data.h"
#include "wallet/coin_test_support.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

using nlohmann::json;

namespace {

// Each test gets a fixture object of its own, so the data root, the bound wallet and the re-read
// pause start afresh. The path functions build file names from tw_vorn.bound_wallet_id, which is
// why SetUp binds an id before a test plants or reads a file; changing the id afterwards addresses
// other files.
struct Reservations : testing::Test {
    ScopedDataRoot data;
    void SetUp() override {
        reset_coin_globals();
        tw_vorn.bound_wallet_id = "w1700000000000";
        // An unreadable file is read again after this pause, and several tests ask about such
        // files repeatedly, so 10 ms here keeps them quick. TearDown puts 250 ms back because the
        // pause is a global.
        companion_reread_pause = std::chrono::milliseconds(10);
    }
    void TearDown() override {
        reset_coin_globals();
        companion_reread_pause = std::chrono::milliseconds(250);
    }
    // The fixture's text is written unchanged, so a test can later compare the file with the
    // fixture to show that nothing was rewritten.
    void plant(const std::string& path, const std::string& fixture) {
        put_file(path, read_test_file("ordinals/companion/" + fixture));
    }
    std::string upper(std::string text) {
        // std::toupper is undefined for a negative char, hence the step through unsigned char.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
};

}  // namespace

// The two key functions treat an unsuitable character differently: reserve_file_key puts an
// underscore in its place, button_file_key drops it. "w 1/x" therefore gives "w_1_x" and "w1x", so
// the files of one wallet can carry different keys and have to be reached through their own path
// functions.
TEST_F(Reservations, FileKeysAndPaths) {
    tw_vorn.bound_wallet_id.clear();
    EXPECT_EQ(reserve_file_key(), "none");
    EXPECT_EQ(button_file_key(), "none");
    tw_vorn.bound_wallet_id = "w 1/x";
    EXPECT_EQ(reserve_file_key(), "w_1_x");
    EXPECT_EQ(button_file_key(), "w1x");
    tw_vorn.bound_wallet_id = "a_b";
    EXPECT_EQ(reserve_file_key(), "a_b");
    // Both characters are dropped and nothing remains, so the key falls back to "none", the same
    // as with no wallet bound.
    tw_vorn.bound_wallet_id = "//";
    EXPECT_EQ(button_file_key(), "none");
    // Seventy characters go in and 64 come out: a long id is cut.
    tw_vorn.bound_wallet_id = std::string(70, 'k');
    EXPECT_EQ(reserve_file_key().size(), 64u);
    tw_vorn.bound_wallet_id = "w1";
    EXPECT_EQ(listing_reserves_path(), data.root + "/bazarine/reserves_w1.json");
    EXPECT_EQ(display_reserves_path(), data.root + "/showloft/reserves_w1.json");
    EXPECT_EQ(trade_holds_path(), data.root + "/dealyard/reserves_w1.json");
    EXPECT_EQ(button_uses_path(), data.root + "/paypeg/novorn_w1.json");
    EXPECT_TRUE(path_exists(data.root + "/paypeg")) << "the folder is made with the path";
    EXPECT_EQ(normalize_outpoint("ABC:1"), "abc_1");
}

// The spelling rule differs between the files. A listing written upper-case with a colon still
// reserves its coin, but a trade hold written that way is not matched by is_trade_held, so giving
// both one shared comparison would change the "held2" row.
TEST_F(Reservations, SingleCoinTestsOverTheFixtures) {
    plant(listing_reserves_path(), "bazarine_reserves.json");
    plant(display_reserves_path(), "showloft_reserves.json");
    plant(trade_holds_path(), "dealyard_reserves.json");
    plant(button_uses_path(), "paypeg_novorn.json");
    struct Row {
        const char* what;
        bool (*test)(const std::string&, int32_t);
        std::string txid;
        int32_t vout;
        bool reserved;
    } rows[] = {
        {"listing written upper-case with a colon", is_listing_reserved, label_txid("listed"), 0, true},
        {"listing of another output", is_listing_reserved, label_txid("listed"), 1, false},
        {"picture on display for good", is_on_display, upper(label_txid("pic")), 0, true},
        {"its certificate", is_on_display, label_txid("cert"), 1, true},
        {"display ended", is_on_display, label_txid("gone"), 0, false},
        {"trade hold as written", is_trade_held, label_txid("held"), 1, true},
        {"trade hold written upper-case with a colon", is_trade_held, label_txid("held2"), 3, false},
        {"button input", is_button_input, label_txid("button"), 1, true},
        {"button row without raw", is_button_input, label_txid("noraw"), 0, false},
    };
    // EXPECT keeps the loop going after a wrong row, and r.what names the row that failed.
    for (const Row& r : rows) EXPECT_EQ(r.test(r.txid, r.vout), r.reserved) << r.what;

    std::vector<ListingReserve> listings;
    ASSERT_TRUE(load_listing_reserves(listings));
    ASSERT_EQ(listings.size(), 1u) << "a row without utxo is dropped";
    EXPECT_EQ(listings[0].listing, label_txid("listing"));
    std::vector<DisplayReserve> displays;
    ASSERT_TRUE(load_display_reserves(displays));
    EXPECT_EQ(displays[0].price_sats, 25000);
    // A price of -1 means that no usable price was read, which keeps it apart from a price of
    // zero; the odd-member test gets the same value from a number out of range.
    EXPECT_EQ(displays[1].price_sats, -1);
    EXPECT_EQ(displays[0].spot, 2);
    std::vector<ButtonUse> uses;
    ASSERT_TRUE(load_button_uses(uses));
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].inputs, std::vector<std::string>{label_txid("button") + "_1"}) << "a number input is skipped";
    EXPECT_TRUE(uses[0].copied);
}

// A missing file and an unreadable one get opposite answers. Without a file nothing is reserved;
// with a file that cannot be understood every coin asked about counts as reserved, so that a coin
// the companion may be relying on is not spent.
TEST_F(Reservations, MissingFilesReserveNothingUnreadableOnesReserveEverything) {
    const std::string t = label_txid("any");
    EXPECT_FALSE(is_listing_reserved(t, 0));
    EXPECT_FALSE(is_on_display(t, 0));
    EXPECT_FALSE(is_trade_held(t, 0));
    EXPECT_FALSE(is_button_input(t, 0));
    // Four different ways to be unreadable follow: text cut off in the middle, "reserves" as an
    // object instead of a list, a list at the top level, and "inputs" as a string instead of a
    // list. The last two are valid JSON, so parsing alone does not decide it.
    put_file(listing_reserves_path(), "{\"reserves\":[{\"utxo\":\"" + t);
    put_file(display_reserves_path(), "{\"reserves\":{}}");
    put_file(trade_holds_path(), "[]");
    put_file(button_uses_path(), "{\"uses\":[{\"id\":\"b\",\"raw\":\"01\",\"inputs\":\"" + t + "_0\"}]}");
    EXPECT_TRUE(is_listing_reserved(t, 0));
    EXPECT_TRUE(is_on_display(t, 0));
    EXPECT_TRUE(is_trade_held(t, 0));
    EXPECT_TRUE(is_button_input(t, 0));
    std::vector<TradeHold> holds;
    std::string error;
    EXPECT_FALSE(load_trade_holds(holds, &error));
    EXPECT_NE(error.find(trade_holds_path()), std::string::npos) << error;

    CompanionReservations files;
    EXPECT_FALSE(load_companion_reservations(files, false, error));
    EXPECT_NE(error.find(listing_reserves_path()), std::string::npos) << "the first unreadable file is named";
}

// A reservation goes only when its listing id is a txid and the explorer answers 404 for it. The
// three refused calls come first, while all the rows are still in the file, so the final count of
// two shows that they removed nothing.
TEST_F(Reservations, StaleListingIsDroppedOnlyWhenTheExplorerDoesNotKnowIt) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string listing = label_txid("listing");
    const json file{{"reserves", {{{"utxo", label_txid("c1") + "_0"}, {"listing", listing}, {"origin", "o"}, {"exp", 5}, {"extra", 1}},
                                  {{"utxo", label_txid("c2") + "_0"}, {"listing", "short"}},
                                  {{"utxo", label_txid("c3") + "_0"}, {"listing", label_txid("found")}}}}};
    put_file(listing_reserves_path(), file.dump(2));
    chain.woc("/tx/" + label_txid("found") + "/hex", {ok_json(std::string(100, 'a'))});
    chain.woc("/tx/" + listing + "/hex", {status_reply(404)});
    EXPECT_FALSE(drop_stale_listing_reserve(label_txid("c2"), 0)) << "a listing id that is not a txid";
    EXPECT_FALSE(drop_stale_listing_reserve(label_txid("c3"), 0)) << "the listing exists";
    EXPECT_FALSE(drop_stale_listing_reserve(label_txid("c9"), 0)) << "no reservation";
    // The coin is asked for in upper case though the file has it in lower case, so the match has
    // to ignore case.
    EXPECT_TRUE(drop_stale_listing_reserve(upper(label_txid("c1")), 0));
    // The rewrite keeps the order of the remaining rows, so c2 is now first. It had neither "exp"
    // nor "origin" and comes back with 0 and an empty string, because rows are written from the
    // parsed fields and not copied.
    const json after = json::parse(get_file(listing_reserves_path()));
    ASSERT_EQ(after["reserves"].size(), 2u);
    EXPECT_EQ(after["reserves"][0], (json{{"exp", 0}, {"listing", "short"}, {"origin", ""}, {"utxo", label_txid("c2") + "_0"}}))
        << "exactly the four members";
    // Pins the two-space indent of the rewritten file.
    EXPECT_NE(get_file(listing_reserves_path()).find("\n  \"reserves\""), std::string::npos);

    // removing by listing id; an unreadable file is never overwritten
    remove_listing_reserve(upper(label_txid("found")));
    EXPECT_EQ(json::parse(get_file(listing_reserves_path()))["reserves"].size(), 1u);
    put_file(listing_reserves_path(), "{\"reserves\":[");
    remove_listing_reserve(label_txid("c2") + ":0");
    EXPECT_EQ(get_file(listing_reserves_path()), "{\"reserves\":[");
}

// Spending a held coin moves its hold to the change output. A change of 0 sats or an empty list of
// spent coins must leave the file alone, and the comparison with the fixture's text would also
// notice a rewrite with equal content.
TEST_F(Reservations, TradeHoldsFollowTheChange) {
    plant(trade_holds_path(), "dealyard_reserves.json");
    const std::string change = upper(label_txid("change")) + ":1";
    move_trade_holds({label_txid("held") + ":1", label_txid("other") + "_0"}, change, 0);
    move_trade_holds({}, change, 5000);
    EXPECT_EQ(get_file(trade_holds_path()), read_test_file("ordinals/companion/dealyard_reserves.json")) << "nothing moved";
    // The spent coin is given in upper case and still finds its hold. The new outpoint goes in as
    // upper-case txid and ":1" but is stored in lower case with "_1".
    move_trade_holds({upper(label_txid("held")) + "_1"}, change, 5000);
    std::vector<TradeHold> holds;
    ASSERT_TRUE(load_trade_holds(holds));
    ASSERT_EQ(holds.size(), 2u);
    EXPECT_EQ(holds[0].utxo, label_txid("change") + "_1");
    EXPECT_EQ(holds[0].sats, 5000);
    EXPECT_EQ(holds[0].cover, 500);
    EXPECT_EQ(holds[1].utxo, upper(label_txid("held2")) + ":3") << "an unmoved hold keeps its spelling";
    EXPECT_EQ(get_file(trade_holds_path()).find("note"), std::string::npos) << "members of the companion's own are not kept";
}

// An end in the past frees the picture, while a negative end means that there is none: -4 is less
// than now and still reserves. The 60 seconds ahead leave room for a slow run.
TEST_F(Reservations, DisplayEndsAtItsExpiry) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::string t = label_txid("pic");
    put_file(display_reserves_path(), json{{"reserves", {{{"pic_utxo", t + "_0"}, {"exp", now - 1}},
                                                         {{"pic_utxo", t + "_1"}, {"exp", now + 60}},
                                                         {{"pic_utxo", t + "_2"}, {"exp", -4}}}}}.dump());
    EXPECT_FALSE(is_on_display(t, 0));
    EXPECT_TRUE(is_on_display(t, 1));
    EXPECT_TRUE(is_on_display(t, 2));
}

// Each member with a wrong type or an impossible number falls back to its default alone. Dropping
// the whole row instead would free a coin that the companion has reserved. Numbers such as 1e30
// need a range check before conversion, since converting a double that does not fit an integer
// type is undefined in C++.
TEST_F(Reservations, AnOddMemberLosesOnlyItselfAndTheRowStillReservesItsCoin) {
    const std::string t = label_txid("odd");
    auto coin = [&](int vout) { return t + "_" + std::to_string(vout); };
    put_file(listing_reserves_path(),
             json{{"reserves", {{{"utxo", coin(0)}, {"exp", nullptr}},
                                {{"utxo", coin(1)}, {"exp", 1e30}, {"listing", 5}, {"origin", json::array()}}}}}.dump());
    put_file(display_reserves_path(),
             json{{"reserves", {{{"pic_utxo", coin(2)}, {"exp", "soon"}, {"price_sats", 1e300}, {"spot", 1e20}}}}}.dump());
    put_file(trade_holds_path(), json{{"holds", {{{"utxo", coin(3)}, {"sats", "x"}, {"cover", nullptr}}}}}.dump());
    put_file(button_uses_path(),
             json{{"uses", {{{"id", 7}, {"raw", "01"}, {"copied", "yes"}, {"sats", -1e30}, {"inputs", {coin(4)}}}}}}.dump());
    EXPECT_TRUE(is_listing_reserved(t, 0));
    EXPECT_TRUE(is_listing_reserved(t, 1));
    EXPECT_TRUE(is_on_display(t, 2)) << "an unreadable end is no end";
    EXPECT_TRUE(is_trade_held(t, 3));
    EXPECT_TRUE(is_button_input(t, 4)) << "an id that is not text keeps the row";
    // Output 9 is in none of the files. These four answers show that the files count as readable,
    // so the reservations above come from their rows and not from the rule that an unreadable file
    // reserves everything.
    EXPECT_FALSE(is_listing_reserved(t, 9));
    EXPECT_FALSE(is_on_display(t, 9));
    EXPECT_FALSE(is_trade_held(t, 9));
    EXPECT_FALSE(is_button_input(t, 9));

    std::vector<ListingReserve> listings;
    ASSERT_TRUE(load_listing_reserves(listings));
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[1].exp, 0) << "out of range reads as absent";
    EXPECT_EQ(listings[1].listing, "");
    std::vector<DisplayReserve> displays;
    ASSERT_TRUE(load_display_reserves(displays));
    EXPECT_EQ(displays[0].price_sats, -1);
    EXPECT_EQ(displays[0].spot, 0);
    std::vector<TradeHold> holds;
    ASSERT_TRUE(load_trade_holds(holds));
    EXPECT_EQ(holds[0].sats, 0);
    CompanionReservations files;
    std::string error;
    ASSERT_TRUE(load_companion_reservations(files, true, error)) << error;
    EXPECT_TRUE(companion_reserves(files, t, 1, false));
    EXPECT_TRUE(companion_reserves(files, t, 3, false));
    // Only the trade hold names output 3, so the last argument set to true leaves trade holds out
    // of the answer.
    EXPECT_FALSE(companion_reserves(files, t, 3, true));

    // a row whose coin itself cannot be read still makes the file unreadable
    put_file(listing_reserves_path(), json{{"reserves", {{{"utxo", 5}}}}}.dump());
    EXPECT_TRUE(is_listing_reserved(t, 9));
    EXPECT_FALSE(load_companion_reservations(files, false, error));
    EXPECT_NE(error.find(listing_reserves_path()), std::string::npos) << error;
    // An object without "reserves" reads as an empty list. With the listing file readable again,
    // the error has to name the button file.
    put_file(listing_reserves_path(), "{}");
    put_file(button_uses_path(), json{{"uses", {{{"id", "b"}, {"raw", "01"}, {"inputs", "x"}}}}}.dump());
    EXPECT_TRUE(is_button_input(t, 9));
    EXPECT_FALSE(load_companion_reservations(files, false, error));
    EXPECT_NE(error.find(button_uses_path()), std::string::npos) << error;
}

// A load that is handed the caller's lock must release it while it pauses between reads and hold
// it again on return. The reader thread does such a load while this thread tries to take the mutex
// in between.
TEST_F(Reservations, RereadsOfAnUnreadableFileLeaveTheWalletLockFree) {
    companion_reread_pause = std::chrono::milliseconds(80);
    put_file(button_uses_path(), "{\"uses\":[");
    std::atomic<bool> holding{false};
    std::thread reader([&] {
        WalletLock lock(wallet_mutex);
        // Set only once the lock is held; otherwise the loop below could take the mutex before the
        // reader ever had it and prove nothing.
        holding = true;
        CompanionReservations files;
        std::string error;
        EXPECT_FALSE(load_companion_reservations(files, false, error, &lock));
        EXPECT_TRUE(lock.owns_lock()) << "given back held";
    });
    while (!holding) std::this_thread::yield();
    // four pauses of 80 ms: a lock held throughout stays taken for well over 150 ms
    const auto start = std::chrono::steady_clock::now();
    bool taken = false;
    // The window of 150 ms closes before the four pauses, 320 ms together, are over. The reader's
    // final release at the end of its thread therefore cannot be mistaken for a release during a
    // pause.
    while (!taken && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(150)) {
        if (wallet_mutex.try_lock()) {
            taken = true;
            wallet_mutex.unlock();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The thread uses locals of this test by reference, and destroying a std::thread that is still
    // joinable ends the program, so the join comes before the check.
    reader.join();
    EXPECT_TRUE(taken) << "another thread got wallet_mutex during the re-reads";
}
