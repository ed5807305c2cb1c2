// The registry shared between processes: a second process holding the lock byte of "wallets.lock"
// makes this one wait, and interleaved writers lose no entry.
#include "wallet/wallet_registry.h"

#include "wallet/file_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>

namespace {

// The peer program is built next to the test program.
std::string peer_program() {
    char buf[MAX_PATH];
    // A null module handle asks for the path of the running test program itself.
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string self(buf, n);
    // The + 1 keeps the trailing separator. With no separator, npos + 1 wraps to 0, so the prefix
    // is empty and the bare program name is left.
    return self.substr(0, self.find_last_of("\\/") + 1) + "qm_registry_peer.exe";
}

HANDLE start_peer(const std::string& args) {
    // The quotes keep a folder name with spaces from being split into several arguments.
    std::string line = "\"" + peer_program() + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The null environment block lets the peer inherit this process's variables, including the
    // LOCALAPPDATA set by ScopedDataRoot, so the data root has to exist before a peer is started.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    // The caller now owns the process handle; finish_peer closes it.
    return pi.hProcess;
}

DWORD finish_peer(HANDLE process) {
    WaitForSingleObject(process, 60000);
    // Stays 99 if the exit code can't be read. A peer still running after the 60 seconds yields
    // STILL_ACTIVE (259), so either case fails a comparison with 0.
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

}  // namespace

TEST(WalletRegistryProcesses, APeerHoldingTheLockByteMakesTheRegistryWait) {
    ScopedDataRoot data;
    ASSERT_TRUE(path_exists(peer_program())) << peer_program();
    HANDLE peer = start_peer("hold 1500");
    ASSERT_TRUE(peer);
    // Polls for up to 600 * 50 ms = 30 s, because the lock attempt means nothing until the peer
    // has the byte.
    for (int i = 0; i < 600 && !path_exists(data.root + "/peer_holding"); ++i) Sleep(50);
    ASSERT_TRUE(path_exists(data.root + "/peer_holding"));

    ULONGLONG t0 = GetTickCount64();
    lock_wallet_registry();
    ULONGLONG waited = GetTickCount64() - t0;
    EXPECT_TRUE(path_exists(data.root + "/peer_released")) << "the lock came only after the peer let go";
    EXPECT_NE(registry_lock_file, nullptr);
    unlock_wallet_registry();
    // The bound is far below the 1500 given to the peer, as part of the hold has passed before t0
    // is taken.
    EXPECT_GE(waited, 500u);
    EXPECT_EQ(finish_peer(peer), 0u);
}

TEST(WalletRegistryProcesses, APeerThatKeepsTheByteCostsABoundedWaitAndNoChange) {
    ScopedDataRoot data;
    reset_wallet_globals();
    put_file(data.root + "/wallets.json", "{\"wallets\": [{\"id\": \"w1\", \"name\": \"Old\"}]}");
    HANDLE peer = start_peer("hold 120000");
    ASSERT_TRUE(peer);
    for (int i = 0; i < 600 && !path_exists(data.root + "/peer_holding"); ++i) Sleep(50);
    ASSERT_TRUE(path_exists(data.root + "/peer_holding"));
    const auto saved_wait = registry_lock_wait;
    // Shortened so that the refused rename returns quickly while the peer still holds on; the old
    // value is put back at the end.
    registry_lock_wait = std::chrono::milliseconds(200);
    tw_vorn.paymail = "alice";
    EXPECT_EQ(list_wallets().size(), 1u) << "read as it stands";
    EXPECT_EQ(rename_wallet_to_paymail("w1"),
              "The wallet list (wallets.json) is in use by Vorn, so it was left as it is. Try again in a moment.");
    EXPECT_EQ(wallet_display_name("w1"), "Old");
    TerminateProcess(peer, 0);
    // Waits until the killed peer is really gone, since Windows drops its file locks only as it
    // ends; the exit code doesn't matter here.
    finish_peer(peer);
    EXPECT_EQ(rename_wallet_to_paymail("w1"), "") << "the peer let go";
    EXPECT_EQ(wallet_display_name("w1"), "alice");
    registry_lock_wait = saved_wait;
    reset_wallet_globals();
}

TEST(WalletRegistryProcesses, InterleavedWritersFromTwoProcessesLoseNoEntry) {
    ScopedDataRoot data;
    reset_wallet_globals();
    HANDLE a = start_peer("append a 40");
    HANDLE b = start_peer("append b 40");
    ASSERT_TRUE(a && b);
    // This process writes too, between the peers' writes.
    for (int i = 0; i < 20; ++i) {
        // Held from load to save, so no peer can write in between and have its entry overwritten;
        // released at the end of each pass to let the peers in.
        WalletRegistryLock lock;
        nlohmann::json registry;
        std::string error;
        ASSERT_TRUE(load_wallet_registry_for_change(registry, error)) << error;
        registry["wallets"].push_back({{"id", "c" + std::to_string(i)}, {"name", "self"}});
        ASSERT_TRUE(save_wallet_registry(registry));
    }
    EXPECT_EQ(finish_peer(a), 0u);
    EXPECT_EQ(finish_peer(b), 0u);

    std::set<std::string> ids;
    for (const auto& [id, name] : list_wallets()) ids.insert(id);
    // 40 from a, 40 from b and 20 from this process; the set counts a repeated id once.
    EXPECT_EQ(ids.size(), 100u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(ids.count("a" + std::to_string(i)));
        EXPECT_TRUE(ids.count("b" + std::to_string(i)));
    }
}
