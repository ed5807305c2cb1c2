/*
 * Works out window positions and sizes and sorts window classes and status texts, purely from the
 * arguments passed in. The overlap from intersect_rects serves both the check of a saved placement
 * and the obstacle test in popup_spot, and scale_for_dpi turns the 96-DPI constants of the logo,
 * splitter and popup rules into pixels. Nothing is kept between calls, so they may come in any
 * order.
 */
#include "ui/window_rules.h"

#include <algorithm>
#include <cstdint>

PixelRect intersect_rects(PixelRect a, PixelRect b) {
    PixelRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    // Rectangles that only touch count as apart. popup_spot compares with this all-zero result,
    // and saved_placement_usable reads a width of 0 from it.
    if (r.left >= r.right || r.top >= r.bottom) return {};
    return r;
}

bool saved_placement_usable(PixelRect saved, PixelRect work_area) {
    PixelRect r = intersect_rects(saved, work_area);
    return r.width() >= 200 && r.height() >= 120;
}

bool placement_worth_recording(PixelRect normal) { return normal.width() >= 400 && normal.height() >= 300; }

int scale_for_dpi(int n, int dpi) {
    // The 64-bit product cannot overflow, and a negative one is mirrored because division
    // truncates toward zero: 5 at 144 DPI gives (720 + 48) / 96 = 8, and -5 gives -8.
    int64_t p = static_cast<int64_t>(n) * dpi;
    int64_t q = p >= 0 ? (p + 48) / 96 : -((-p + 48) / 96);
    return static_cast<int>(q);
}

int caption_button_at(PixelRect b, int x, int y) {
    if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return -1;
    int third = b.width() / 3;
    if (third <= 0) return -1;
    // A width of 100 has thirds of 33, so offset 99 divides to 3 and is held at 2.
    return std::min(2, (x - b.left) / third);
}

int header_logo_side(int band, int dpi) {
    int side = band - scale_for_dpi(16, dpi);
    side = std::min(side, scale_for_dpi(48, dpi));
    return std::max(side, scale_for_dpi(28, dpi));
}

int splitter_list_width(int mouse_x, int client_width, int dpi) {
    int w = mouse_x - scale_for_dpi(156, dpi);
    w = std::max(w, scale_for_dpi(220, dpi));
    // At 96 DPI a client width of 500 gives 188 here, which wins over the 220 minimum.
    return std::min(w, client_width - 2 * scale_for_dpi(16, dpi) - scale_for_dpi(280, dpi));
}

PopupSpot popup_spot(PixelRect main, int w, int h, PixelRect work, const std::vector<PixelRect>& obstacles,
                     int dpi) {
    int gap = scale_for_dpi(12, dpi), step = scale_for_dpi(32, dpi);
    int x = main.right + gap;
    // Right of the main window is tried first, then left of it, else flush with the work area's
    // right edge.
    if (x + w > work.right) x = main.left - gap - w >= work.left ? main.left - gap - w : work.right - w;
    x = std::max(x, work.left);
    int y = main.top;
    if (y + h > work.bottom) y = work.bottom - h;
    y = std::max(y, work.top);
    // A sixth hit still moves the spot once more, and that last position is returned untested.
    for (int tries = 0; tries < 6; ++tries) {
        PixelRect cand{x, y, x + w, y + h};
        bool hit = std::any_of(obstacles.begin(), obstacles.end(),
                               [&](const PixelRect& o) { return intersect_rects(cand, o) != PixelRect{}; });
        if (!hit) break;
        y += step;
        if (y + h > work.bottom) {
            y = work.top;
            x += step;
            if (x + w > work.right) x = work.left;
        }
    }
    return {x, y};
}

namespace {

bool equals_ascii_nocase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x = x - L'A' + L'a';
        if (y >= L'A' && y <= L'Z') y = y - L'A' + L'a';
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool delete_key_for_letters(std::wstring_view focus_class) {
    return !equals_ascii_nocase(focus_class, L"Edit") && !equals_ascii_nocase(focus_class, L"ComboBox") &&
           focus_class.find(L"RichEdit") == std::wstring_view::npos;
}

bool is_program_class(std::wstring_view cls) { return cls.starts_with(L"Pennart"); }

bool is_browser_class(std::wstring_view cls) {
    return cls.find(L"Chrome_WidgetWin") != std::wstring_view::npos ||
           cls.find(L"Intermediate D3D") != std::wstring_view::npos;
}

std::wstring paste_as_one_line(std::wstring text) {
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
    return text;
}

bool is_progress_status(std::wstring_view t) {
    return t.starts_with(L"Refreshing") || t.starts_with(L"Checking") || t.starts_with(L"Reading") ||
           t.starts_with(L"Sending");
}

std::wstring strip_progress_tail(std::wstring t) {
    while (!t.empty() && (t.back() == L'.' || t.back() == L' ')) t.pop_back();
    return t;
}
