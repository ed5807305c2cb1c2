// Loading and saving the listing's snapshot: which members and elements are taken, what a broken
// file does, and the round trip.
#include "ordinals/ord_snapshot.h"

#include "wallet/coin_test_support.h"
#include "wallet/file_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Exercises the listing snapshot as JSON text on disk and as a struct in memory. The fixture
// writes hand-made text to the path of one fixed key; the tests load it and check what is taken,
// what is dropped and whether the file is renamed out of the way. Saving is checked by loading
// back, and the comparison by changing one thing at a time. A load may also be answered from
// memory, depending on the file's size and time, which the last test controls by setting the
// modification time itself.
struct Snapshot : testing::Test {
    ScopedDataRoot data;
    const std::string key = "w1700000000000";
    void write(const std::string& text) {
        make_folders(parent_folder(ord_snapshot_path(key)));
        put_file(ord_snapshot_path(key), text);
    }
    // Counts the renamed files for this key. An rfind limited to position 0 is a prefix test, so
    // whatever follows .bad- is left open. The folder must exist, or the directory iterator
    // throws; write creates it.
    int set_aside_files() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(parent_folder(ord_snapshot_path(key))))
            if (e.path().filename().string().rfind(key + ".json.bad-", 0) == 0) ++n;
        return n;
    }
};

const std::string t64 = label_txid("snapshot txid");
// Must stand after t64, because constants in one file are initialised in the order of their
// definition. 64 characters plus _3 make 66.
const std::string o66 = t64 + "_3";

}  // namespace

TEST_F(Snapshot, LoadTakesOnlyWellFormedEntries) {
    // The result does not say whether the file was readable: token ids or an empty gone array
    // alone give false, yet what was read still lands in the struct. Entries are judged one by
    // one, so a txid of 63 characters is skipped while the full one beside it counts. gone_listed
    // tells an empty gone array from a missing or mistyped one.
    struct Row {
        const char* what;
        std::string file;
        bool result;
        size_t lots, token_ids, txids, gone;
        bool gone_listed;
    } rows[] = {
        {"a 63-character txid is skipped", R"({"txids":[")" + t64.substr(1) + R"(",")" + t64 + R"("]})", true, 0, 0, 1, 0, false},
        {"only an empty gone array", R"({"gone":[]})", false, 0, 0, 0, 0, true},
        {"only token ids", R"({"token_ids":[")" + o66 + R"(","short"]})", false, 0, 1, 0, 0, false},
        {"a lot named by a bare txid is dropped", R"({"lots":[{"origin":")" + t64 + R"("}]})", false, 0, 0, 0, 0, false},
        {"members that are no arrays add nothing", R"({"txids":"x","lots":{},"gone":7})", false, 0, 0, 0, 0, false},
        {"a value that is no object", R"([1,2])", false, 0, 0, 0, 0, false},
    };
    for (const Row& r : rows) {
        write(r.file);
        OrdSnapshot s;
        EXPECT_EQ(load_ord_snapshot(key, s), r.result) << r.what;
        EXPECT_EQ(s.lots.size(), r.lots) << r.what;
        EXPECT_EQ(s.token_ids.size(), r.token_ids) << r.what;
        EXPECT_EQ(s.txids.size(), r.txids) << r.what;
        EXPECT_EQ(s.gone.size(), r.gone) << r.what;
        EXPECT_EQ(s.gone_listed, r.gone_listed) << r.what;
    }
    EXPECT_EQ(set_aside_files(), 0) << "readable files stay where they are";
    OrdSnapshot s;
    EXPECT_FALSE(load_ord_snapshot("", s));
    EXPECT_FALSE(load_ord_snapshot("nobody", s));
}

