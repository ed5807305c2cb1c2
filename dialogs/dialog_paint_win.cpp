/*
 * Holds the drawing, class registration and list handling that several windows call from their own
 * procedures. Colours come from the shared palette and sizes go through dpi_scale, so the callers
 * look alike. No state is kept here; the GDI brushes and regions made for a call are deleted
 * before it returns. address_book_message builds on paint_header_message and hands each row back
 * to its caller through paint_row.
 */
#include "dialogs/dialog_paint_win.h"

#include "ui/main_window_parts_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"

void fill_solid(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void frame_solid(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

// Weighted two to one towards a: channels 90 and 30 give (180 + 30) / 3 = 70.
COLORREF mix_third(COLORREF a, COLORREF b) {
    return RGB((2 * GetRValue(a) + GetRValue(b)) / 3, (2 * GetGValue(a) + GetGValue(b)) / 3,
               (2 * GetBValue(a) + GetBValue(b)) / 3);
}

void paint_header_message(HWND window, const wchar_t* title) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    paint_window_header(dc, client, title, dpi_scale(48));
    EndPaint(window, &ps);
}

void paint_body_behind(HWND control, HDC dc, const RECT* clip) {
    HWND parent = GetParent(control);
    RECT client;
    GetClientRect(parent, &client);
    POINT origin{0, 0};
    MapWindowPoints(control, parent, &origin, 1);
    // The parent's client area in the child's coordinates. A child at (100, 60) in a 400 by 300
    // parent gets -100, -60, 300, 240, so its part of the gradient meets the parent's without a
    // seam.
    RECT whole{client.left - origin.x, client.top - origin.y, client.right - origin.x, client.bottom - origin.y};
    HRGN region = clip ? CreateRectRgnIndirect(clip) : nullptr;
    if (region) SelectClipRgn(dc, region);
    fill_vertical_gradient(dc, whole, palette(0), palette(1));
    if (region) {
        // Selecting a region copies it, so the handle is still ours to delete. The null call
        // leaves dc without a clip region, including one the caller had set before.
        SelectClipRgn(dc, nullptr);
        DeleteObject(region);
    }
}

bool register_class_once(const wchar_t* name, WNDPROC proc, UINT style, HICON icon) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW known{};
    // Registering a name twice fails, so a known class counts as success; its first procedure,
    // style and icon stay in force.
    if (GetClassInfoW(module, name, &known)) return true;
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = module;
    wc.hIcon = icon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = window_brush;
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0;
}

void refill_owner_list(HWND list, size_t rows, int item_h) {
    if (!list) return;
    // The selection has to be read before the reset, which clears it. Redrawing is off until the
    // rows are back, so the empty list is not shown.
    LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_SETITEMHEIGHT, 0, item_h);
    for (size_t i = 0; i < rows; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
    if (selected != LB_ERR && static_cast<size_t>(selected) < rows)
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// The caller returns *result on true and goes on with its own handling on false, when *result is
// left untouched.
bool address_book_message(HWND w, UINT msg, WPARAM wp, LPARAM lp, int list_id,
                          void (*paint_row)(const DRAWITEMSTRUCT*), int static_text, LRESULT* result) {
    switch (msg) {
    case WM_PAINT:
        paint_header_message(w, L"Contacts");
        *result = 0;
        return true;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (static_cast<int>(di->CtlID) == list_id) paint_row(di);
        else paint_owner_button(di);
        *result = TRUE;
        return true;
    }
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        if (static_cast<int>(mi->CtlID) == list_id) mi->itemHeight = static_cast<UINT>(dpi_scale(56));
        *result = TRUE;
        return true;
    }
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, palette(static_text));
        // Transparent text and the null brush let the painted background show behind the label.
        SetBkMode(dc, TRANSPARENT);
        *result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return true;
    }
    }
    return false;
}
