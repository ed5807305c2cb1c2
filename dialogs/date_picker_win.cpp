// The write window's date picker ("PennartDatePick"): a borderless month grid under the calendar
// button that writes the picked day into field write_id::date.
#include "dialogs/write_window_win.h"

#include "dialogs/calendar_grid.h"
#include "dialogs/date_grid.h"
#include "dialogs/dialog_paint_win.h"
#include "letters/calendar_notice.h"
#include "ui/controls_win.h"
#include "ui/date_picker_ids.h"
#include "ui/gdi_keep_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"
#include "ui/write_window_ids.h"

#include <windowsx.h>

#include <ctime>

namespace {

HWND date_picker = nullptr;
HWND picker_owner = nullptr;
int picker_year = 1990, picker_month = 1;
std::string picker_value;
// Position in picker_grid under the mouse, or -1. It is reset whenever the month changes, since
// the same position then means another day.
int picker_hover = -1;
std::array<GridCell, 42> picker_grid{};
// Tick count of the last close. It has meaning only once picker_closed_once is true;
// open_date_picker uses the pair to tell a closing click from an opening one.
DWORD picker_closed_at = 0;
bool picker_closed_once = false;

MonthShown today_month(int* day = nullptr) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    if (day) *day = local.tm_mday;
    return {local.tm_year + 1900, local.tm_mon + 1};
}

// Painting and hit testing both go through this scaling, so the area that reacts to the mouse is
// the area that was drawn.
RECT cell_rect(const GridCell& c) {
    return {dpi_scale(c.left), dpi_scale(c.top), dpi_scale(c.right), dpi_scale(c.bottom)};
}

int picker_cell_at(POINT p) {
    for (int j = 0; j < 42; ++j) {
        if (picker_grid[static_cast<size_t>(j)].empty()) continue;
        RECT r = cell_rect(picker_grid[static_cast<size_t>(j)]);
        if (PtInRect(&r, p)) return j;
    }
    return -1;
}