TEST_F(Snapshot, ALotWithoutTxidTakesItFromItsOrigin) {
    // The origin ends in _3, so it yields both the txid and vout 3. In the table above, an origin
    // without that suffix cost the lot its place.
    write(R"({"lots":[{"origin":")" + o66 + R"(","name":"Pear"}]})");
    OrdSnapshot s;
    ASSERT_TRUE(load_ord_snapshot(key, s));
    ASSERT_EQ(s.lots.size(), 1u);
    EXPECT_EQ(s.lots[0].txid, t64);
    EXPECT_EQ(s.lots[0].vout, 3);
    EXPECT_EQ(s.lots[0].name, "Pear");
}

TEST_F(Snapshot, AMistypedMemberFailsTheLoadAndTheFileIsSetAside) {
    // A string as vout, an array that is never closed, and a number as name. In the first text the
    // txid is well formed, but one mistyped lot member still fails the whole load. The explicit
    // std::string gives all three elements the same type, which the braced list needs.
    for (const std::string& bad : {R"({"lots":[{"origin":")" + o66 + R"(","vout":"1"}],"txids":[")" + t64 + R"("]})",
                                   std::string(R"({"txids":[)"), R"({"lots":[{"origin":")" + o66 + R"(","name":5}]})"}) {
        write(bad);
        OrdSnapshot s;
        // Filled beforehand to show that a failed load also clears what the caller's struct held.
        s.txids = {"left over"};
        EXPECT_FALSE(load_ord_snapshot(key, s)) << bad;
        EXPECT_TRUE(s.lots.empty() && s.txids.empty() && s.gone.empty() && !s.gone_listed) << bad;
        EXPECT_FALSE(path_exists(ord_snapshot_path(key))) << "moved aside: " << bad;
    }
    // Three broken files in quick succession must leave three renamed ones, so a later file may
    // not replace an earlier one.
    EXPECT_EQ(set_aside_files(), 3);
}

