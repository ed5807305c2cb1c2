/*
 * Reads, switches and repairs the registry value that starts the program at logon. The registry
 * decides the state, and `run_at_startup` is only a copy for the interface, changed after a switch
 * has gone through.
 */
#include "dialogs/run_at_startup_win.h"

#include "dialogs/run_value.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring running_program_path() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    // a full buffer may hold a cut path: none is better than a wrong one
    if (n == 0 || n >= MAX_PATH) return L"";
    return std::wstring(buf, n);
}

bool write_run_value(HKEY key, const std::wstring& quoted) {
    // The size is in bytes with the terminator: 10 characters give 22.
    DWORD bytes = static_cast<DWORD>(quoted.size() * 2 + 2);
    return RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(quoted.c_str()), bytes) ==
           ERROR_SUCCESS;
}

bool value_is_set(HKEY key, const wchar_t* name) {
    DWORD type = 0, bytes = 0;
    // With no data buffer the query returns only type and size.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
    // A lone terminator takes 2 bytes, so an empty string counts as not set.
    return (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 2;
}

}  // namespace

bool run_value_present() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    bool present = value_is_set(key, kRunValue) || value_is_set(key, kOldRunValue);
    RegCloseKey(key);
    return present;
}

void set_run_on_startup() {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // Opens the key a second time, because the handle here has write access only.
    if (run_value_present()) {
        RegDeleteValueW(key, kRunValue);
        RegDeleteValueW(key, kOldRunValue);
        run_at_startup = false;
    } else {
        std::wstring quoted = quoted_program_path(running_program_path());
        // An empty path leaves nothing to write; then, or when the write fails, the flag stays as
        // it was.
        if (quoted.size() > 2 && write_run_value(key, quoted)) run_at_startup = true;
    }
    RegCloseKey(key);
}

void migrate_run_value() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    for (const wchar_t* name : {kRunValue, kOldRunValue}) {
        std::vector<wchar_t> buf(1024 + 1, L'\0');
        // 1,024 characters at most, leaving the last element zero. A longer value makes the query
        // fail and is skipped.
        DWORD type = 0, bytes = 2048;
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes) != ERROR_SUCCESS)
            continue;
        if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
        std::wstring text(buf.data(), wcsnlen(buf.data(), bytes / 2));
        if (!names_old_program(text)) continue;
        std::wstring quoted = quoted_program_path(running_program_path());
        if (quoted.size() <= 2) continue;
        // The old value goes only after the new one is written, so a failed write leaves the old
        // entry standing.
        if (write_run_value(key, quoted) && name == kOldRunValue) RegDeleteValueW(key, kOldRunValue);
    }
    RegCloseKey(key);
}
