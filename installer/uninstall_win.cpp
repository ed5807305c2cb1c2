#include "installer/uninstall.h"

#include "installer/setup_rules.h"
#include "installer/setup_state.h"

namespace {

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// True when the item is gone afterwards (also when it never was there).
bool remove_file(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    return !exists(path);
}

}  // namespace

std::wstring read_install_location() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_key, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    wchar_t buf[260] = {};
    DWORD type = 0;
    DWORD size = sizeof buf;
    LONG rc = RegQueryValueExW(key, L"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    buf[259] = 0;
    return trim_trailing_slashes(buf);
}

void delete_uninstall_key() { RegDeleteKeyW(HKEY_CURRENT_USER, uninstall_key); }

void run_uninstall(HWND window) {
    // Only the recorded install is removed: a folder typed into the window or given on the command
    // line never decides which files go.
    std::wstring folder = read_install_location();
    if (folder.empty()) {
        set_setup_status(L"No install folder found.");
        return;
    }
    remove_file(desktop_shortcut_path());
    remove_file(start_menu_program_shortcut_path());
    remove_file(start_menu_uninstall_shortcut_path());
    RemoveDirectoryW(start_menu_dir().c_str());

    bool all_gone = true;
    for (const ResourceFile& row : resource_files) all_gone &= remove_file(folder + L"\\" + row.file_name);
    std::wstring setup_copy = folder + L"\\" + setup_copy_file;
    bool running_copy = same_path(running_program_path(), setup_copy);
    if (!running_copy) all_gone &= remove_file(setup_copy);
    RemoveDirectoryW(folder.c_str());

    if (!all_gone) {
        // The entry stays, so the removal can be run again once the program is closed.
        set_setup_status(std::wstring(product_name) + L" is currently open, close it first");
        return;
    }
    delete_uninstall_key();
    setup_done = true;
    setup_progress = 100;
    set_setup_status(std::wstring(product_name) + L" was removed.");
    if (window)
        MessageBoxW(window, (std::wstring(product_name) + L" has been uninstalled.").c_str(), product_name,
                    MB_ICONINFORMATION | MB_OK);
    if (running_copy) schedule_self_delete(setup_copy, folder);
}

void schedule_self_delete(const std::wstring& setup_copy, const std::wstring& folder) {
    wchar_t temp_dir[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, temp_dir);
    if (n == 0 || n > MAX_PATH) return;
    std::wstring helper = std::wstring(temp_dir) + L"QuilletMailSetup-remove-" +
                          std::to_wstring(GetCurrentProcessId()) + L".exe";
    if (!CopyFileW(setup_copy.c_str(), helper.c_str(), FALSE)) return;
    // The paths travel as quoted arguments of our own program; no command processor reads them.
    std::wstring cmd = quote_argument(helper) + L" --finish-removal " + std::to_wstring(GetCurrentProcessId()) +
                       L" " + quote_argument(folder);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(helper.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                       &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        DeleteFileW(helper.c_str());
    }
}

int finish_removal(unsigned long pid, const std::wstring& folder) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process) {
        WaitForSingleObject(process, 60000);
        CloseHandle(process);
    }
    std::wstring setup_copy = folder + L"\\" + setup_copy_file;
    for (int i = 0; i < 50 && !remove_file(setup_copy); ++i) Sleep(100);
    RemoveDirectoryW(folder.c_str());
    // The helper itself lies in the temporary folder; it goes at the next start of Windows where
    // the user may schedule that, and with the temporary folder's clean-up otherwise.
    MoveFileExW(running_program_path().c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return exists(setup_copy) ? 1 : 0;
}
