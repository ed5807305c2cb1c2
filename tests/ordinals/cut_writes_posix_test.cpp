// The ordinal files (artwork kinds, snapshot, inbox) written with the write cut short by a file-size
// limit, as on a full disk: the old file stays whole and readable. A damaged file is kept aside
// before a fresh one replaces it.
#include "ordinals/art_tags.h"
#include "ordinals/ord_inbox.h"
#include "ordinals/ord_snapshot.h"

#include "support/file_size_limit_posix.h"
#include "wallet/coin_test_support.h"
#include "wallet/file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using nlohmann::json;

namespace {

// The snapshot is saved under this key and the inbox under the 20-byte hash below, so a write and
// the path checked after it name the same file.
const std::string kKey = "w1700000000000";
const uint8_t kHash[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// Counts the entries beside the file whose names start with its own name plus ".bad-". The rfind
// from position 0 is a prefix test, so the live file is not counted. The folder must exist, as
// directory_iterator throws without it.
int kept_aside(const std::string& path) {
    int n = 0;
    const std::string name = std::filesystem::path(path).filename().string() + ".bad-";
    for (const auto& e : std::filesystem::directory_iterator(parent_folder(path)))
        if (e.path().filename().string().rfind(name, 0) == 0) ++n;
    return n;
}

}  // namespace

TEST(CutOrdinalWrites, EveryWriterLeavesTheOldFileWhole) {
    ScopedDataRoot root;
    const std::string art = label_txid("art") + "_0", pic = label_txid("pic") + "_0";
    store_art_kind(art, "Artwork");
    OrdSnapshot snapshot = init_ord_snapshot();
    snapshot.txids = {label_txid("seen")};
    save_ord_snapshot(kKey, snapshot);
    append_ord_inbox(kHash, "", pic, "image/png", "Heron", "", "", nullptr);

    // 31 txids against the one on disk, so a write that got through would show in the comparison
    // at the end.
    OrdSnapshot bigger = snapshot;
    for (int i = 0; i < 30; ++i) bigger.txids.push_back(label_txid(numbered("more", i)));
    const struct Writer {
        const char* what;
        std::string path;
        std::function<void()> write;
    } writers[] = {
        {"artwork kinds", art_tags_path(), [&] { store_art_kind(label_txid("other"), "Certificate"); }},
        {"ordinal snapshot", ord_snapshot_path(kKey), [&] { save_ord_snapshot(kKey, bigger); }},
        {"ordinal inbox", ord_inbox_path(kHash),
         [&] { append_ord_inbox(kHash, "", label_txid("new") + "_0", "text/plain", "Note", "", "", nullptr); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        // The old file has to be there first, or there would be nothing for the cut write to keep.
        ASSERT_TRUE(path_exists(w.path));
        expect_cut_write_keeps_file(w.path, w.write);
    }
    EXPECT_EQ(read_art_kind(art), "Artwork");
    OrdSnapshot read;
    EXPECT_TRUE(load_ord_snapshot(kKey, read));
    EXPECT_EQ(read.txids, snapshot.txids);
}

TEST(CutOrdinalWrites, ADamagedFileIsKeptAsideBeforeAFreshOneIsWritten) {
    ScopedDataRoot root;
    const std::string pic = label_txid("pic") + "_0";
    make_folders(parent_folder(ord_inbox_path(kHash)));
    // The text stops inside a JSON string, so it cannot parse. The folder is made first because
    // nothing has written an inbox under this root yet.
    put_file(ord_inbox_path(kHash), "[{\"origin\":\"cut");
    append_ord_inbox(kHash, "", pic, "image/png", "Heron", "", "", nullptr);
    EXPECT_EQ(kept_aside(ord_inbox_path(kHash)), 1);
    // With exceptions turned off a bad parse gives a discarded value, which the is_array check
    // catches.
    const json items = json::parse(get_file(ord_inbox_path(kHash)), nullptr, false);
    ASSERT_TRUE(items.is_array());
    EXPECT_EQ(items.size(), 1u);

    put_file(art_tags_path(), "{\"" + pic + "\":\"Art");
    // A damaged file reads as no kind at all; the store that follows is what moves it aside.
    EXPECT_EQ(read_art_kind(pic), "");
    store_art_kind(pic, "Certificate");
    EXPECT_EQ(kept_aside(art_tags_path()), 1);
    EXPECT_EQ(read_art_kind(pic), "Certificate");
}
