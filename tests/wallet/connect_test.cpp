// The connect request and reply files, the disconnect and the wipe of the loaded wallet (both
// builds). The handshake against a running companion stand-in is in connect_win_test.cpp.
#include "wallet/connect.h"

#include "wallet/balances.h"
#include "wallet/coin_state.h"
#include "wallet/connect_test_support.h"
#include "wallet/file_ops.h"
#include "wallet/inscription_index.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Each test starts with a new two-wallet app and collects the lines sent to the event and text
// sinks. The sinks are globals whose lambdas hold this, so TearDown has to clear them before the
// fixture and its vectors are destroyed, or a later line would be written into freed memory.
class Connect : public testing::Test {
  protected:
    TwoWalletApp app;
    std::vector<std::string> events, texts;
    void SetUp() override {
        // The sinks are swapped only while wallet_sink_mutex is held, here and in TearDown.
        std::lock_guard<std::mutex> lock(wallet_sink_mutex);
        wallet_event_sink = [this](const std::string& line) { events.push_back(line); };
        wallet_text_sink = [this](const std::string& line) { texts.push_back(line); };
    }
    void TearDown() override {
        std::lock_guard<std::mutex> lock(wallet_sink_mutex);
        wallet_event_sink = nullptr;
        wallet_text_sink = nullptr;
    }
    std::string binding() { return read_bound_wallet_id(); }
};

}  // namespace

TEST_F(Connect, RequestFileCarriesTheAppAndIsLeftInPlace) {
    const std::string id = write_connect_request();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id[0], 'w');
    const std::string text = get_file(connect_request_path(id));
    // The search starts at the last character, so npos means that only this character is not a
    // newline.
    EXPECT_EQ(text.find('\n', text.size() - 1), std::string::npos) << "no trailing newline";
    auto request = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(request.is_object()) << text;
    EXPECT_EQ(request["app"], "Quillet Mail");
    EXPECT_EQ(request["instance"], "C:\\Apps\\Quillet");
    EXPECT_EQ(request["id"], id);
    ASSERT_TRUE(request["ts"].is_number_integer());
    // This is only a lower bound: it rules out a zero or very small time but does not pin the
    // exact value.
    EXPECT_GT(request["ts"].get<int64_t>(), 1700000000);
#ifdef _WIN32
    ASSERT_TRUE(request.contains("exe"));
    EXPECT_NE(request["exe"].get<std::string>().find("qm_wallet_tests"), std::string::npos);
#else
    EXPECT_FALSE(request.contains("exe"));
#endif
    // With no reply file the poll says pending, and it must not consume the request, which has to
    // stay until the companion gets to it.
    EXPECT_EQ(poll_connect_reply(id), "pending");
    EXPECT_TRUE(path_exists(connect_request_path(id)));
}

TEST_F(Connect, NoRequestOutsideAppMode) {
    // The TwoWalletApp constructor has turned app mode on through init_wallet_registry, so the
    // test switches it off by hand.
    app_mode = false;
    EXPECT_EQ(write_connect_request(), "");
    EXPECT_EQ(tw_vorn_connect(), "error: connect is for apps, not the Vorn vault.");
    ASSERT_FALSE(events.empty());
    // The refusal reaches the caller twice, as the return value and as an error event with the
    // same text, so both are compared.
    EXPECT_EQ(events.back(), build_event_line("[TW-VORN]", "error", "error: connect is for apps, not the Vorn vault."));
}

// A reply left from an earlier run under the id of a new request must not answer it.
TEST_F(Connect, StaleReplyUnderTheNewIdIsRemovedBeforeTheRequest) {
    const std::string id = "w1700000000123";
    put_file(connect_reply_path(id), R"({"ok": true, "wallet_id": "w1"})");
    // The variant that takes an id is used because the reply has to be planted under that id
    // before the request exists.
    ASSERT_EQ(write_connect_request_as(id), id);
    EXPECT_FALSE(path_exists(connect_reply_path(id)));
    // The planted reply is a valid approval of w1. A poll that still found it would return ok and
    // bind w1, so pending together with an empty binding shows it was removed unread.
    EXPECT_EQ(poll_connect_reply(id), "pending");
    EXPECT_EQ(binding(), "");
}

