/*
 * Finds the running program's own path and uses its folder to bring up the companion. An existing
 * companion window is preferred; only without one is the executable looked for beside this program
 * and then one folder up. Paths stay wide inside and cross the public functions as UTF-8.
 */
#include "wallet/connect.h"

#include "core/text_helpers.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring module_path() {
    std::wstring path(MAX_PATH, L'\0');
    // A result equal to the buffer size means the path was cut, so the buffer doubles (260, 520,
    // and so on) and the call repeats; once a buffer of at least 32768 characters is too short,
    // the answer is empty.
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

std::wstring folder_of(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

bool is_file(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string running_program_path() { return to_utf8(module_path()); }

bool launch_companion_from(const std::string& program_folder) {
    const std::wstring folder = from_utf8(program_folder);
    if (folder.empty()) return false;
    std::wstring program = folder + L"\\Vorn.exe";
    if (!is_file(program)) {
        const std::wstring parent = folder_of(folder);
        program = parent.empty() ? std::wstring() : parent + L"\\Vorn.exe";
        if (program.empty() || !is_file(program)) return false;
    }
    // Vorn starts in this program's folder even when it was found one level up.
    HINSTANCE started = ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
    // ShellExecuteW returns a number dressed as a handle; only values above 32 mean success.
    return reinterpret_cast<INT_PTR>(started) > 32;
}

bool raise_or_launch_companion() {
    if (HWND shell = FindWindowW(L"TarrowickVornShell", nullptr)) {
        // SetForegroundWindow does not restore a minimised window, so that comes first.
        if (IsIconic(shell)) ShowWindow(shell, SW_RESTORE);
        SetForegroundWindow(shell);
        return true;
    }
    return launch_companion_from(to_utf8(folder_of(module_path())));
}
