/*
 * Opens the filter and sort popup beside its button, paints it and carries out the chosen row.
 * open_filter_popup lays the rows out in filter_items, and painting, hovering and clicking all
 * read that vector. A click closes the popup and then either hands a filter to set_pull or stores
 * the new order and rebuilds the list. The popup destroys itself when it loses activation;
 * filter_popup_closed_by_button carries that to the next button press, so the press that closed it
 * does not open it again.
 */
#include "ui/filter_popup_win.h"

#include <windowsx.h>

#include <mutex>

#include "core/account.h"
#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "ui/controls_win.h"
#include "ui/filter_popup.h"
#include "ui/filter_popup_ids.h"
#include "ui/letter_list_win.h"
#include "ui/letter_views.h"
#include "ui/mail_check_start_win.h"
#include "ui/main_window_ids.h"
#include "ui/main_window_parts_win.h"
#include "ui/box_switch_win.h"
#include "ui/paging_state.h"
#include "core/search_list.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"
#include "ui/view_state.h"

HWND filter_popup = nullptr;

namespace {

constexpr int kFilterButton = main_id::filter_sort;
std::vector<FilterItem> filter_items;
int filter_hover = -1;
bool filter_popup_closed_by_button = false;
bool class_registered = false;

int scale(int px) { return dpi_scale(px); }

// Moves each channel w / 255 of the way from base to accent: 100 toward 200 with w = 42 gives 100
// + 4200 / 255 = 116.
COLORREF mix(COLORREF base, COLORREF accent, int w) {
    auto ch = [w](int b, int a) { return b + (a - b) * w / 255; };
    return RGB(ch(GetRValue(base), GetRValue(accent)), ch(GetGValue(base), GetGValue(accent)),
               ch(GetBValue(base), GetBValue(accent)));
}

void paint_filter_popup(HWND popup) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(popup, &ps);
    RECT client;
    GetClientRect(popup, &client);
    HBRUSH face = CreateSolidBrush(palette(2));
    FillRect(dc, &client, face);
    DeleteObject(face);
    // One pen serves both the outline and the separators, so it lives until the painting ends and
    // is deselected before it is deleted.
    HPEN border = CreatePen(PS_SOLID, 1, palette(4));
    HGDIOBJ old_pen = SelectObject(dc, border);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    RoundRect(dc, client.left, client.top, client.right, client.bottom, scale(12), scale(12));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, ui_font);
    COLORREF hover_fill = mix(palette(2), palette(7), theme_is_light() ? 28 : 42);
    for (size_t i = 0; i < filter_items.size(); ++i) {
        const FilterItem& it = filter_items[i];
        int middle = (it.top + it.bottom) / 2;
        if (it.kind == 2) {
            SelectObject(dc, border);
            MoveToEx(dc, it.left + scale(12), middle, nullptr);
            LineTo(dc, it.right - scale(12), middle);
            continue;
        }
        if (it.kind == 0 && static_cast<int>(i) == filter_hover) {
            HBRUSH hb = CreateSolidBrush(hover_fill);
            HGDIOBJ ob = SelectObject(dc, hb);
            // Without a pen only the fill shows. NULL_PEN stays selected after this block, which
            // is why the separator and the tick each select their own pen before drawing.
            SelectObject(dc, GetStockObject(NULL_PEN));
            RoundRect(dc, it.left + scale(6), it.top + scale(2), it.right - scale(6), it.bottom - scale(2), scale(8),
                      scale(8));
            SelectObject(dc, ob);
            DeleteObject(hb);
        }
        if (it.checked) {
            HPEN tick = CreatePen(PS_SOLID, 2, palette(7));
            SelectObject(dc, tick);
            int x = it.left + scale(8);
            // For the first row at 96 DPI, from 4 to 34, the middle is 19 and the tick runs (8,
            // 19), (12, 23), (19, 14). It ends left of the text, which starts at 28.
            POINT pts[3] = {{x, middle}, {x + scale(4), middle + scale(4)}, {x + scale(11), middle - scale(5)}};
            Polyline(dc, pts, 3);
            // A pen must not be deleted while it is selected, so the border pen takes its place
            // first.
            SelectObject(dc, border);
            DeleteObject(tick);
        }
        SetTextColor(dc, palette(it.kind == 1 ? 6 : 5));
        RECT r{it.left + scale(28), it.top, it.right - scale(12), it.bottom};
        DrawTextW(dc, it.text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(border);
    EndPaint(popup, &ps);
}

// Resets the box, its buttons and the layout, but leaves rebuilding the letters to the caller.
// Needs a main window: set_pull returns before this when there is none. The caption can be fixed
// as "Delete" because box 0 is not the trash.
void box_reset_to_inbox() {
    current_box = 0;
    open_shelf_id.clear();
    if (HWND folders = GetDlgItem(main_window, main_id::folder_list))
        SendMessageW(folders, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    repaint_box_buttons();
    if (HWND del = GetDlgItem(main_window, main_id::delete_selected)) {
        SetWindowTextW(del, L"Delete");
        InvalidateRect(del, nullptr, FALSE);
    }
    layout_main_window(main_window);
}

}  // namespace

void open_filter_popup(HWND main) {
    // Pressing the button while the popup is open first deactivates the popup, which destroys
    // itself and sets this flag. This call is then the tail of the closing press, so it uses up
    // the flag and opens nothing.
    if (filter_popup_closed_by_button) {
        filter_popup_closed_by_button = false;
        return;
    }
    if (filter_popup && IsWindow(filter_popup)) {
        DestroyWindow(filter_popup);
        filter_popup = nullptr;
        return;
    }
    int widest = 0;
    {
        HDC dc = GetDC(main);
        HGDIOBJ old = SelectObject(dc, ui_font);
        // A first pass with width 0, just for the texts: the real layout needs a width, and the
        // width depends on the widest text.
        for (const FilterItem& it : make_filter_items(pull, sort, 0, scale)) {
            SIZE s{};
            GetTextExtentPoint32W(dc, it.text, lstrlenW(it.text), &s);
            if (s.cx > widest) widest = s.cx;
        }
        SelectObject(dc, old);
        ReleaseDC(main, dc);
    }
    // The text area loses 28 on the left and 12 on the right, so 52 leaves 12 to spare. At 96 DPI
    // a widest text of 90 is raised to 120 and gives a popup of 172.
    int width = (widest < scale(120) ? scale(120) : widest) + scale(52);
    filter_items = make_filter_items(pull, sort, width, scale);
    int height = filter_popup_height(filter_items, scale);
    if (!class_registered) {
        WNDCLASSW wc{};
        wc.style = CS_DROPSHADOW;
        wc.lpfnWndProc = filter_popup_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
        wc.lpszClassName = L"PennartFilter";
        // Stays false if registering fails, so the next opening tries again.
        class_registered = RegisterClassW(&wc) != 0;
    }
    RECT button{};
    if (HWND b = GetDlgItem(main, kFilterButton)) GetWindowRect(b, &button);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
    // Lines up the right edges of popup and button, then keeps 4 pixels clear of the work area's
    // sides. The right side is checked last and wins if both cannot hold.
    int x = button.right - width;
    if (x < work.left + 4) x = work.left + 4;
    if (x + width > work.right - 4) x = work.right - width - 4;
    int y = button.bottom + scale(4);
    // With too little room below, the popup goes above the button with the same gap.
    if (y + height > work.bottom - 4) y = button.top - scale(4) - height;
    filter_hover = -1;
    filter_popup = CreateWindowExW(WS_EX_TOOLWINDOW, L"PennartFilter", L"", WS_POPUP, x, y, width, height, main,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!filter_popup) return;
    // A region's right and bottom edges are excluded, hence the + 1. Windows owns the region once
    // it is set, so it must not be deleted here.
    SetWindowRgn(filter_popup, CreateRoundRectRgn(0, 0, width + 1, height + 1, scale(12), scale(12)), TRUE);
    ShowWindow(filter_popup, SW_SHOW);
    // Without the focus the popup would not receive the Escape key.
    SetFocus(filter_popup);
}

LRESULT CALLBACK filter_popup_proc(HWND popup, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT:
        paint_filter_popup(popup);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE: {
        int hover = filter_choice_at(filter_items, GET_Y_LPARAM(lp));
        // Repaints only when the row changes; headings, separators and gaps all count as -1.
        if (hover != filter_hover) {
            filter_hover = hover;
            InvalidateRect(popup, nullptr, FALSE);
        }
        TRACKMOUSEEVENT t{};
        t.cbSize = sizeof t;
        t.dwFlags = TME_LEAVE;
        t.hwndTrack = popup;
        TrackMouseEvent(&t);
        return 0;
    }
    case WM_MOUSELEAVE:
        filter_hover = -1;
        InvalidateRect(popup, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP: {
        int row = filter_choice_at(filter_items, GET_Y_LPARAM(lp));
        // The id is taken out before the popup is destroyed. A click outside the choices leaves 0,
        // which fits neither range below, so it only closes the popup.
        int id = row >= 0 ? filter_items[static_cast<size_t>(row)].id : 0;
        DestroyWindow(popup);
        if (id >= filter_id::latest && id <= filter_id::high_priority) {
            // The id's distance from the first filter is the pull mode: flagged is 4105 - 4101 =
            // 4. Orders work the same way, with largest_first 4113 - 4111 = 2, so the ids cannot
            // be renumbered freely.
            set_pull(id - filter_id::latest);
        } else if (id >= filter_id::newest_first && id <= filter_id::smallest_first) {
            {
                std::lock_guard<std::recursive_mutex> lock(state_mutex);
                sort = id - filter_id::newest_first;
                save_state();
            }
            rebuild_letter_list();
            show_letter();
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wp == VK_ESCAPE) {
            DestroyWindow(popup);
            return 0;
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
            // The mouse position tells whether a press on the filter button took the activation
            // away; only then is the flag set for open_filter_popup.
            POINT pt;
            GetCursorPos(&pt);
            RECT button{};
            HWND b = main_window ? GetDlgItem(main_window, kFilterButton) : nullptr;
            if (b && GetWindowRect(b, &button) && PtInRect(&button, pt)) filter_popup_closed_by_button = true;
            DestroyWindow(popup);
        }
        return 0;
    case WM_DESTROY:
        // Clears the handle only if it is this window's, so the end of one popup cannot wipe the
        // handle of another.
        if (popup == filter_popup) filter_popup = nullptr;
        filter_hover = -1;
        return 0;
    }
    return DefWindowProcW(popup, msg, wp, lp);
}

// Stores the filter, then refreshes by its kind. Modes 4 to 6 only rebuild the list from the
// letters at hand; 0 to 3 reset the paging and start a mail check, or just rebuild in skrit_mode.
// A value outside 0 to 6 counts as 0.
void set_pull(int p) {
    if (p < 0 || p > 6) p = 0;
    // While a search is shown live_letters holds its results, so the search is left before the
    // list is rebuilt for the new filter.
    if (search_list_shown) leave_search_list();
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        pull = p;
        save_state();
    }
    // The choice is already stored and saved by now; everything below needs the window.
    if (!main_window) return;
    if (p >= 4) {
        // Read before the reset changes current_box. box_reset_to_inbox does the layout itself, so
        // the call at the end is needed only when the inbox was already shown.
        bool was_inbox = current_box == 0;
        if (!was_inbox) box_reset_to_inbox();
        rebuild_letter_list();
        show_letter();
        if (was_inbox) layout_main_window(main_window);
        return;
    }
    // Coming from another box, the inbox is shown at once from the letters at hand, ahead of the
    // mail check.
    if (current_box != 0) {
        box_reset_to_inbox();
        rebuild_letter_list();
        show_letter();
    }
    reset_paging(inbox_paging);
    if (skrit_mode) {
        rebuild_letter_list();
        show_letter();
    } else {
        start_mail_check(p, true);
    }
}
