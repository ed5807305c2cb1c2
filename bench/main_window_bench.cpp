// The shipped program under Wine on a state file of 20,000 letters as a mail check lists them (one in
// five opened, then every one opened; bodies 1-50 KB): time from its start to the first painted rows
// (and to a window that answers), the longest stall of its window thread over flag, unflag, trash,
// the folder panel's toggle and a window move, sampled by a prober that sends WM_NULL, and the close,
// from WM_CLOSE to the window's end (and to the end of the process, which waits for the last write;
// after the stalls a flag comes just before the close). Each line: the figure, the goal, their
// ratio. The close runs with the program's windows unmanaged by Wine (see NoWindowManagerWait). The program
// is ..\QuilletMail.exe beside this bench's folder (or the first argument); its data root is a
// temporary folder of its own.
#include "core/account.h"
#include "core/app_state.h"
#include "core/secrets.h"
#include "core/state_file.h"
#include "core/state_writer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void report(const char* name, size_t letters, double figure, double goal) {
    std::printf("%-28s %6zu letters %8.3f s   goal %8.3f s   ratio %.2f\n", name, letters, figure, goal, figure / goal);
    std::fflush(stdout);
}

// A body of `size` bytes or a little more: lines of text with quotes, tabs, markup and two-byte
// characters, each line taken from a few kinds at random.
std::string body_of(size_t size, std::mt19937& rng) {
    static const std::string lines[] = {"Dear reader, thank you for the \"quick\" answer.\r\n",
                                        "<p>Gr\xC3\xBC\xC3\x9F" "e from the caf\xC3\xA9 down the road</p>\r\n",
                                        "Item\tcount\tprice\r\n", "> quoted text of an earlier letter\r\n"};
    std::string out;
    out.reserve(size + 64);
    while (out.size() < size) out += lines[rng() % 4];
    return out;
}

// One letter as the check lists it, opened (with its body) or not.
Letter listed_letter(size_t n, bool opened, std::mt19937& rng) {
    Letter l;
    const std::string sender = std::to_string(n % 97);
    l.uid = std::to_string(n + 1);
    l.message_id = "<" + std::to_string(n) + "@example.org>";
    l.from = "Sender " + sender + " <s" + sender + "@example.org>";
    l.to = user;
    l.subject = "Subject number " + std::to_string(n);
    l.date = "Sun, " + std::to_string(1 + n % 27) + " Dec 2026 10:00:00 +0000";
    l.owner = user;
    l.unread = !opened;
    if (opened) l.body = body_of(1024 + rng() % (49 * 1024), rng);
    return l;
}

// The state a mail check leaves: every letter listed, every `opened_every`-th one with its body.
void write_state(size_t count, size_t opened_every) {
    std::mt19937 rng(7);
    live_letters = std::vector<Letter>();
    accounts = std::vector<Account>();
    active_account = -1;
    user = "bench@example.org";
    seen_uid = count;
    // A placement the window takes as it is, so a close that moved nothing has nothing to write.
    win_x = win_y = 40;
    win_w = 1180;
    win_h = 760;
    win_saved = true;
    live_letters.reserve(count);
    for (size_t i = 0; i < count; ++i) live_letters.push_back(listed_letter(i, i % opened_every == 0, rng));
    sign_in_account();
    save_state_now();
    live_letters = std::vector<Letter>();
    accounts = std::vector<Account>();
}

bool answers(HWND w, DWORD ms) {
    DWORD_PTR r = 0;
    return SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, ms, &r) != 0;
}

LRESULT ask(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(w, msg, wp, lp, SMTO_NORMAL, 60000, &r);
    return static_cast<LRESULT>(r);
}

struct Program {
    PROCESS_INFORMATION pi{};
    HWND main = nullptr, list = nullptr;
    double window_at = 0, answer_at = 0, rows_at = 0;
};

// Starts the program and waits for painted rows: the list holds rows and neither it nor the window
// has anything left to paint.
bool start(const std::wstring& exe, Program& p) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring line = L"\"" + exe + L"\"";
    const auto t0 = Clock::now();
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &p.pi)) return false;
    while (since(t0) < 120) {
        if (!p.main) {
            HWND w = FindWindowW(L"PennartMain", nullptr);
            if (w && IsWindowVisible(w)) {
                p.main = w;
                p.window_at = since(t0);
                p.list = GetDlgItem(w, 1008);
            }
        }
        if (p.main && !p.answer_at && answers(p.main, 50)) p.answer_at = since(t0);
        if (p.list && ask(p.list, LB_GETCOUNT) > 0 && !GetUpdateRect(p.list, nullptr, FALSE) &&
            !GetUpdateRect(p.main, nullptr, FALSE)) {
            p.rows_at = since(t0);
            return true;
        }
        Sleep(5);
    }
    return false;
}

// Seconds from WM_CLOSE to the end of the process; `gone`: to the window's end.
double close(Program& p, double& gone) {
    const auto t0 = Clock::now();
    PostMessageW(p.main, WM_CLOSE, 0, 0);
    while (IsWindow(p.main) && since(t0) < 120) Sleep(1);
    gone = since(t0);
    WaitForSingleObject(p.pi.hProcess, 120000);
    const double t = since(t0);
    CloseHandle(p.pi.hProcess);
    CloseHandle(p.pi.hThread);
    return t;
}

// The longest time the window's thread took to answer a WM_NULL while `actions` ran.
template <class Actions>
double longest_stall(HWND w, Actions actions) {
    std::atomic<bool> done{false};
    std::atomic<double> longest{0};
    std::thread prober([&] {
        while (!done) {
            const auto t0 = Clock::now();
            answers(w, 60000);
            const double t = since(t0);
            if (t > longest) longest = t;
            Sleep(2);
        }
    });
    actions();
    done = true;
    prober.join();
    return longest;
}

