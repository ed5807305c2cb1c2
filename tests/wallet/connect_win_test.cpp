// The connect handshake against the companion stand-in (tests/tools/companion_standin_main_win.cpp),
// a second process sharing this test's data root: approved, denied, written slowly, a stale reply
// beside it, never answered; and the start of "Vorn.exe" from the program's parent folder.
#include "wallet/connect.h"

#include "core/service_settings.h"
#include "pay_test_support.h"
#include "raw_tx.h"
#include "support/test_peers.h"
#include "tx_checks.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/broadcast.h"
#include "wallet/connect_test_support.h"
#include "wallet/session_ops.h"
#include "wallet/file_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// The folder comes from the full path of the running test program, cut at its last separator. The
// companion program and the DLLs are looked for there, so the current directory does not matter.
std::string test_folder() {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string self(buf, n);
    return self.substr(0, self.find_last_of("\\/"));
}

std::string standin_program() { return test_folder() + "\\qm_companion_standin.exe"; }

// Looks every 20 ms and counts the sleeps, not the clock, so the real wait can be somewhat longer
// than ms. The last look decides, so a file that appears during the final sleep still counts.
bool wait_for_file(const std::string& path, int ms) {
    for (int waited = 0; waited < ms && !path_exists(path); waited += 20) Sleep(20);
    return path_exists(path);
}

// Runs the companion as a child process on the same data root and records the events. The fixture
// owns the process handle from start_standin until stop_standin closes it.
class ConnectStandin : public testing::Test {
  protected:
    TwoWalletApp app;
    HANDLE standin = nullptr;
    std::vector<std::string> events;
    void SetUp() override {
        std::lock_guard<std::mutex> lock(wallet_sink_mutex);
        wallet_event_sink = [this](const std::string& line) { events.push_back(line); };
    }
    void TearDown() override {
        {
            // The inner block releases the sink mutex before stop_standin, which can wait up to
            // ten seconds for the process to end.
            std::lock_guard<std::mutex> lock(wallet_sink_mutex);
            wallet_event_sink = nullptr;
        }
        stop_standin();
    }
    // Returns once the companion has written standin_ready, so a test does not begin its connect,
    // with its limited number of polls, while the process is still starting.
    void start_standin(const std::string& args) {
        ASSERT_TRUE(path_exists(standin_program())) << standin_program();
        // The program path is quoted because it may contain spaces. CreateProcessA takes the
        // command line as a non-const buffer, which is why a local string is passed through
        // data().
        std::string line = "\"" + standin_program() + "\" " + args;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        // Only the process handle is needed later, for the wait; the thread handle would leak if
        // it were not closed here.
        CloseHandle(pi.hThread);
        standin = pi.hProcess;
        ASSERT_TRUE(wait_for_file(app.data.root + "\\standin_ready", 20000));
    }
    void stop_standin() {
        // The stop file is written even without a handle, since a companion started through the
        // shell can be reached only this way. With a handle, the process gets ten seconds to end
        // by itself before it is terminated.
        write_file_text(app.data.root + "\\standin_stop", "");
        if (!standin) return;
        if (WaitForSingleObject(standin, 10000) != WAIT_OBJECT_0) TerminateProcess(standin, 9);
        CloseHandle(standin);
        standin = nullptr;
    }
    // Searches all recorded events, since the one looked for need not be the last.
    bool saw_event(const std::string& line) {
        for (const auto& e : events)
            if (e == line) return true;
        return false;
    }
};

}  // namespace

TEST_F(ConnectStandin, ApprovedConnectBindsAndLoadsTheApprovedWallet) {
    // Replaces the w2 file with one that has a paymail. The capital letter matters: the alias is
    // expected in lower case, bea, both in the event and as the registry name that replaces
    // Second.
    put_hd_wallet("w2", second_phrase, "Bea");
    start_standin("approve w2");
    EXPECT_EQ(tw_vorn_connect(), "success");
    // The alias is announced and names the wallet in the registry.
    // Without a house there is no house paymail to announce.
    EXPECT_TRUE(saw_event(build_event_line("[TW-VORN]", "paymail", house_host.empty() ? "" : "bea@" + house_host)));
    EXPECT_EQ(wallet_display_name("w2"), "bea");
    EXPECT_EQ(read_bound_wallet_id(), "w2");
    EXPECT_EQ(tw_vorn.bound_wallet_id, "w2");
    EXPECT_TRUE(tw_vorn.hd);
    EXPECT_EQ(tw_vorn.mnemonic, second_phrase);
    EXPECT_TRUE(saw_event(build_event_line("[TW-VORN]", "connect-pending", "Approve the connect in Vorn.")));
}

TEST_F(ConnectStandin, DeniedConnectLeavesTheBindingAlone) {
    start_standin("deny");
    EXPECT_EQ(tw_vorn_connect(), "error: connect denied in Vorn.");
    EXPECT_EQ(read_bound_wallet_id(), "");
    // hd still being false shows that no wallet was loaded after the refusal.
    EXPECT_FALSE(tw_vorn.hd);
    EXPECT_TRUE(saw_event(build_event_line("[TW-VORN]", "connect-denied", "denied")));
    EXPECT_TRUE(saw_event(build_event_line("[TW-VORN]", "error", "error: connect denied in Vorn.")));
}

