// Platform-free rules of the installer: its command line, the fixed table of installed files, the
// window's layout and hit bands, and the texts of failed writes. Plain functions over values, callable
// from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const wchar_t* product_name = L"Quillet Mail";
inline constexpr const wchar_t* product_version = L"0.003";
inline constexpr const wchar_t* program_file = L"QuilletMail.exe";
inline constexpr const wchar_t* setup_copy_file = L"QuilletMailSetup.exe";
inline constexpr const wchar_t* uninstall_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillet Mail";

// Settings of the build: who publishes the program and the two addresses the window shows.
inline std::wstring publisher_name = L"Tarrowick";
inline std::wstring product_page_address = L"https://tarrowick.com/quillet-mail";
inline std::wstring vorn_download_address = L"https://tarrowick.com/vorn";

// One file the installer carries as an RCDATA resource and the name it gets in the install folder.
struct ResourceFile {
    uint32_t resource_id;
    const wchar_t* file_name;
};
inline constexpr ResourceFile resource_files[4] = {
    {201, L"QuilletMail.exe"},
    {203, L"libcrypto-3-x64.dll"},
    {204, L"libcurl.dll"},
    {205, L"z.dll"},
};

// What the command line asks for. `folder` is only used by a silent install.
struct SetupCommand {
    bool silent = false;
    bool uninstall = false;
    std::wstring folder;
    // Set for the short-lived helper that finishes removing a setup copy after it has ended
    // (see `schedule_self_delete`): the process id to wait for and the folder.
    bool finish_removal = false;
    unsigned long wait_pid = 0;
};

// Reads the arguments behind the program name, each one whole (as CommandLineToArgvW splits them):
// "/S", "/s" or "/SILENT" in any case is silent; "/uninstall" or "--uninstall" removes; the first
// argument starting "/D=" (else "/d=") gives the folder, without quotes and trailing slashes.
// A switch inside a longer argument or a path counts for nothing.
SetupCommand parse_setup_args(const std::vector<std::wstring>& args);

// The text with every trailing '\' and '/' removed.
std::wstring trim_trailing_slashes(std::wstring text);

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring quote_argument(const std::wstring& arg);

// Case-insensitive comparison of two paths (ASCII letters only, as file names compare on Windows
// for the names this program builds).
bool same_path(const std::wstring& a, const std::wstring& b);

// MulDiv(value, dpi, 96): rounded half away from zero.
int setup_scale(int value, int dpi);

// Every size of the setup window at one DPI, in pixels.
struct SetupLayout {
    int margin, logo_size, logo_top, text_left, folder_top, folder_height, folder_width, browse_left,
        browse_width, hint_top, rows_top, row_pitch, status_top, info_top, progress_top, action_left,
        action_top, action_width, action_height, client_width, client_height;
};

// The layout for a DPI; a real client width or height above 0 replaces the nominal 800 x 820.
SetupLayout layout_for_dpi(int dpi, int real_width = 0, int real_height = 0);

// Which option row a click at client point (x, y) flips: 0 desktop shortcut, 1 Start menu,
// 2 open when finished, -1 none.
int option_row_at(const SetupLayout& layout, int dpi, int x, int y);

// Filled width of a progress track for a progress of 0 to 100.
int progress_fill_width(int track_width, int progress);

// The sentence for a file that could not be written: `missing` for a resource the setup lacks,
// `read_only` when the destination exists with the read-only attribute.
std::wstring setup_write_error_text(unsigned long error, bool missing, bool read_only,
                                    const std::wstring& name);

// Bytes as whole KiB, rounded up.
uint32_t size_in_kb(uint64_t bytes);