void command(HWND w, int id) {
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
}

// Lets the change reach the writer thread and its snapshot, so any wait it causes is sampled.
void settle(HWND w) {
    answers(w, 60000);
    Sleep(1500);
}

void run(const std::wstring& exe, size_t count, size_t opened_every, bool stalls) {
    write_state(count, opened_every);
    std::error_code ec;
    const double mb = static_cast<double>(std::filesystem::file_size(state_file_path(), ec)) / 1e6;
    std::printf("state file %zu letters, %s: %.0f MB\n", count, opened_every == 1 ? "all opened" : "one in five opened", mb);
    Program p;
    if (!start(exe, p)) {
        std::printf("the program showed no rows\n");
        if (p.pi.hProcess) TerminateProcess(p.pi.hProcess, 1);
        return;
    }
    const char* name = opened_every == 1 ? "start to rows (all opened)" : "start to rows";
    report(name, count, p.rows_at, opened_every == 1 ? 5.0 : 1.5);
    std::printf("%-28s %6zu letters %8.3f s   (window shown at %.3f s)\n", "start to a window answering", count,
                p.answer_at, p.window_at);
    if (stalls) {
        SendMessageTimeoutW(p.list, LB_SETCURSEL, 0, 0, SMTO_NORMAL, 60000, nullptr);
        PostMessageW(p.main, WM_COMMAND, MAKEWPARAM(1008, LBN_SELCHANGE), reinterpret_cast<LPARAM>(p.list));
        settle(p.main);
        const auto move = [&] {
            RECT r{};
            GetWindowRect(p.main, &r);
            PostMessageW(p.main, WM_ENTERSIZEMOVE, 0, 0);
            SetWindowPos(p.main, nullptr, r.left + 40, r.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            PostMessageW(p.main, WM_EXITSIZEMOVE, 0, 0);
        };
        struct Step {
            const char* name;
            std::function<void()> act;
        };
        const Step steps[] = {{"stall: flag", [&] { command(p.main, 1043); }},
                              {"stall: unflag", [&] { command(p.main, 1043); }},
                              {"stall: trash", [&] { command(p.main, 1041); }},
                              {"stall: folder panel open", [&] { command(p.main, 1052); }},
                              {"stall: folder panel closed", [&] { command(p.main, 1052); }},
                              {"stall: window move", move}};
        double longest = 0;
        for (const Step& s : steps) {
            const double stall = longest_stall(p.main, [&] {
                s.act();
                settle(p.main);
            });
            std::printf("%-28s %6zu letters %8.3f s\n", s.name, count, stall);
            longest = std::max(longest, stall);
        }
        report("longest stall", count, longest, 0.1);
        // A change just before the close (the trash took the selected letter): the process then
        // ends after the write it makes.
        SendMessageTimeoutW(p.list, LB_SETCURSEL, 0, 0, SMTO_NORMAL, 60000, nullptr);
        PostMessageW(p.main, WM_COMMAND, MAKEWPARAM(1008, LBN_SELCHANGE), reinterpret_cast<LPARAM>(p.list));
        command(p.main, 1043);
        answers(p.main, 60000);
    }
    double gone = 0;
    const double ended = close(p, gone);
    report(opened_every == 1 ? "close (all opened)" : "close", count, gone, 1.0);
    std::printf("%-28s %6zu letters %8.3f s   (%s)\n", "close to the process's end", count, ended,
                stalls ? "a flag just before: its write of the file included" : "nothing changed");
}

}  // namespace

// Wine's X11 driver waits up to 2 s for a window manager to confirm that a hidden top-level window
// is withdrawn; Xvfb has none, so every close would measure that wait. The program's windows are
// left unmanaged for the runs (a key of this program's own, removed again at the end).
class NoWindowManagerWait {
public:
    NoWindowManagerWait() {
        DWORD how = 0;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, &how) != ERROR_SUCCESS)
            return;
        created_ = how == REG_CREATED_NEW_KEY;
        RegSetValueExW(key_, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"), 2 * sizeof(wchar_t));
    }
    ~NoWindowManagerWait() {
        if (!key_) return;
        RegDeleteValueW(key_, L"Managed");
        RegCloseKey(key_);
        if (created_) RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\QuilletMail.exe");
    }
    NoWindowManagerWait(const NoWindowManagerWait&) = delete;
    NoWindowManagerWait& operator=(const NoWindowManagerWait&) = delete;

private:
    static constexpr const wchar_t* kKey = L"Software\\Wine\\AppDefaults\\QuilletMail.exe\\X11 Driver";
    HKEY key_ = nullptr;
    bool created_ = false;
};

int main(int argc, char** argv) {
    wchar_t self[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    std::filesystem::path exe = argc > 1 ? std::filesystem::path(argv[1])
                                         : std::filesystem::path(self).parent_path().parent_path() / "QuilletMail.exe";
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qm_window_bench_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(root);
    SetEnvironmentVariableW(L"LOCALAPPDATA", root.wstring().c_str());
    const size_t count = 20000;
    NoWindowManagerWait unmanaged;
    run(exe.wstring(), count, 5, false);
    run(exe.wstring(), count, 1, true);
    std::error_code gone;
    std::filesystem::remove_all(root, gone);
    return 0;
}

#else
int main() {
    std::printf("the window benchmark runs the Windows program under Wine only\n");
    return 0;
}
#endif
