/*
 * Turns the command line into a SetupCommand and computes the sizes and sentences the installer
 * shows. Nothing here keeps state, so results depend on the arguments alone. Sizes are written in
 * 96-DPI units and go through setup_scale, both where layout_for_dpi places the parts and where
 * option_row_at tests a click, so the two agree when they get the same DPI.
 */
#include "installer/setup_rules.h"

#include <cstdlib>

namespace {

wchar_t ascii_lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool equals_ignoring_case(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// The caller has checked the three-character prefix, which substr(3) relies on. Typing
// /D="C:\Mail\" arrives as /D=C:\Mail" because \" is an escaped quote; the result is C:\Mail.
std::wstring folder_value(const std::wstring& arg) {
    std::wstring value;
    // Windows paths cannot hold '"'; one left over from the shell's quoting rules is dropped.
    for (wchar_t c : arg.substr(3))
        if (c != L'"') value += c;
    return trim_trailing_slashes(value);
}

}  // namespace

std::wstring trim_trailing_slashes(std::wstring text) {
    while (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
    return text;
}

SetupCommand parse_setup_args(const std::vector<std::wstring>& args) {
    SetupCommand cmd;
    if (args.size() == 3 && args[0] == L"--finish-removal") {
        wchar_t* end = nullptr;
        unsigned long pid = std::wcstoul(args[1].c_str(), &end, 10);
        // The whole text must be digits: "12x" stops at x and is refused. An empty text would also
        // leave *end at zero, hence its own test. A refused form falls through to the ordinary
        // switches.
        if (end && !*end && !args[1].empty() && !args[2].empty()) {
            cmd.finish_removal = true;
            cmd.wait_pid = pid;
            cmd.folder = trim_trailing_slashes(args[2]);
            return cmd;
        }
    }
    // These point into args, so nothing is copied until the choice is made. With /d=A /D=B the
    // folder is B, whatever the order.
    const std::wstring* upper_d = nullptr;
    const std::wstring* lower_d = nullptr;
    for (const std::wstring& arg : args) {
        if (arg == L"/S" || arg == L"/s" || equals_ignoring_case(arg, L"/silent")) cmd.silent = true;
        if (arg == L"/uninstall" || arg == L"--uninstall") cmd.uninstall = true;
        if (!upper_d && arg.starts_with(L"/D=")) upper_d = &arg;
        if (!lower_d && arg.starts_with(L"/d=")) lower_d = &arg;
    }
    if (upper_d) cmd.folder = folder_value(*upper_d);
    else if (lower_d) cmd.folder = folder_value(*lower_d);
    return cmd;
}

std::wstring quote_argument(const std::wstring& arg) {
    // An empty argument is quoted too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: one backslash and a quote become three
        // backslashes and a quote.
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // A trailing run is doubled so that it cannot escape the closing quote.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

bool same_path(const std::wstring& a, const std::wstring& b) { return equals_ignoring_case(a, b); }

int setup_scale(int value, int dpi) {
    // Widened to 64 bits so the product cannot overflow. For 22 at 120 DPI, (2640 + 48) / 96 gives
    // 28; -22 gives -28.
    long long product = static_cast<long long>(value) * dpi;
    long long half = 48;
    return static_cast<int>(product >= 0 ? (product + half) / 96 : -((-product + half) / 96));
}

SetupLayout layout_for_dpi(int dpi, int real_width, int real_height) {
    auto s = [dpi](int v) { return setup_scale(v, dpi); };
    SetupLayout l{};
    l.client_width = real_width > 0 ? real_width : s(800);
    l.client_height = real_height > 0 ? real_height : s(820);
    l.margin = s(40);
    l.logo_size = s(128);
    l.logo_top = s(28);
    l.text_left = l.logo_size + l.margin + s(22);
    l.folder_top = s(300);
    l.folder_height = s(44);
    l.browse_width = s(140);
    // The right column is measured from the client's right edge: at 96 DPI browse_left is 620 and
    // folder_width 566.
    l.browse_left = l.client_width - l.margin - l.browse_width;
    l.folder_width = l.browse_left - l.margin - s(14);
    l.hint_top = l.folder_height + l.folder_top + s(22);
    l.rows_top = s(36) + l.hint_top;
    l.row_pitch = s(38);
    l.action_width = s(260);
    l.action_height = s(56);
    l.action_left = (l.client_width - l.action_width) / 2;
    // The lower parts hang from the bottom edge, so a taller client moves them down: at 96 DPI
    // action_top is 744, progress_top 730 and info_top 576.
    l.action_top = l.client_height - s(20) - l.action_height;
    l.progress_top = l.action_top - s(14);
    l.status_top = l.progress_top - s(26);
    l.info_top = l.progress_top - s(154);
    return l;
}

int option_row_at(const SetupLayout& layout, int dpi, int x, int y) {
    if (x < layout.margin || x > layout.margin + setup_scale(520, dpi)) return -1;
    // Tested before dividing, since -10 / 38 truncates to 0 and would hit the first row.
    if (y < layout.rows_top) return -1;
    int row = (y - layout.rows_top) / layout.row_pitch;
    return row < 3 ? row : -1;
}

int progress_fill_width(int track_width, int progress) {
    if (progress <= 0 || track_width <= 0) return 0;
    if (progress > 100) progress = 100;
    return static_cast<int>(static_cast<long long>(track_width) * progress / 100);
}

std::wstring setup_write_error_text(unsigned long error, bool missing, bool read_only,
                                    const std::wstring& name) {
    // A missing resource wins over the error code, and read_only matters for code 5 alone.
    if (missing) return L"This setup is incomplete. Download it again.";
    if (error == 5) return read_only ? name + L" is read-only." : L"This folder cannot be written.";
    if (error == 32 || error == 33 || error == 1224)
        return std::wstring(product_name) + L" is currently open, close it first";
    if (error == 39 || error == 112) return L"Not enough disk space.";
    return L"Failed to write " + name + L".";
}

uint32_t size_in_kb(uint64_t bytes) { return static_cast<uint32_t>((bytes + 1023) / 1024); }
