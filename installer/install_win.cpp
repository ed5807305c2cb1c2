/*
 * Installs the carried files into a folder and registers the program for the current user.
 * run_install drives everything: it extracts each resource under a temporary name, moves the
 * finished files into place, then adds the uninstaller copy, the shortcuts and the registry entry.
 * A failure while extracting or moving ends the install at once; later failures are collected and
 * the first one is reported. The work runs synchronously on the calling thread, and progress goes
 * out through shared setup variables. create_shortcut needs COM to be initialised on that thread
 * beforehand.
 */
#include "installer/install.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "installer/setup_rules.h"
#include "installer/setup_state.h"

namespace {

// Every file is written beside its place under this suffix and moved over the old one only when it
// is complete, so a failed write never leaves a cut program or library behind.
constexpr const wchar_t* temp_suffix = L".setup-new";

// Handles the messages that are waiting and returns without blocking, so the window can repaint
// between two files. Their handlers therefore run in the middle of run_install.
void pump_messages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Accepts both kinds of slash: "C:\App\lib\a.dll" gives "C:\App\lib". A path without a slash gives
// an empty string.
std::wstring parent_of(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// An existing file that is read-only or held open by a running program is found before anything
// is replaced, so the previous install stays whole.
bool can_replace(const std::wstring& destination, const std::wstring& name, std::wstring* error_text) {
    DWORD attributes = GetFileAttributesW(destination.c_str());
    // A file that is not there yet has nothing to block the install, so a first install passes
    // here.
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    // Windows refuses to open a read-only file for writing; said here also for accounts that the
    // file system would let through.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        *error_text = write_error_text(destination, name, ERROR_ACCESS_DENIED, false);
        return false;
    }
    // Share mode 0 makes the open fail while another handle is in use, and OPEN_EXISTING leaves
    // the contents untouched; the handle is only a probe.
    HANDLE h = CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return true;
    }
    // Read at once, since write_error_text makes Windows calls that can overwrite the last error.
    DWORD error = GetLastError();
    *error_text = write_error_text(destination, name, error, false);
    return false;
}

