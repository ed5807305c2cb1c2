/*
 * Finds the user's local application data folder, makes a Tarrowick folder in it and returns that
 * path, as ANSI code page text from data_root or as UTF-8 from data_root_utf8. Both ask the
 * LOCALAPPDATA variable first, then the shell, and fall back to the current directory. The path
 * comes back whether or not the folder could be made.
 */
#include "core/data_root.h"

#include "core/text_helpers.h"

#include <windows.h>
#include <shlobj.h>

namespace {

std::string local_appdata_from_environment() {
    char buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", buf, sizeof buf);
    // On success n leaves out the terminator; for a value too long it is the size needed, and buf
    // holds nothing usable.
    if (n == 0 || n >= sizeof buf) return {};
    return std::string(buf, n);
}

std::string local_appdata_from_shell() {
    PWSTR wide = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &wide)) && wide) {
        int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        // The length -1 makes n count the terminator: a path of 5 ASCII characters gives 6, an
        // empty one 1, a failure 0.
        if (n > 1) {
            out.resize(static_cast<size_t>(n));
            WideCharToMultiByte(CP_ACP, 0, wide, -1, out.data(), n, nullptr, nullptr);
            out.resize(static_cast<size_t>(n - 1));
        }
    }
    // The shell's string must be freed even when the call failed; null is accepted.
    CoTaskMemFree(wide);
    return out;
}

// CreateDirectoryA makes one level; walk the path so missing parents are made first.
void create_folder_tree(const std::string& path) {
    // one attribute read when the folder is there already, as it is on nearly every call
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    for (size_t i = 0; i < path.size(); ++i) {
        // For C:\a\b this makes only C:\a: the separator after the colon is skipped, and the last
        // level is left to the call after the loop.
        if ((path[i] == '\\' || path[i] == '/') && i > 0 && path[i - 1] != ':')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
}

std::wstring local_appdata_wide() {
    wchar_t buf[MAX_PATH * 2];
    // The wide call counts in characters, not bytes, so sizeof buf would be wrong here.
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buf, MAX_PATH * 2);
    if (n != 0 && n < MAX_PATH * 2) return std::wstring(buf, n);
    PWSTR wide = nullptr;
    std::wstring out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &wide)) && wide) out = wide;
    CoTaskMemFree(wide);
    return out;
}

}  // namespace

std::string data_root_utf8() {
    std::wstring base = local_appdata_wide();
    std::wstring root = (base.empty() ? std::wstring(L".") : base) + L"\\Tarrowick";
    const DWORD attributes = GetFileAttributesW(root.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return to_utf8(root);
    for (size_t i = 0; i < root.size(); ++i) {
        if ((root[i] == L'\\' || root[i] == L'/') && i > 0 && root[i - 1] != L':')
            CreateDirectoryW(root.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryW(root.c_str(), nullptr);
    return to_utf8(root);
}

std::string data_root() {
    std::string base = local_appdata_from_environment();
    if (base.empty()) base = local_appdata_from_shell();
    std::string root = (base.empty() ? std::string(".") : base) + "\\Tarrowick";
    create_folder_tree(root);
    return root;
}