void text_in(HDC dc, const std::wstring& t, RECT r, COLORREF c) {
    SetTextColor(dc, c);
    DrawTextW(dc, t.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Blends from a (k = 0) to b (k = 255) in each channel. For 200 and 100 with k = 70 the result is
// 200 - 27 = 173, as the division drops the fraction.
COLORREF mix(COLORREF a, COLORREF b, int k) {
    auto ch = [k](int x, int y) { return x + (y - x) * k / 255; };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
}

void paint_picker(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    fill_vertical_gradient(dc, client, palette(0), palette(1));
    frame_solid(dc, client, palette(4));
    HGDIOBJ old = SelectObject(dc, ui_font);
    SetBkMode(dc, TRANSPARENT);
    text_in(dc, std::wstring(kMonthNames[picker_month - 1]) + L" " + std::to_wstring(picker_year),
            {dpi_scale(46), dpi_scale(8), client.right - dpi_scale(46), dpi_scale(34)}, palette(5));
    for (int k = 0; k < 7; ++k)
        text_in(dc, kWeekdayNames[k], {dpi_scale(10 + 40 * k), dpi_scale(40), dpi_scale(10 + 40 * (k + 1)), dpi_scale(58)},
                palette(6));
    int today_day = 0;
    MonthShown now = today_month(&today_day);
    // The grid is rebuilt here and not in show_month; hover, cursor and click tests read it, so
    // they follow the month painted last.
    picker_grid = picker_cells(picker_year, picker_month);
    for (int j = 0; j < 42; ++j) {
        const GridCell& c = picker_grid[static_cast<size_t>(j)];
        if (c.empty()) continue;
        RECT r = cell_rect(c);
        // Comparing whole dates as text marks the field's day only in its own month and year. An
        // empty picker_value equals no date, so nothing is marked then.
        bool selected = grid_date_text(picker_year, picker_month, c.day) == picker_value;
        fill_solid(dc, r, selected ? palette(7) : j == picker_hover ? mix(palette(2), palette(7), 70) : palette(2));
        if (!selected && now.year == picker_year && now.month == picker_month && c.day == today_day)
            frame_solid(dc, r, palette(7));
        text_in(dc, std::to_wstring(c.day), r, palette(selected ? 0 : 5));
    }
    SelectObject(dc, old);
    EndPaint(w, &ps);
}

// Taking the focus back from the clicked arrow button matters: Escape is handled in this window's
// WM_KEYDOWN, which a focused child would receive instead.
void show_month(HWND w, MonthShown m) {
    picker_year = m.year;
    picker_month = m.month;
    picker_hover = -1;
    InvalidateRect(w, nullptr, FALSE);
    SetFocus(w);
}

LRESULT CALLBACK date_picker_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT:
        paint_picker(w);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because paint_picker covers the whole client area
        // itself; a separate erase would flicker on each hover change.
        return 1;
    case WM_DRAWITEM:
        paint_owner_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return 1;
    case WM_MOUSEMOVE: {
        int j = picker_cell_at({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (j != picker_hover) {
            picker_hover = j;
            InvalidateRect(w, nullptr, FALSE);
        }
        // A leave request is used up once WM_MOUSELEAVE arrives, so it is renewed on each move.
        // Without it the last hovered cell would stay tinted after the mouse has left.
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, w, 0};
        TrackMouseEvent(&t);
        return 0;
    }
    case WM_MOUSELEAVE:
        if (picker_hover != -1) {
            picker_hover = -1;
            InvalidateRect(w, nullptr, FALSE);
        }
        return 0;
    case WM_SETCURSOR:
        // Only the picker's own client area is handled; over the arrow buttons wp names the child,
        // and the default handling sets the cursor.
        if (reinterpret_cast<HWND>(wp) == w && LOWORD(lp) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(w, &p);
            SetCursor(LoadCursorW(nullptr, picker_cell_at(p) >= 0 ? IDC_HAND : IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_LBUTTONUP: {
        int j = picker_cell_at({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (j < 0) return 0;
        int d = picker_grid[static_cast<size_t>(j)].day;
        // The picker writes only while its owner is still the current write window; otherwise the
        // click just closes the picker.
        if (picker_owner && IsWindow(picker_owner) && picker_owner == write_window) {
            set_dialog_text(picker_owner, write_id::date, grid_date_text(picker_year, picker_month, d));
            HWND field = GetDlgItem(picker_owner, write_id::date);
            SetFocus(field);
            // A written date such as 2024-05-09 has 10 characters, so 10, 10 puts the caret behind
            // it with nothing selected.
            SendMessageW(field, EM_SETSEL, 10, 10);
        }
        DestroyWindow(w);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == date_picker_id::previous_month) show_month(w, previous_month({picker_year, picker_month}));
        else if (LOWORD(wp) == date_picker_id::next_month) show_month(w, next_month({picker_year, picker_month}));
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_ESCAPE) {
            DestroyWindow(w);
            return 0;
        }
        break;
    case WM_CLOSE:
        DestroyWindow(w);
        return 0;
    case WM_ACTIVATE:
        // Losing activation, for instance to a click elsewhere in the program, closes the picker.
        // The close is posted so that the window is not destroyed in the middle of the activation
        // change.
        if (LOWORD(wp) == WA_INACTIVE && w == date_picker) PostMessageW(w, WM_CLOSE, 0, 0);
        break;
    case WM_DESTROY:
        // All ways of closing end here, so the handle and the closing time are kept right in one
        // place.
        if (w == date_picker) {
            date_picker = nullptr;
            picker_closed_at = GetTickCount();
            picker_closed_once = true;
        }
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

// Works as a toggle: a call while the picker is open closes it. Otherwise the state is set from
// the date field first, then the window is placed, created and shown.
void open_date_picker(HWND write) {
    if (!write) return;
    if (date_picker) {
        DestroyWindow(date_picker);
        return;
    }
    // Clicking the calendar button deactivates an open picker, which may close it before the click
    // arrives here. A call 100 ms after the close is therefore ignored instead of opening the
    // picker again; after 250 ms it opens. The unsigned subtraction stays right when the tick
    // count wraps.
    if (picker_closed_once && GetTickCount() - picker_closed_at < 250) return;
    MonthShown now = today_month();
    std::string field = dialog_text(write, write_id::date);
    MonthShown shown = month_for_field(field, now);
    picker_year = shown.year;
    picker_month = shown.month;
    picker_value = is_calendar_date(field) ? field : std::string();
    picker_hover = -1;
    picker_owner = write;
    // With no cells until the first paint, an early mouse message finds no day.
    picker_grid = {};
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!register_class_once(L"PennartDatePick", date_picker_wnd_proc, 0, nullptr)) return;
    // At 96 DPI this is 7 * 40 + 20 - 3 = 297 wide and 62 + 180 + 7 = 249 high. The 3 is the gap
    // behind the last column.
    int width = 7 * dpi_scale(40) + 2 * dpi_scale(10) - dpi_scale(3);
    int height = dpi_scale(62) + 6 * dpi_scale(30) + dpi_scale(7);
    RECT field_rect, button_rect;
    HWND field_window = GetDlgItem(write, write_id::date), button = GetDlgItem(write, write_id::date_button);
    // If the field or the button can't be measured, the write window's own rectangle takes its
    // place.
    if (!field_window || !GetWindowRect(field_window, &field_rect)) GetWindowRect(write, &field_rect);
    if (!button || !GetWindowRect(button, &button_rect)) GetWindowRect(write, &button_rect);
    int left = field_rect.left, top = button_rect.bottom + dpi_scale(4);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    // A picker that would pass the bottom edge goes above the button: at 96 DPI, with the button
    // at 900 to 926 and the work area ending at 1040, top changes from 930 to 900 - 4 - 249 = 647.
    // The top and left limits come last so that the upper left corner stays visible even if the
    // picker is larger than the work area.
    if (GetMonitorInfoW(MonitorFromRect(&button_rect, MONITOR_DEFAULTTONEAREST), &mi)) {
        const RECT& work = mi.rcWork;
        if (left + width > work.right) left = work.right - width;
        if (top + height > work.bottom) top = button_rect.top - dpi_scale(4) - height;
        if (top < work.top) top = work.top;
        if (left < work.left) left = work.left;
    }
    // WS_CLIPCHILDREN keeps the gradient from being painted over the two arrow buttons. With the
    // write window as owner, Windows keeps the picker above it and destroys the two together.
    date_picker = CreateWindowExW(WS_EX_TOOLWINDOW, L"PennartDatePick", L"", WS_POPUP | WS_CLIPCHILDREN, left, top,
                                  width, height, write, nullptr, module, nullptr);
    if (!date_picker) return;
    make_button(date_picker, date_picker_id::previous_month, L"<", dpi_scale(10), dpi_scale(8), dpi_scale(32),
                dpi_scale(26));
    make_button(date_picker, date_picker_id::next_month, L">", width - dpi_scale(42), dpi_scale(8), dpi_scale(32),
                dpi_scale(26));
    set_font_on_children(date_picker);
    ShowWindow(date_picker, SW_SHOW);
    SetFocus(date_picker);
}
