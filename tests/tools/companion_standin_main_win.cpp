// Stand-in for the companion wallet program in the connect tests. It owns a hidden window of class
// "TarrowickVornShell", watches "/connect" under the data root (LOCALAPPDATA is inherited from the
// test) and answers every request it has not answered yet:
//   companion_standin approve <wallet_id>   {"ok": true, "wallet_id": ...}, complete when it appears
//   companion_standin approve               {"ok": true}
//   companion_standin deny                  {"ok": false}
//   companion_standin never                 no answer
//   companion_standin slow <wallet_id>      the approval's first half, a pause of 1.5 s, the rest
// Without arguments the words are taken from the environment variable QM_STANDIN_ARGS (so a copy
// started through the shell can be told what to do). It writes "<root>/standin_ready" holding its
// working folder once it watches, "<root>/standin_half" while a slow reply is half written, and ends
// when "<root>/standin_stop" appears or after 90 seconds, writing "<root>/standin_ended" last.
#include "core/data_root.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_files.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> words_of(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty()) return words;
    char buf[1024];
    DWORD n = GetEnvironmentVariableA("QM_STANDIN_ARGS", buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return words;
    std::istringstream in(std::string(buf, n));
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

void pump_for(DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    MSG msg;
    do {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount64() < until);
}

// The request ids under the folder, from their "<id>.req.json" names.
std::vector<std::string> request_ids(const std::string& folder) {
    std::vector<std::string> ids;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*.req.json").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return ids;
    do {
        std::string name = found.cFileName;
        const std::string tail = ".req.json";
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            ids.push_back(name.substr(0, name.size() - tail.size()));
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return ids;
}

void write_slowly(const std::string& root, const std::string& path, const std::string& text) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const DWORD half = static_cast<DWORD>(text.size() / 2);
    DWORD wrote = 0;
    WriteFile(h, text.data(), half, &wrote, nullptr);
    FlushFileBuffers(h);
    write_file_text(root + "\\standin_half", "");
    pump_for(1500);
    WriteFile(h, text.data() + half, static_cast<DWORD>(text.size()) - half, &wrote, nullptr);
    CloseHandle(h);
}

LRESULT CALLBACK shell_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words = words_of(argc, argv);
    if (words.empty()) return 1;
    const std::string mode = words[0];
    const std::string wallet_id = words.size() > 1 ? words[1] : std::string();

    WNDCLASSW wc{};
    wc.lpfnWndProc = shell_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TarrowickVornShell";
    RegisterClassW(&wc);
    // Hidden: tests that raise it must not take the focus from other programs on the test display.
    HWND shell = CreateWindowW(L"TarrowickVornShell", L"Vorn", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                               nullptr, wc.hInstance, nullptr);
    if (!shell) return 2;

    const std::string root = data_root();
    const std::string folder = root + "\\connect";
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    write_file_text(root + "\\standin_ready", cwd);

    nlohmann::json reply = {{"ok", mode == "approve" || mode == "slow"}};
    if (!wallet_id.empty()) reply["wallet_id"] = wallet_id;
    const std::string text = reply.dump();

    std::set<std::string> answered;
    const ULONGLONG end = GetTickCount64() + 90000;
    while (GetTickCount64() < end && !path_exists(root + "\\standin_stop")) {
        for (const std::string& id : request_ids(folder)) {
            if (mode == "never" || !answered.insert(id).second) continue;
            const std::string path = folder + "\\" + id + ".rep.json";
            if (mode == "slow") write_slowly(root, path, text);
            else atomic_write_file(path, text);
        }
        pump_for(50);
    }
    DestroyWindow(shell);
    write_file_text(root + "\\standin_ended", "");
    return 0;
}