TEST_F(Snapshot, SavedSnapshotLoadsBackTheSame) {
    OrdSnapshot s;
    // One lot has its members filled and the other little more than origin and txid, so empty
    // members must survive the round trip too.
    OwnedOrdinal full, bare;
    full.origin = o66;
    full.txid = t64;
    full.vout = 3;
    full.type = "image/png";
    full.name = "Pear";
    full.icon = o66;
    full.address = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
    bare.origin = label_txid("bare") + "_0";
    bare.txid = label_txid("bare");
    s.lots = {full, bare};
    s.token_ids = {o66};
    s.txids = {t64};
    s.gone = {label_txid("gone") + "_1"};
    save_ord_snapshot(key, s);
    const std::string text = get_file(ord_snapshot_path(key));
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact";
    EXPECT_LT(text.find("\"gone\""), text.find("\"lots\""));
    OrdSnapshot back;
    ASSERT_TRUE(load_ord_snapshot(key, back));
    ASSERT_EQ(back.lots.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const OwnedOrdinal &a = s.lots[i], &b = back.lots[i];
        EXPECT_EQ(std::tie(a.origin, a.txid, a.vout, a.type, a.name, a.icon, a.address),
                  std::tie(b.origin, b.txid, b.vout, b.type, b.name, b.icon, b.address));
    }
    EXPECT_EQ(back.token_ids, s.token_ids);
    EXPECT_EQ(back.txids, s.txids);
    EXPECT_EQ(back.gone, s.gone);
    // The flag was not set on s before saving; it is true here because the file holds a gone
    // array. That is why s needs it set before the two are compared below.
    EXPECT_TRUE(back.gone_listed);
    save_ord_snapshot("", s);  // nothing, no crash

    // what loads back is the same snapshot; a change of any kept field is not
    s.gone_listed = true;  // as a listing builds it
    EXPECT_TRUE(same_ord_snapshot(back, s));
    // Each entry alters one thing. The order of the lots counts as content, and so does
    // gone_listed, even when the gone entries themselves are equal.
    const std::vector<std::pair<const char*, std::function<void(OrdSnapshot&)>>> changes = {
        {"origin", [](OrdSnapshot& x) { x.lots[0].origin = label_txid("other") + "_0"; }},
        {"txid", [](OrdSnapshot& x) { x.lots[1].txid = label_txid("other"); }},
        {"vout", [](OrdSnapshot& x) { x.lots[0].vout = 4; }},
        {"type", [](OrdSnapshot& x) { x.lots[0].type = "image/gif"; }},
        {"name", [](OrdSnapshot& x) { x.lots[0].name = "Plum"; }},
        {"icon", [](OrdSnapshot& x) { x.lots[0].icon.clear(); }},
        {"address", [](OrdSnapshot& x) { x.lots[1].address = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"; }},
        {"a lot less", [](OrdSnapshot& x) { x.lots.pop_back(); }},
        {"lots reordered", [](OrdSnapshot& x) { std::swap(x.lots[0], x.lots[1]); }},
        {"token ids", [](OrdSnapshot& x) { x.token_ids.clear(); }},
        {"txids", [](OrdSnapshot& x) { x.txids.push_back(label_txid("more")); }},
        {"gone", [](OrdSnapshot& x) { x.gone[0] = label_txid("gone") + "_2"; }},
        {"no gone array", [](OrdSnapshot& x) { x.gone_listed = false; }},
    };
    for (const auto& [what, change] : changes) {
        // A new copy each time, so that the changes do not add up and each one must be noticed by
        // itself.
        OrdSnapshot changed = back;
        change(changed);
        // Compared in both directions, so that a shorter list is noticed on either side.
        EXPECT_FALSE(same_ord_snapshot(changed, back)) << what;
        EXPECT_FALSE(same_ord_snapshot(back, changed)) << what;
    }
}

TEST_F(Snapshot, AnUnchangedSettledFileIsAnsweredFromMemory) {
    const std::string path = ord_snapshot_path(key);
    // Only the name varies, so the file's size follows its length: Pear, Plum and Lime give equal
    // sizes, and so do Mango and Kiwi!.
    auto file_of = [&](const std::string& name) {
        return R"({"lots":[{"origin":")" + o66 + R"(","txid":")" + t64 + R"(","vout":3,"name":")" + name + R"("}]})";
    };
    // The text (none) sets a failed load apart from a lot whose name is empty.
    auto loaded_name = [&] {
        OrdSnapshot s;
        return load_ord_snapshot(key, s) && s.lots.size() == 1 ? s.lots[0].name : std::string("(none)");
    };
    // a file changed just now is read every time: its time may not yet tell a second change apart
    write(file_of("Pear"));
    EXPECT_EQ(loaded_name(), "Pear");
    write(file_of("Plum"));
    EXPECT_EQ(loaded_name(), "Plum");

    // a settled file is read once while its size and time stay
    const auto settled = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(path, settled);
    // This load reads the settled file and is the one remembered, which is why Plum comes back
    // after Lime has been written.
    EXPECT_EQ(loaded_name(), "Plum");
    write(file_of("Lime"));
    std::filesystem::last_write_time(path, settled);
    EXPECT_EQ(loaded_name(), "Plum") << "the same size and time: taken as unchanged";
    write(file_of("Mango"));
    std::filesystem::last_write_time(path, settled);
    EXPECT_EQ(loaded_name(), "Mango") << "another size";
    // Same size as Mango, but the time is left at the moment of writing, so only the time can give
    // the change away.
    write(file_of("Kiwi!"));
    EXPECT_EQ(loaded_name(), "Kiwi!") << "another time";

    // a save makes the next load read the file
    std::filesystem::last_write_time(path, settled);
    // Brings the settled Kiwi! into memory first; otherwise reading Fig afterwards would not show
    // that the save was noticed.
    EXPECT_EQ(loaded_name(), "Kiwi!");
    OrdSnapshot saved;
    OwnedOrdinal lot;
    lot.origin = o66;
    lot.txid = t64;
    lot.vout = 3;
    lot.name = "Fig";
    saved.lots = {lot};
    save_ord_snapshot(key, saved);
    EXPECT_EQ(loaded_name(), "Fig");
}
