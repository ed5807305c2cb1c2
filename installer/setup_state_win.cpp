/*
 * Holds the state that the window and the install and removal procedures share, and builds the
 * folder and shortcut paths. Failed lookups come back as empty strings instead of errors. A status
 * change is stored first and then pushed to the label and window if they exist, so the same calls
 * work in a silent run.
 */
#include "installer/setup_state.h"

#include <shlobj.h>

#include "installer/setup_rules.h"

std::wstring setup_status_text;
int setup_progress = 0;
bool setup_done = false;
bool uninstall_mode = false;
bool want_desktop_shortcut = true;
bool want_start_menu = true;
bool open_when_done = true;
int setup_dpi = 96;

HWND setup_window = nullptr;
HWND folder_edit = nullptr;
HWND status_label = nullptr;

namespace {

// The buffer is MAX_PATH long because SHGetFolderPathW takes no length and expects that much.
std::wstring shell_folder(int csidl) {
    wchar_t buf[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
    return buf;
}

}  // namespace

std::wstring default_install_dir() {
    std::wstring base = shell_folder(CSIDL_LOCAL_APPDATA);
    // No backslash here, as the return line adds the separator.
    if (base.empty()) base = L"C:";
    return trim_trailing_slashes(base) + L"\\" + product_name;
}

std::wstring start_menu_dir() { return shell_folder(CSIDL_PROGRAMS) + L"\\" + product_name; }

std::wstring desktop_dir() { return shell_folder(CSIDL_DESKTOPDIRECTORY); }

std::wstring desktop_shortcut_path() { return desktop_dir() + L"\\" + product_name + L".lnk"; }

std::wstring start_menu_program_shortcut_path() {
    return start_menu_dir() + L"\\" + product_name + L".lnk";
}

std::wstring start_menu_uninstall_shortcut_path() {
    return start_menu_dir() + L"\\Uninstall " + product_name + L".lnk";
}

std::wstring folder_from_edit() {
    if (!folder_edit) return {};
    int n = GetWindowTextLengthW(folder_edit);
    // Leaves room for the terminator GetWindowTextW writes; the resize below cuts it off again.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    int got = GetWindowTextW(folder_edit, text.data(), n + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return trim_trailing_slashes(text);
}

void set_setup_status(const wchar_t* text) {
    setup_status_text = text ? text : L"";
    if (status_label) {
        SetWindowTextW(status_label, setup_status_text.c_str());
        ShowWindow(status_label, setup_status_text.empty() ? SW_HIDE : SW_SHOW);
    }
    // No erase is asked for, because painting fills the whole client area itself.
    if (setup_window) InvalidateRect(setup_window, nullptr, FALSE);
}

void set_setup_status(const std::wstring& text) { set_setup_status(text.c_str()); }

std::wstring running_program_path() {
    wchar_t buf[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    // A count of MAX_PATH means the path was cut off, so an empty string is returned rather than a
    // wrong path.
    return std::wstring(buf, n < MAX_PATH ? n : 0);
}