TEST_F(Connect, PollReadsEachReplyShape) {
    // The table separates two kinds of bad reply. Text that does not parse may still be growing,
    // so it stays pending, while complete JSON that is not an object with a boolean true in ok is
    // final and counts as denied. An approval without a wallet id, or with an empty one, is ok but
    // leaves the binding empty.
    struct Case {
        const char* reply;  // nullptr: no reply file
        const char* state;
        const char* bound;  // binding afterwards
    } cases[] = {
        {nullptr, "pending", ""},
        // Still being written, or not JSON yet: looked at again later, never taken as a refusal.
        {"", "pending", ""},
        {"{\"ok\": tr", "pending", ""},
        {"{\"ok\": true, \"wallet_id\": \"w2", "pending", ""},
        {"[true]", "denied", ""},
        {"{}", "denied", ""},
        {"{\"ok\": \"true\", \"wallet_id\": \"w2\"}", "denied", ""},
        {"{\"ok\": false, \"wallet_id\": \"w2\"}", "denied", ""},
        {"{\"ok\": true, \"wallet_id\": 2}", "denied", ""},
        // An approval naming a wallet the registry does not list, or a path, binds nothing.
        {"{\"ok\": true, \"wallet_id\": \"w9\"}", "denied", ""},
        {"{\"ok\": true, \"wallet_id\": \"..\\\\w1\"}", "denied", ""},
        {"{\"ok\": true, \"wallet_id\": \"w1/../w2\"}", "denied", ""},
        {"{\"ok\": true}", "ok", ""},
        {"{\"ok\": true, \"wallet_id\": \"\"}", "ok", ""},
        {"{\"ok\": true, \"wallet_id\": \"w2\"}", "ok", "w2"},
    };
    // An empty id names no request, so it is denied at once instead of staying pending.
    EXPECT_EQ(poll_connect_reply(""), "denied");
    int n = 0;
    for (const auto& c : cases) {
        // The binding is held both on disk and in the session. Both are cleared before each row,
        // so a wallet bound by one row cannot show up in the checks of the next.
        delete_file(bind_file_path());
        tw_vorn.bound_wallet_id.clear();
        // Every row polls its own id, w1000, w1001 and so on, so no row reads the reply file of
        // another.
        const std::string id = "w" + std::to_string(1000 + n++);
        if (c.reply) put_file(connect_reply_path(id), c.reply);
        EXPECT_EQ(poll_connect_reply(id), c.state) << (c.reply ? c.reply : "(none)");
        EXPECT_EQ(binding(), c.bound) << (c.reply ? c.reply : "(none)");
        EXPECT_EQ(tw_vorn.bound_wallet_id, c.bound) << (c.reply ? c.reply : "(none)");
    }
}

TEST_F(Connect, BoundWalletThatLoadsConnectsWithoutARequest) {
    bind_wallet("w1");
    EXPECT_EQ(tw_vorn_connect(), "success");
    // No connect folder exists afterwards, so the success came from loading the bound wallet and
    // not from a handshake.
    EXPECT_FALSE(path_exists(app.data.root + "/connect"));
    EXPECT_EQ(tw_vorn.address, app.fixture("m/44'/236'/1'/0/0", "address"));
}