// The reply is half written for 1.5 s, so at least two polls meet a file that does not parse yet.
TEST_F(ConnectStandin, ReplyWrittenSlowlyIsReadOnceComplete) {
    start_standin("slow w1");
    EXPECT_EQ(tw_vorn_connect(), "success");
    // The marker file proves that the half-written stage took place. Without this check the test
    // would also pass if the reply had been written in one go.
    EXPECT_TRUE(path_exists(app.data.root + "\\standin_half"));
    EXPECT_EQ(read_bound_wallet_id(), "w1");
    EXPECT_EQ(tw_vorn.address, app.fixture("m/44'/236'/1'/0/0", "address"));
}

TEST_F(ConnectStandin, ApprovalOfAWalletTheRegistryDoesNotListIsRefused) {
    bind_wallet("w1");
    delete_file(wallet_file_path("w1"));  // so the binding does not simply load
    start_standin("approve w7");
    EXPECT_EQ(tw_vorn_connect(), "error: connect denied in Vorn.");
    // The refused approval must not overwrite the earlier binding, even though the wallet it names
    // could not be loaded.
    EXPECT_EQ(read_bound_wallet_id(), "w1");
}

TEST_F(ConnectStandin, ApprovedButTheWalletIsLocked) {
    // A .seal file beside the wallet file is enough to make it count as locked, even when empty.
    put_file(wallet_file_path("w2") + ".seal", "");
    start_standin("approve w2");
    EXPECT_EQ(tw_vorn_connect(), "error: This wallet is locked. Open it in Vorn.");
    // The binding is made before the load is tried and stays when the load fails, so the approval
    // is not lost.
    EXPECT_EQ(read_bound_wallet_id(), "w2");
    EXPECT_FALSE(tw_vorn.hd);
}

// One slow case: 120 polls 500 ms apart with nobody answering.
TEST_F(ConnectStandin, NoAnswerTimesOutAfterAMinuteAndLeavesTheRequest) {
    start_standin("never");
    ULONGLONG t0 = GetTickCount64();
    EXPECT_EQ(tw_vorn_connect(), "error: Vorn did not approve in time. Open Vorn.exe and try Connect again.");
    // 120 polls of 500 ms make 60,000 ms. The bound of 59,000 also holds if no pause follows the
    // last poll, which would give 59,500.
    EXPECT_GE(GetTickCount64() - t0, 59000u);
    EXPECT_TRUE(saw_event(build_event_line("[TW-VORN]", "connect-denied", "timeout")));
    WIN32_FIND_DATAA found;
    // tw_vorn_connect does not return the request id, so the file that was left is found by
    // pattern.
    HANDLE h = FindFirstFileA((app.data.root + "\\connect\\*.req.json").c_str(), &found);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    EXPECT_EQ(read_bound_wallet_id(), "");
}

// Vorn.exe only in the parent of the program's folder: started there, working in the program's folder.
TEST_F(ConnectStandin, CompanionInTheParentFolderStartsInTheProgramFolder) {
    const std::string parent = app.data.base + "\\install";
    const std::string program = parent + "\\QuilletMail";
    make_folders(program);
    ASSERT_TRUE(copy_file_over(standin_program(), parent + "\\Vorn.exe"));
    // The copied program needs the DLLs from the test folder beside it to start elsewhere. If
    // there are none, the handle is invalid and the loop does not run.
    WIN32_FIND_DATAA dll;
    HANDLE h = FindFirstFileA((test_folder() + "\\*.dll").c_str(), &dll);
    for (bool more = h != INVALID_HANDLE_VALUE; more; more = FindNextFileA(h, &dll))
        copy_file_over(test_folder() + "\\" + dll.cFileName, parent + "\\" + dll.cFileName);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    // launch_companion_from takes only a folder, so the mode is passed through the environment. It
    // has to be set before the launch, because a process gets its environment when it starts.
    SetEnvironmentVariableA("QM_STANDIN_ARGS", "approve w2");
    // The parent of nowhere is the program folder, which has no Vorn.exe. The false result shows
    // that the search goes up one level only, since the folder two levels up does have one.
    EXPECT_FALSE(launch_companion_from(program + "\\nowhere"));
    ASSERT_TRUE(launch_companion_from(program));
    ASSERT_TRUE(wait_for_file(app.data.root + "\\standin_ready", 20000));
    std::string cwd = get_file(app.data.root + "\\standin_ready");
    // The ready file holds the working folder of the companion. Both sides are lowered first
    // because Windows paths ignore case.
    EXPECT_EQ(CharLowerA(cwd.data()), std::string(CharLowerA(std::string(program).data())));
    // The started copy answers like the companion would.
    EXPECT_EQ(tw_vorn_connect(), "success");
    EXPECT_EQ(tw_vorn.bound_wallet_id, "w2");
    SetEnvironmentVariableA("QM_STANDIN_ARGS", nullptr);
    // Started through the shell, so no handle: it is asked to end and the test waits for it.
    write_file_text(app.data.root + "\\standin_stop", "");
    EXPECT_TRUE(wait_for_file(app.data.root + "\\standin_ended", 10000));
    // The end marker is written by a process that is still running, so the pause gives it time to
    // exit and let go of its files.
    Sleep(300);
}