bool move_into_place(const std::wstring& temp, const std::wstring& destination, const std::wstring& name,
                     std::wstring* error_text) {
    // The temporary file lies in the same folder as its destination, so this is a rename on one
    // volume and needs no permission to copy.
    if (MoveFileExW(temp.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DWORD error = GetLastError();
    // On failure the temporary file is removed here, so the caller must not count it among those
    // still to be dropped. An error code of 0 is reported as a write fault.
    if (error_text) *error_text = write_error_text(destination, name, error ? error : ERROR_WRITE_FAULT, false);
    DeleteFileW(temp.c_str());
    return false;
}

bool set_string(HKEY key, const wchar_t* name, const std::wstring& value) {
    // The byte count of a REG_SZ value includes the closing null: "abc" takes (3 + 1) * 2 = 8
    // bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool set_dword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

}  // namespace

std::wstring write_error_text(const std::wstring& destination, const std::wstring& name, DWORD error,
                              bool missing) {
    // The attributes are read at the time of the call, so the sentence can tell a read-only file
    // from other refusals with the same error code.
    DWORD attributes = GetFileAttributesW(destination.c_str());
    bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    return setup_write_error_text(error, missing, read_only, name);
}

bool extract_resource(uint32_t resource_id, const std::wstring& destination, const std::wstring& name,
                      std::wstring* error_text) {
    // Returns false so that each failing step can report and leave in one statement. Error 0 with
    // missing set stands for a resource that is absent, empty or cannot be loaded.
    auto fail = [&](DWORD error, bool missing) {
        if (error_text) *error_text = write_error_text(destination, name, error, missing);
        return false;
    };
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(resource_id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found) return fail(0, true);
    DWORD size = SizeofResource(nullptr, found);
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (!loaded || size == 0) return fail(0, true);
    const void* bytes = LockResource(loaded);
    if (!bytes) return fail(0, true);
    // CREATE_ALWAYS empties a leftover temporary file from an interrupted run before writing.
    HANDLE h = CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(GetLastError(), false);
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes, size, &written, nullptr);
    // A short write can succeed without setting an error, so 0 is replaced by ERROR_WRITE_FAULT
    // below. The code is fetched before CloseHandle, which could change it.
    DWORD error = ok && written == size ? 0 : GetLastError();
    if (!ok || written != size) {
        CloseHandle(h);
        return fail(error ? error : ERROR_WRITE_FAULT, false);
    }
    // A full disk can also show only when the data is flushed.
    if (!FlushFileBuffers(h)) {
        error = GetLastError();
        CloseHandle(h);
        return fail(error ? error : ERROR_WRITE_FAULT, false);
    }
    CloseHandle(h);
    return true;
}

bool copy_setup_into(const std::wstring& folder) {
    std::wstring running = running_program_path();
    std::wstring target = folder + L"\\" + setup_copy_file;
    if (running.empty()) return false;
    // When setup runs from the installed copy the file is already in place, and a running program
    // could not be replaced by itself.
    if (same_path(running, target)) return true;
    std::wstring temp = target + temp_suffix;
    if (!CopyFileW(running.c_str(), temp.c_str(), FALSE)) return false;
    // A read-only target would make the move fail. The result is ignored because on a first
    // install there is no target.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    return move_into_place(temp, target, setup_copy_file, nullptr);
}

bool create_shortcut(const std::wstring& shortcut, const std::wstring& target, const std::wstring& folder,
                     const wchar_t* arguments) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    // The results of these setters are not checked; the return value depends only on whether the
    // link could be saved.
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(folder.c_str());
    link->SetIconLocation(target.c_str(), 0);
    link->SetDescription(product_name);
    if (arguments && *arguments) link->SetArguments(arguments);
    IPersistFile* file = nullptr;
    bool saved = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        saved = SUCCEEDED(file->Save(shortcut.c_str(), TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

// Adds up the files that are present; a missing one counts as nothing.
uint32_t installed_size_kb(const std::wstring& folder) {
    uint64_t sum = 0;
    std::vector<std::wstring> names;
    for (const ResourceFile& row : resource_files) names.emplace_back(row.file_name);
    names.emplace_back(setup_copy_file);
    for (const std::wstring& name : names) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        std::wstring path = folder + L"\\" + name;
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // The size comes in two 32-bit halves. A high part of 1 and a low part of 5 make
        // 4294967296 + 5 bytes; without the cast the shift would be undefined.
        sum += (static_cast<uint64_t>(data.nFileSizeHigh) << 32) + data.nFileSizeLow;
    }
    return size_in_kb(sum);
}

bool write_uninstall_key(const std::wstring& folder) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, uninstall_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    // Measures what is on disk now, so the files and the uninstaller copy must be in place before
    // this function is called.
    DWORD size_kb = installed_size_kb(folder);
    bool ok = set_string(key, L"DisplayName", product_name);
    // The quotes keep a folder with spaces, such as C:\My App, together as one program path. Using
    // &= lets the remaining values be written even after one has failed.
    ok &= set_string(key, L"UninstallString", L"\"" + folder + L"\\" + setup_copy_file + L"\" /uninstall");
    ok &= set_string(key, L"InstallLocation", folder);
    ok &= set_string(key, L"DisplayIcon", folder + L"\\" + program_file);
    ok &= set_string(key, L"Publisher", publisher_name);
    ok &= set_string(key, L"DisplayVersion", product_version);
    ok &= set_string(key, L"URLInfoAbout", product_page_address);
    ok &= set_string(key, L"HelpLink", product_page_address);
    ok &= set_dword(key, L"NoModify", 1);
    ok &= set_dword(key, L"NoRepair", 1);
    ok &= set_dword(key, L"EstimatedSize", size_kb);
    RegCloseKey(key);
    return ok;
}

bool run_install(HWND window, std::wstring folder) {
    folder = trim_trailing_slashes(folder);
    if (folder.empty()) {
        set_setup_status(L"Choose an install folder.");
        return false;
    }
    int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    // A folder that already exists is fine, as when installing over an earlier install.
    if (made != ERROR_SUCCESS && made != ERROR_FILE_EXISTS && made != ERROR_ALREADY_EXISTS) {
        set_setup_status(L"Could not create that folder.");
        return false;
    }
    // The carried files are all written beside their places first; only when every one is whole
    // are they moved over the old ones.
    std::vector<std::wstring> temps;
    auto drop_temps = [&temps] {
        for (const std::wstring& t : temps) DeleteFileW(t.c_str());
    };
    // temps[i] belongs to resource_files[i] in both loops. Progress is 0, 20, 40 and 60 at the
    // start of the four files.
    for (int i = 0; i < 4; ++i) {
        const ResourceFile& row = resource_files[i];
        setup_progress = 20 * i;
        set_setup_status(std::wstring(L"Copying ") + row.file_name + L"\u2026");
        pump_messages();
        std::wstring destination = folder + L"\\" + row.file_name;
        // A file name in the table may contain a subfolder. The result is not checked, because a
        // missing folder shows up as an error when the temporary file is created.
        SHCreateDirectoryExW(nullptr, parent_of(destination).c_str(), nullptr);
        std::wstring error;
        std::wstring temp = destination + temp_suffix;
        if (!can_replace(destination, row.file_name, &error) ||
            !extract_resource(row.resource_id, temp, row.file_name, &error)) {
            // The current temporary file is not in temps yet, so it is deleted separately from the
            // finished ones.
            DeleteFileW(temp.c_str());
            drop_temps();
            set_setup_status(error);
            return false;
        }
        temps.push_back(temp);
    }
    for (int i = 0; i < 4; ++i) {
        std::wstring destination = folder + L"\\" + resource_files[i].file_name;
        std::wstring error;
        if (!move_into_place(temps[i], destination, resource_files[i].file_name, &error)) {
            // Entries up to i are already moved or were deleted by move_into_place. A failure at i
            // = 1 leaves temps 2 and 3 to be dropped; file 0 stays installed.
            temps.erase(temps.begin(), temps.begin() + i + 1);
            drop_temps();
            set_setup_status(error);
            return false;
        }
    }
    // From here on each step still runs when an earlier one failed, but the install only counts as
    // done, and says so, when all of them succeeded.
    std::wstring failure;
    // Keeps only the first failure, so a later one does not hide it.
    auto note = [&failure](bool ok, const wchar_t* text) {
        if (!ok && failure.empty()) failure = text;
    };
    setup_progress = 85;
    set_setup_status(L"Writing setup\u2026");
    note(copy_setup_into(folder), L"The uninstaller could not be written into the install folder.");
    setup_progress = 90;
    std::wstring program = folder + L"\\" + program_file;
    if (want_desktop_shortcut) {
        set_setup_status(L"Desktop shortcut\u2026");
        note(create_shortcut(desktop_shortcut_path(), program, folder, nullptr),
             L"The desktop shortcut could not be written.");
    }
    if (want_start_menu) {
        set_setup_status(L"Start menu\u2026");
        SHCreateDirectoryExW(nullptr, start_menu_dir().c_str(), nullptr);
        bool ok = create_shortcut(start_menu_program_shortcut_path(), program, folder, nullptr);
        // &= still creates the second shortcut when the first one failed, and one note covers
        // both.
        ok &= create_shortcut(start_menu_uninstall_shortcut_path(), folder + L"\\" + setup_copy_file, folder,
                              L"/uninstall");
        note(ok, L"The Start menu shortcuts could not be written.");
    }
    setup_progress = 96;
    // Comes last because the entry records the size of the installed files, including the
    // uninstaller copied above.
    note(write_uninstall_key(folder), L"The uninstall entry could not be written.");
    if (!failure.empty()) {
        set_setup_status(failure);
        return false;
    }
    setup_progress = 100;
    set_setup_status(std::wstring(product_name) + L" is ready.");
    setup_done = true;
    if (open_when_done && window)
        ShellExecuteW(window, L"open", program.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
    return true;
}
