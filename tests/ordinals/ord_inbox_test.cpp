// The ordinal inbox files: appends that keep one item per origin, the synthetic token bodies, the
// merge into the owned ordinals, and the txid collectors.
#include "ordinals/ord_inbox.h"

#include "ordinals/bsv20_fields.h"
#include "ordinals/ord_cache.h"
#include "ordinals/owned_ordinals.h"
#include "wallet/coin_test_support.h"
#include "wallet/connect.h"
#include "wallet/connect_test_support.h"
#include "wallet/file_ops.h"
#include "wallet/session_ops.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;

namespace {

// Drives the inbox through the files it leaves behind: the tests write or append items, then read
// back the JSON, the cached bodies or the collected txids. The fixture binds wallet w1 and takes
// one address from it, whose 20-byte hash names the inbox file. Appending and merging meet in the
// ordinal cache, where a token item that came without a body gets a synthetic one. Merging also
// changes the owned list in memory, so that test holds wallet_mutex while it adds, merges and
// looks up.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

class Inbox : public testing::Test {
  protected:
    TwoWalletApp app;
    std::string ord_address;
    uint8_t ord_hash[20] = {};
    void SetUp() override {
        bind_wallet("w1");
        ASSERT_TRUE(tw_vorn_is_ready());
        ord_address = app.fixture("m/44'/236'/5'/0/0", "address");
        // Fills ord_hash, from which each test builds its inbox path; a failed decode ends the
        // test here, before its body runs with an unfilled hash.
        ASSERT_TRUE(base58check_decode(ord_address, ord_hash));
    }
    // The last argument turns parse exceptions off, so unreadable text gives a discarded value
    // that fails the array check instead of throwing.
    json file() { return json::parse(get_file(ord_inbox_path(ord_hash)), nullptr, false); }
    // Reads the owned list from the wallet file rather than from memory. The wrapped remainder
    // must be unwrapped first, because ord_owned is looked up in the result; a missing member
    // counts as an empty list.
    json saved_owned() {
        json wallet = json::parse(get_file(wallet_file_path("w1")), nullptr, false);
        EXPECT_TRUE(unwrap_rest_in_place(wallet));
        return wallet.value("ord_owned", json::array());
    }
};

}  // namespace

TEST_F(Inbox, AppendsKeepOneItemPerOriginAndCacheWhatTheyKnow) {
    const std::string pic = label_txid("inbox-pic") + "_0", tok = label_txid("inbox-tok") + "_0";
    const std::string bare = label_txid("inbox-bare") + "_1";
    EXPECT_EQ(ord_inbox_path(ord_hash), app.data.root + "/ord_inbox/" + hex_encode(ord_hash, 20) + ".json");
    // Valid JSON of the wrong shape must not block later appends: the object gives way to an array
    // whose first item is the first append below.
    put_file(ord_inbox_path(ord_hash), "{\"not\":\"an array\"}");
    append_ord_inbox(ord_hash, ord_address, pic, "image/png", "Heron", "", "", nullptr);
    // The same origin again, now with only an icon. It fills the empty icon, and its empty
    // arguments do not erase the type, name or address set by the first call.
    append_ord_inbox(ord_hash, "", pic, "", "", "icon-1", "", nullptr);
    append_ord_inbox(ord_hash, ord_address, tok, "application/bsv-20", "Kuro", "", "250", nullptr);
    append_ord_inbox(ord_hash, ord_address, bare, "", "Plain", "", "250", nullptr);
    // An empty origin names nothing and is not stored, so five appends leave three items: pic
    // once, tok and bare.
    append_ord_inbox(ord_hash, ord_address, "", "image/png", "none", "", "", nullptr);
    const json items = file();
    ASSERT_TRUE(items.is_array());
    ASSERT_EQ(items.size(), 3u);
    // The whole object is compared, so an extra member would fail here too; amt is written even
    // though it is empty.
    EXPECT_EQ(items[0], json({{"origin", pic}, {"type", "image/png"}, {"name", "Heron"}, {"icon", "icon-1"}, {"amt", ""},
                              {"address", ord_address}}));
    EXPECT_EQ(get_file(ord_inbox_path(ord_hash)).substr(0, 6), "[\n  {\n") << "indented by two";

    std::string type;
    Bytes body;
    ASSERT_TRUE(read_ord_cache(tok, type, body));
    EXPECT_EQ(type, "application/bsv-20");
    Bsv20Fields fields;
    ASSERT_TRUE(parse_bsv20_fields(body, fields));
    EXPECT_EQ(fields.amt, "250");
    EXPECT_EQ(fields.op, "transfer");
    EXPECT_EQ(fields.name, "Kuro");
    EXPECT_FALSE(read_ord_cache(bare, type, body)) << "no type: no synthetic body";
    EXPECT_EQ(read_ord_cache_name(bare), "Plain");

    // a given body is cached as it is and lends the item its id
    const std::string sent = label_txid("inbox-sent") + "_0";
    const std::string transfer = R"({"amt":"5","id":"abc_0","op":"transfer","p":"bsv-20"})";
    const Bytes transfer_bytes = bytes_of(transfer);
    // The type argument is empty as it was for bare, but here a body is given, so the cache gets
    // an entry and records it as application/bsv-20.
    append_ord_inbox(ord_hash, ord_address, sent, "", "", "", "5", &transfer_bytes);
    ASSERT_TRUE(read_ord_cache(sent, type, body));
    EXPECT_EQ(text_of(body), transfer);
    EXPECT_EQ(type, "application/bsv-20");
    EXPECT_EQ(file()[3]["id"], "abc_0");
}

