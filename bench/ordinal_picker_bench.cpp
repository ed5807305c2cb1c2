// The write window's ordinal picker against instant local services: the program (the tests' hooked
// entry, pointed at the scripted HTTPS peer with the run's CA) on a data root of its own whose bound
// wallet owns 2,000 inscriptions with cached content and 200 token lots (the listing benchmark's
// wallet). From the write window's showing (opened by the main window's Write command) to a combo
// box that holds the rows, with the longest time the window's thread took to answer meanwhile
// (sampled by WM_NULL), for the first window of a process started with no pack of the cache's
// answers, a second window of that process, and the first window of a second process, which
// finds the pack. Each line: the figure, the goal, their ratio. The program is
// ..\tests\qm_hooked_program.exe beside this bench's folder (or the first argument).
#include "ordinal_bench_wallet.h"
#include "wallet/file_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_registry.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr int kWriteCommand = 1007, kCloseWrite = 2207, kOrdinalPicker = 2205;

bool answers(HWND w, DWORD ms) {
    DWORD_PTR r = 0;
    return SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, ms, &r) != 0;
}

LRESULT ask(HWND w, UINT msg) {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(w, msg, 0, 0, SMTO_NORMAL, 60000, &r);
    return static_cast<LRESULT>(r);
}

HWND shown_window(const wchar_t* window_class, double seconds) {
    const auto t0 = Clock::now();
    while (since(t0) < seconds) {
        HWND w = FindWindowW(window_class, nullptr);
        if (w && IsWindowVisible(w)) return w;
        Sleep(2);
    }
    return nullptr;
}

struct Fill {
    double seconds = -1, longest_stall = 0;
    LRESULT rows = 0;
};

// Opens a write window and waits until its picker holds more than "(none)", probing its thread.
Fill time_picker(HWND main) {
    Fill fill;
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(kWriteCommand, BN_CLICKED), 0);
    HWND write = shown_window(L"PennartWrite", 60);
    if (!write) return fill;
    const auto t0 = Clock::now();
    HWND picker = GetDlgItem(write, kOrdinalPicker);
    std::atomic<bool> done{false};
    std::atomic<double> longest{0};
    std::thread prober([&] {
        while (!done) {
            const auto p0 = Clock::now();
            answers(write, 60000);
            if (since(p0) > longest) longest = since(p0);
            Sleep(20);
        }
    });
    while (since(t0) < 120) {
        fill.rows = ask(picker, CB_GETCOUNT);
        if (fill.rows > 1) {
            fill.seconds = since(t0);
            break;
        }
        Sleep(20);
    }
    done = true;
    prober.join();
    fill.longest_stall = longest;
    PostMessageW(write, WM_COMMAND, MAKEWPARAM(kCloseWrite, BN_CLICKED), 0);
    for (int i = 0; i < 3000 && IsWindow(write); ++i) Sleep(5);
    return fill;
}

void report(const char* name, const Fill& fill) {
    if (fill.seconds < 0) {
        std::printf("%-36s the picker held no rows within 120 s\n", name);
        return;
    }
    std::printf("%-36s %8.3f s   goal %6.3f s   ratio %.2f   (%ld rows; the window's thread answered within %.3f s throughout)\n",
                name, fill.seconds, 2.0, fill.seconds / 2.0, static_cast<long>(fill.rows), fill.longest_stall);
    std::fflush(stdout);
}

struct Program {
    PROCESS_INFORMATION pi{};
    HWND main = nullptr;
};

bool start(const std::wstring& exe, const std::wstring& args, Program& p) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring line = L"\"" + exe + L"\" " + args;
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &p.pi)) return false;
    p.main = shown_window(L"PennartMain", 120);
    return p.main && answers(p.main, 60000);
}

void stop(Program& p) {
    if (p.main) PostMessageW(p.main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(p.pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(p.pi.hProcess, 1);
    CloseHandle(p.pi.hProcess);
    CloseHandle(p.pi.hThread);
}

std::wstring wide(const std::string& text) { return std::filesystem::path(text).wstring(); }

}  // namespace

int main(int argc, char** argv) {
    const TestPeers& peers = test_peers();
    if (!peers.available) {
        std::printf("ordinal_picker skipped: no loopback peers (QM_TEST_PEERS)\n");
        return 0;
    }
    wchar_t self[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    const std::filesystem::path exe =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::path(self).parent_path().parent_path() / "tests" / "qm_hooked_program.exe";
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qm_picker_bench_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(root);
    SetEnvironmentVariableW(L"LOCALAPPDATA", root.wstring().c_str());

    const std::string woc_path = scripted::unique_path("picker-woc"), ord_path = scripted::unique_path("picker-ord");
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        if (!ordinal_bench::set_up_wallet(ord_path, true) || !save_wallet()) {
            std::printf("ordinal_picker skipped: the wallet could not be written\n");
            return 0;
        }
    }
    write_file_text(wallet_registry_path(),
                    nlohmann::json{{"active", "wbench"}, {"wallets", {{{"id", "wbench"}, {"name", "Bench"}}}}}.dump(2) + "\n");
    const std::wstring args = L"--ca \"" + wide(peers.ca_file) + L"\" --woc " + wide(scripted::https_url(woc_path)) +
                              L" --arc " + wide(scripted::https_url(woc_path + "/arc")) + L" --ord " +
                              wide(scripted::https_url(ord_path));
    Program first;
    if (!start(exe.wstring(), args, first)) {
        std::printf("ordinal_picker skipped: the program showed no window that answers\n");
        stop(first);
        return 0;
    }
    report("picker: first window, no pack yet", time_picker(first.main));
    report("picker: second window", time_picker(first.main));
    stop(first);
    Program second;
    if (start(exe.wstring(), args, second)) report("picker: first window of a process", time_picker(second.main));
    stop(second);
    std::error_code gone;
    std::filesystem::remove_all(root, gone);
    return 0;
}

#else
int main() {
    std::printf("the picker benchmark runs the Windows program under Wine only\n");
    return 0;
}
#endif
