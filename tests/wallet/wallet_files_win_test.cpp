// The TW-REST1 envelope through DPAPI, the refusals of locked wallets, and the load and save of a
// wallet file through the envelope.
#include "wallet/wallet_files.h"

#include "support/test_data.h"
#include "wallet/file_ops.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Bound-wallet fixture that also makes the folder of the wallet file, so tests can put a file
// there before a save has run.
class WalletEnvelope : public BoundWalletTest {
  protected:
    void SetUp() override {
        BoundWalletTest::SetUp();
        make_folders(parent_folder(file));
    }
    // Reads back what the envelope on disk holds. The parse is told not to throw and the result of
    // the opening is not checked, so a file that cannot be opened shows up as text that differs
    // from the expected one.
    std::string inner_text() {
        std::string plain;
        open_rest_envelope(nlohmann::json::parse(get_file(file), nullptr, false), plain);
        return plain;
    }
};

}  // namespace

TEST_F(WalletEnvelope, RoundTripGivesTheSameBytes) {
    // The bytes include a zero in the middle, so the string is built from the array size less its
    // terminator; building it from the pointer alone would stop at that zero and test a shorter
    // text.
    static const char raw[] = "not json \xc3\xa9 \x01\x00 end\r\n";
    const std::string plain(raw, sizeof raw - 1);
    ASSERT_TRUE(save_rest_envelope(file, plain));
    auto envelope = nlohmann::json::parse(get_file(file));
    EXPECT_EQ(envelope["lock"], "TW-REST1");
    const std::string ct = envelope["ct"];
    EXPECT_EQ(ct.find_first_not_of("0123456789abcdef"), std::string::npos) << "lower-case hex";
    EXPECT_EQ(get_file(file).find("mnemonic"), std::string::npos) << "nothing in the clear";
    EXPECT_EQ(inner_text(), plain);
    // The .twnew file beside the target is a step of the write and must be gone once the save has
    // succeeded.
    EXPECT_FALSE(path_exists(file + ".twnew"));

    // Unwrapping asks more than opening does. The same envelope that just gave back its bytes is
    // refused here, because the inner text has to parse as a JSON object before it can take the
    // place of the document.
    nlohmann::json doc = envelope;
    EXPECT_FALSE(unwrap_rest_in_place(doc)) << "inner text that is not JSON";
    ASSERT_TRUE(save_rest_envelope(file, "[]"));
    doc = nlohmann::json::parse(get_file(file));
    EXPECT_FALSE(unwrap_rest_in_place(doc)) << "inner JSON that is not an object";
    ASSERT_TRUE(save_rest_envelope(file, "{\"a\": 1}"));
    doc = nlohmann::json::parse(get_file(file));
    EXPECT_TRUE(unwrap_rest_in_place(doc));
    EXPECT_EQ(doc, nlohmann::json({{"a", 1}}));
    // A document without a lock passes through unchanged and counts as success, so callers can
    // unwrap plain and wrapped files alike.
    nlohmann::json plain_doc = {{"priv", "x"}};
    EXPECT_TRUE(unwrap_rest_in_place(plain_doc));
    EXPECT_EQ(plain_doc, nlohmann::json({{"priv", "x"}}));
}

TEST_F(WalletEnvelope, EmptyTextOrUnreadableCipherTextIsRefused) {
    // The old contents show that refusing an empty text happens without touching the file.
    put_file(file, "old");
    EXPECT_FALSE(save_rest_envelope(file, ""));
    EXPECT_EQ(get_file(file), "old");
    std::string plain = "stale";
    // The four texts are empty, not hex, of odd length, and proper hex that is no DPAPI blob. The
    // output starts as "stale", so the first round shows that a failed opening clears it and
    // leaves no earlier plain text for a caller to use.
    for (const char* ct : {"", "zz", "abc", "00112233"}) {
        EXPECT_FALSE(open_rest_envelope({{"lock", "TW-REST1"}, {"ct", ct}}, plain)) << ct;
        EXPECT_TRUE(plain.empty());
    }
    // A ct that is a number must give false and not a type exception; a different lock name is
    // refused too.
    EXPECT_FALSE(open_rest_envelope({{"lock", "TW-REST1"}, {"ct", 5}}, plain));
    EXPECT_FALSE(open_rest_envelope({{"lock", "TW-LOCK1"}, {"ct", "00"}}, plain));
}

TEST_F(WalletEnvelope, ReadOnlyTargetIsNotReplaced) {
    put_file(file, "old");
    // Windows will not replace a file with this attribute, so the write has to fail as a whole:
    // false is returned, the old bytes stay and no .twnew file is left behind.
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(atomic_write_file(file, "new"));
    EXPECT_EQ(get_file(file), "old");
    EXPECT_FALSE(path_exists(file + ".twnew"));
}