TEST_F(Connect, DisconnectWipesEveryKeyAndCacheAndDropsTheBinding) {
    bind_wallet("w1");
    {
        // The load runs with wallet_mutex held, and the block ends the lock before the disconnect
        // is called.
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        ASSERT_TRUE(tw_vorn_load_wallet());
    }
    ASSERT_TRUE(tw_vorn.seed_ready && tw_vorn.master_ready);
    // Every field and cache checked below first gets a value that differs from its wiped state. A
    // field that is added to the session needs a line here as well, or its check would pass
    // without any wipe.
    tw_vorn.paymail = "ann";
    tw_vorn.ord_avatar = "abc_0";
    tw_vorn.backup = true;
    tw_vorn.show = 2;
    tw_vorn.last_balance = 500;
    tw_vorn.owned_ordinals.push_back(OwnedOrdinal{});
    tw_vorn.owned_ordinals.back().origin = "aa_0";
    tw_vorn.wallet_contacts.push_back({"bob", "note"});
    // The same outpoint goes into spent_outpoints and spend_times on purpose: the first is emptied
    // by the disconnect and the second has to keep it.
    spent_outpoints.insert("ab:0");
    spend_times["ab:0"] = std::chrono::steady_clock::now();
    pending_change.push_back(PendingChange{});
    pending_change.back().private_key = std::string(64, '1');
    coin_cache.push_back(CoinCacheEntry{});
    inscription_index.push_back(InscriptionIndexEntry{});
    indexer_failed = true;
    last_send_txid = std::string(64, 'c');
    last_broadcast_txid = std::string(64, 'd');
    discovery_next_index = 406;

    EXPECT_EQ(tw_vorn_disconnect(), "success");

    const TwVornSession& s = tw_vorn;
    EXPECT_TRUE(s.priv.empty() && s.mnemonic.empty() && s.pub.empty() && s.address.empty());
    EXPECT_TRUE(s.identity.empty() && s.identity_pub.empty() && s.paymail.empty() && s.ord_avatar.empty());
    EXPECT_FALSE(s.hd || s.backup || s.seed_ready || s.master_ready || s.parent_ready);
    // The ready flags being false does not show that the key bytes are gone, so the seed, master
    // and parent buffers are checked byte by byte.
    auto all_zero = [](const uint8_t* p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); };
    EXPECT_TRUE(all_zero(s.seed, sizeof s.seed));
    EXPECT_TRUE(all_zero(s.master, sizeof s.master));
    EXPECT_TRUE(all_zero(s.parent, sizeof s.parent));
    EXPECT_TRUE(s.owned_ordinals.empty() && s.wallet_contacts.empty());
    EXPECT_EQ(s.show, 0u);
    for (uint32_t counter : s.recv) EXPECT_EQ(counter, 0u);
    // The balance goes back to -1, not 0, the same value apply_hd_keys sets when the address
    // changes.
    EXPECT_EQ(s.last_balance, -1);
    EXPECT_TRUE(spent_outpoints.empty() && pending_change.empty() && coin_cache.empty());
    EXPECT_TRUE(inscription_index.empty());
    EXPECT_FALSE(indexer_failed);
    EXPECT_TRUE(last_send_txid.empty());
    EXPECT_EQ(discovery_next_index, 0u);
    // Memory-only marks that keep a just-sent coin from being spent again survive.
    EXPECT_EQ(spend_times.count("ab:0"), 1u);
    EXPECT_EQ(last_broadcast_txid, std::string(64, 'd'));

    EXPECT_TRUE(s.bound_wallet_id.empty());
    EXPECT_FALSE(path_exists(bind_file_path()));
    EXPECT_EQ(binding(), "");
    // The wallet files and the registry stay.
    EXPECT_TRUE(path_exists(wallet_file_path("w1")));
    EXPECT_EQ(list_wallets().size(), 2u);
    ASSERT_FALSE(events.empty());
    // The status event has to be the last one sent, so that a listener ends up with the state
    // after the wipe.
    EXPECT_EQ(events.back(), build_event_line("[TW-VORN]", "status"));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "This app is no longer connected to a Vorn wallet.\n");
}

// With no binding file to delete and no wallet loaded, the disconnect still reports success, so it
// can be repeated.
TEST_F(Connect, DisconnectWhileUnboundStillSucceeds) {
    EXPECT_EQ(tw_vorn_disconnect(), "success");
    EXPECT_TRUE(tw_vorn.bound_wallet_id.empty());
    EXPECT_EQ(tw_vorn.last_balance, -1);
}