TEST_F(Inbox, MergeAddsNewItemsAndOnlyFillsKnownOnes) {
    const std::string fresh = label_txid("merge-new") + "_0", known = label_txid("merge-known") + "_2";
    // The last two elements, a plain string and an item with an empty origin, must be passed over
    // without ending the merge.
    json items = json::array({
        {{"origin", fresh}, {"type", "application/bsv-20"}, {"amt", "007"}, {"id", "tok_0"}},
        {{"origin", known}, {"type", "image/png"}, {"name", "Filled"}, {"address", "1SomeOtherAddress"}},
        "not an item",
        {{"origin", ""}},
    });
    put_file(ord_inbox_path(ord_hash), items.dump(2));
    {
        // Held until the last use of added and kept, since both point at entries of the shared
        // owned list.
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        OwnedOrdinal item;
        item.origin = known;
        item.txid = label_txid("merge-moved");
        item.vout = 4;
        item.hidden = true;
        add_owned_ordinal(item);
        merge_ord_inbox();
        const OwnedOrdinal* added = find_owned_ordinal(fresh);
        ASSERT_NE(added, nullptr);
        // The owned record holds the amount without leading zeros, 007 becoming 7, while the
        // cached body checked further down keeps the inbox's 007.
        EXPECT_EQ(added->amt, "7");
        EXPECT_EQ(added->address, ord_address) << "the inbox's own address";
        EXPECT_EQ(added->token_id, "tok_0");
        EXPECT_EQ(added->vout, 0);
        // A known item gains only what it lacked: name and type are filled in, but hidden stays
        // set and vout stays 4 although the origin ends in _2. The item's own address member is
        // not taken over either.
        const OwnedOrdinal* kept = find_owned_ordinal(known);
        EXPECT_TRUE(kept->hidden);
        EXPECT_EQ(kept->name, "Filled");
        EXPECT_EQ(kept->type, "image/png");
        EXPECT_EQ(kept->vout, 4);
        EXPECT_TRUE(kept->address.empty());
    }
    std::string type;
    Bytes body;
    ASSERT_TRUE(read_ord_cache(fresh, type, body));
    EXPECT_NE(text_of(body).find("\"amt\":\"007\""), std::string::npos) << text_of(body);
#ifdef _WIN32  // the native build writes no wallet envelope
    ASSERT_EQ(saved_owned().size(), 2u);
    // a second merge changes nothing, so the wallet is not written again
    const std::string before = get_file(wallet_file_path("w1"));
    // With the file gone, any write by the second merge would show as a new file. The saved text
    // is put back at the end.
    ASSERT_TRUE(delete_file(wallet_file_path("w1")));
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        merge_ord_inbox();
    }
    EXPECT_FALSE(path_exists(wallet_file_path("w1")));
    put_file(wallet_file_path("w1"), before);
#endif
}

TEST_F(Inbox, CollectorsTakeEachTxidOnceAndStopAtAMistypedOrigin) {
    const std::string a = label_txid("col-a"), b = label_txid("col-b"), c = label_txid("col-c");
    // The txid a appears under two outputs but is taken once, short_0 is skipped, and b counts
    // without an output suffix. The number 5 ends the walk through this file, so the c behind it
    // is not reached and the result is a, b in file order.
    put_file(ord_inbox_path(ord_hash), json::array({{{"origin", a + "_0"}}, {{"origin", a + "_1"}}, {{"origin", "short_0"}},
                                                    {{"origin", b}}, {{"origin", 5}}, {{"origin", c + "_0"}}}).dump());
    // This second inbox is the only one that can still yield c, which shows that the mistyped
    // origin ends one file and not the whole scan. The unparsable broken.json must not end it
    // either.
    uint8_t other[20] = {7};
    put_file(ord_inbox_path(other), json::array({{{"origin", c + "_3"}}}).dump());
    put_file(app.data.root + "/ord_inbox/broken.json", "[");
    std::vector<std::string> txids;
    std::unordered_set<std::string> seen;
    inbox_txids_for_addresses({ord_address, "not an address"}, txids, seen);
    EXPECT_EQ(txids, (std::vector<std::string>{a, b}));
    // Both are emptied because seen carries over between calls: with a and b still in it, the next
    // collector would leave them out.
    txids.clear();
    seen.clear();
    inbox_txids_all(txids, seen);
    // The order in which the inbox files are visited is not fixed, so both lists are sorted before
    // comparing.
    std::sort(txids.begin(), txids.end());
    std::vector<std::string> all = {a, b, c};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(txids, all);
}