// An old reply that cannot be removed would answer the request: then no request is written.
TEST_F(ConnectStandin, OldReplyThatCannotBeRemovedStopsTheRequest) {
    const std::string id = "w1700000000456";
    put_file(connect_reply_path(id), R"({"ok": true, "wallet_id": "w1"})");
    // Windows refuses to delete a file with the read-only attribute, which makes the removal of
    // the old reply fail.
    SetFileAttributesA(connect_reply_path(id).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(write_connect_request_as(id), "");
    EXPECT_FALSE(path_exists(connect_request_path(id)));
}

// Connect, then pay an e-mail toll from the spend address against the scripted chain services: one
// transaction with the payee, the toll note and the change back, every input signed correctly.
TEST_F(ConnectStandin, ConnectThenPayATollFromTheSpendAddress) {
    QM_REQUIRE_PEERS();
    // These settings are globals shared with the other tests in the process, so the old values are
    // kept and put back at the end.
    const int saved_woc = woc_broadcast_timeout, saved_arc = arc_broadcast_timeout, saved_pause = presence_pause_ms;
    woc_broadcast_timeout = arc_broadcast_timeout = 2;
    presence_pause_ms = 20;
    start_standin("approve w1");
    ASSERT_EQ(tw_vorn_connect(), "success");
    ASSERT_TRUE(tw_vorn_is_ready());

    ServiceScope scope("toll/");
    const std::string from = tw_vorn_app_address(0);
    // The app address 0 is the spend address, which the fixture lists under account 3, not the
    // receive address of account 1.
    ASSERT_EQ(from, app.fixture("m/44'/236'/3'/0/0", "address"));
    const std::string payee = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";
    // The txid is made up: a hash of two bytes gives a well-formed 32-byte value.
    const std::string coin = hex_encode(sha256(Bytes{0x51, 0x4d}));
    const json listed = json::array({{{"tx_hash", coin}, {"tx_pos", 0}, {"value", 30000}, {"height", 100}}});
    scripted::route("GET", path_of(scope.woc) + "/address/" + from + "/unspent/all", json::array({{{"json", listed}}}));
    // One service answers every broadcast with status 500 and the other accepts it after a delay,
    // so a success has to rest on the second answer.
    scripted::route("POST", path_of(scope.woc) + "/tx/raw", json::array({{{"status", 500}, {"body", "busy"}}}));
    scripted::route("POST", path_of(scope.arc) + "/v1/tx",
                    json::array({{{"json", {{"txStatus", "SEEN_ON_NETWORK"}}}, {"delay", 0.6}}}));
    TxWatcher watch(scope, {{true}});

    const std::string note = "Quillet Mail|0123456789abcdef";
    const std::string result = tw_vorn_send_to_address(from, payee, 1500, note);
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    ASSERT_EQ(watch.seen().size(), 1u);
    const Bytes raw = hex_decode(watch.seen()[0]);
    // The txid is computed from the bytes that were sent, which ties the reported result to the
    // real transaction.
    EXPECT_EQ(result, "success: " + txid_of(raw));

    RawTx tx;
    ASSERT_TRUE(parse_raw_tx(raw, tx));
    ASSERT_EQ(tx.inputs.size(), 1u);
    EXPECT_EQ(display_txid(tx.inputs[0].txid_le), coin);
    uint8_t payee_hash[20], from_hash[20];
    ASSERT_TRUE(base58check_decode(payee, payee_hash) && base58check_decode(from, from_hash));
    const Bytes note_script = op_return_script(Bytes(note.begin(), note.end()));
    bool paid = false, noted = false, change = false;
    // The outputs may come in any order, so each one is tried against all three roles and the
    // matches are collected.
    for (const TxOutput& out : tx.outputs) {
        paid |= out.value == 1500 && out.locking_script == p2pkh_script(payee_hash);
        noted |= out.value == 0 && out.locking_script == note_script;
        // The change must be below 30000 - 1500 = 28500, so at least one satoshi is left as the
        // fee.
        change |= out.value > 0 && out.value < 30000 - 1500 && out.locking_script == p2pkh_script(from_hash);
    }
    EXPECT_TRUE(paid && noted && change);

    // The spent coin is rebuilt from the listed value and the public key in the fixture, not from
    // wallet state, so the signature check does not rely on what the wallet believes about its own
    // coin.
    TwVornUtxo spent;
    spent.txid = coin;
    spent.satoshis = 30000;
    spent.public_key = app.fixture("m/44'/236'/3'/0/0", "pub");
    const Bytes h = hash160(hex_decode(spent.public_key));
    std::copy(h.begin(), h.end(), spent.hash160.begin());
    expect_all_inputs_verify(raw, {spent});

    woc_broadcast_timeout = saved_woc;
    arc_broadcast_timeout = saved_arc;
    presence_pause_ms = saved_pause;
}