TEST_F(WalletEnvelope, LockedWalletsAreRecognisedAndRefused) {
    nlohmann::json out;
    // This lock name marks a wallet that cannot be opened here. Reading and loading both refuse
    // it, and the text on disk must come through unchanged, not wrapped a second time.
    put_file(file, R"({"lock": "TW-LOCK1", "salt": "00", "ct": "00"})");
    EXPECT_TRUE(wallet_is_locked());
    EXPECT_FALSE(open_wallet_json(file, out));
    EXPECT_FALSE(tw_vorn_load_wallet());
    EXPECT_EQ(get_file(file), R"({"lock": "TW-LOCK1", "salt": "00", "ct": "00"})");

    // A TW-REST1 envelope does not count as locked, since it opens without further input.
    ASSERT_TRUE(save_rest_envelope(file, nlohmann::json({{"mnemonic", paths["mnemonic"]}}).dump()));
    EXPECT_FALSE(wallet_is_locked());
    EXPECT_TRUE(open_wallet_json(file, out));
    // The seal file is empty: its presence beside the wallet is what locks it, even though the
    // envelope itself is one that opens.
    put_file(file + ".seal", "");
    EXPECT_TRUE(wallet_is_locked());
    EXPECT_FALSE(tw_vorn_load_wallet());
    EXPECT_FALSE(save_wallet()) << "a sealed wallet is not written over";

    put_file(file, "[]");
    EXPECT_FALSE(open_wallet_json(file, out));
}

TEST_F(WalletEnvelope, PlainFileIsWrappedOnFirstLoadWithItsTextUnchanged) {
    // The layout is one that dump(2) would not produce: recv stands on one line and the text ends
    // in a newline. Wrapping a parsed and rewritten document in place of the original bytes would
    // therefore fail the comparison below.
    const std::string text = "{\n  \"mnemonic\": \"" + paths["mnemonic"].get<std::string>() +
                             "\",\n  \"recv\": [0, 3],\n  \"show\": 0,\n  \"vorn_future\": {\"x\": 1}\n}\n";
    put_file(file, text);
    ASSERT_TRUE(tw_vorn_load_wallet());
    EXPECT_EQ(nlohmann::json::parse(get_file(file))["lock"], "TW-REST1");
    EXPECT_EQ(inner_text(), text);

    // Without the reset the second load would return at once from the session already in memory
    // and would not read the envelope. The bound id has to be set again after it.
    reset_wallet_globals();
    tw_vorn.bound_wallet_id = wallet_id;
    ASSERT_TRUE(tw_vorn_load_wallet()) << "the envelope loads";
    EXPECT_EQ(tw_vorn.recv[1], 3u);
    EXPECT_EQ(tw_vorn.address, paths["paths"][0]["address"].get<std::string>());
}

TEST_F(WalletEnvelope, SaveWritesTheLayoutAndKeepsKeysItDoesNotKnow) {
    // The starting file mixes a key the program does not know, a paymail that is about to be
    // emptied, and a priv that has no place in the mnemonic layout.
    ASSERT_TRUE(save_rest_envelope(file, nlohmann::json({{"mnemonic", paths["mnemonic"]},
                                                         {"recv", {0, 2, 0, 0, 0, 0}},
                                                         {"vorn_future", {{"x", 1}}},
                                                         {"paymail", "old"},
                                                         {"priv", "stale"}})
                                             .dump()));
    ASSERT_TRUE(tw_vorn_load_wallet());
    tw_vorn.paymail.clear();
    tw_vorn.recv[1] = 5;
    OwnedOrdinal item;
    item.origin = "aa_0";
    item.txid = "aa";
    item.created = false;
    tw_vorn.owned_ordinals.push_back(item);
    ASSERT_TRUE(save_wallet());

    auto inner = nlohmann::json::parse(inner_text());
    std::vector<std::string> keys;
    for (auto it = inner.begin(); it != inner.end(); ++it) keys.push_back(it.key());
    // nlohmann::json keeps object keys sorted, so the list is alphabetical. The emptied paymail
    // and the stale priv are gone, while vorn_future is carried over from the file.
    EXPECT_EQ(keys, (std::vector<std::string>{"address", "backup", "identity", "mnemonic", "ord_owned", "recv", "show",
                                              "version", "vorn_future"}));
    EXPECT_EQ(inner["vorn_future"], nlohmann::json({{"x", 1}}));
    EXPECT_EQ(inner["recv"], nlohmann::json({0, 5, 0, 0, 0, 0}));
    EXPECT_EQ(inner["version"], 2);
    // The output number 0 and the false created flag are written out; hidden and name, which were
    // not set on the item, are left out.
    EXPECT_EQ(inner["ord_owned"][0], nlohmann::json({{"origin", "aa_0"}, {"txid", "aa"}, {"vout", 0}, {"created", false}}));
    EXPECT_EQ(inner_text().substr(0, 4), "{\n  ");

    // A text that is not UTF-8 fails the save and leaves the file as it was.
    const std::string before = get_file(file);
    // The byte 0xff cannot occur in UTF-8, and dump throws on such text by default. The save has
    // to report this as false before the target is replaced.
    tw_vorn.ord_avatar = "\xff\xfe";
    EXPECT_FALSE(save_wallet());
    EXPECT_EQ(get_file(file), before);
}

// The file gives just the private key and the avatar. Loading derives pub and address, and saving
// writes those four keys without mnemonic, recv or version, so the wallet keeps its single-key
// layout.
TEST_F(WalletEnvelope, LegacyLayoutSavesItsOwnKeys) {
    const auto& key = paths["paths"][2];
    put_file(file, nlohmann::json({{"priv", key["priv"]}, {"ord_avatar", "av_0"}}).dump());
    ASSERT_TRUE(tw_vorn_load_wallet());
    ASSERT_TRUE(save_wallet());
    EXPECT_EQ(nlohmann::json::parse(inner_text()),
              nlohmann::json({{"priv", key["priv"]}, {"pub", key["pub"]}, {"address", key["address"]}, {"ord_avatar", "av_0"}}));
}
