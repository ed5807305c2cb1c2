/*
 * Builds, paints and drives the setup window. open_setup_window picks a monitor, sets setup_dpi
 * and makes the fonts before creating the window, because WM_CREATE builds the child controls from
 * them. Placement goes through compute_setup_layout, which follows the live window unless
 * layout_lock is set. Painting also records where the two addresses were drawn, and later clicks
 * and cursor tests read those rectangles. The action button runs the install or removal directly
 * inside its message handler, and close_setup_window_resources comes last, after the message loop.
 */
#include "installer/setup_window.h"

#include <commctrl.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shobjidl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <shellapi.h>

// GDI+ draws the rounded buttons and the logo smoothly; its headers need objidl.h.
#include <objidl.h>
#include <gdiplus.h>

#include <string>

#include "installer/install.h"
#include "installer/setup_state.h"
#include "installer/uninstall.h"

namespace {

constexpr int id_folder_edit = 301;
constexpr int id_browse = 302;
constexpr int id_action = 303;

// Takes 0xRRGGBB, while a COLORREF keeps red in its lowest byte: 0x2A1E40 becomes 0x401E2A.
// Passing the constants to GDI without this would swap red and blue.
constexpr COLORREF rgb(unsigned hex) { return RGB((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF); }
Gdiplus::Color argb(unsigned hex) { return Gdiplus::Color(0xFF, (hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF); }

constexpr unsigned back_colour = 0x120C1C, box_colour = 0x2A1E40, hot_box_colour = 0x301852,
                   action_colour = 0x582A8C, hot_action_colour = 0x7848B0, light_text = 0xF4ECD6,
                   muted_text = 0xB0A4BA, gold = 0xD4A840, lilac = 0x966EBE, caption_colour = 0x241040;

// Set while run_action works, so a second click dispatched in the meantime is ignored.
bool setup_busy = false;
// While set, compute_setup_layout keeps setup_dpi as it is and uses the nominal client size. It
// covers creation and DPI changes, when the window's own values may not be settled yet.
bool layout_lock = false;
// Written by painting and empty before the first paint; in_rect matches nothing in an empty
// rectangle.
RECT product_address_rect{}, vorn_address_rect{};
HBRUSH setup_back_brush = nullptr, box_brush = nullptr;
Gdiplus::Bitmap* setup_logo = nullptr;
HFONT setup_text_font = nullptr, setup_title_font = nullptr, setup_label_font = nullptr,
      setup_address_font = nullptr;
// The window procedures the controls had before they were subclassed. Both buttons are of class
// BUTTON, so one saved pointer serves the two.
WNDPROC previous_edit_proc = nullptr, previous_button_proc = nullptr;

int scaled(int v) { return setup_scale(v, setup_dpi); }

// Gives null when the running Windows lacks the function, so callers test the result and fall
// back. user32.dll is already loaded and needs no LoadLibrary.
template <typename F>
F user32_function(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int system_dpi() {
    auto get = user32_function<UINT(WINAPI*)()>("GetDpiForSystem");
    return get ? static_cast<int>(get()) : 96;
}

int window_dpi(HWND hwnd) {
    auto get = user32_function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    UINT dpi = get ? get(hwnd) : 0;
    // GetDpiForWindow reports 0 for an invalid window; that and a missing function both lead to
    // the system DPI.
    return dpi ? static_cast<int>(dpi) : system_dpi();
}

SIZE window_size_for_client(int dpi) {
    RECT r{0, 0, setup_scale(800, dpi), setup_scale(820, dpi)};
    // Has to match the style given to CreateWindowExW, or the client area would not come out at
    // the scaled 800 x 820.
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    auto adjust = user32_function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    if (adjust) adjust(&r, style, FALSE, 0, static_cast<UINT>(dpi));
    else AdjustWindowRectEx(&r, style, FALSE, 0);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

HFONT make_font(int size, int weight, bool underline, const wchar_t* face) {
    // Scales with the current setup_dpi, so fonts have to be rebuilt when that changes. The
    // positive height asks for the cell height, internal leading included.
    return CreateFontW(scaled(size), 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
}

// WM_SETFONT passes no ownership: the controls merely borrow the font. After make_setup_fonts has
// deleted the old one, this has to run before they draw again.
void apply_text_font() {
    if (folder_edit) SendMessageW(folder_edit, WM_SETFONT, reinterpret_cast<WPARAM>(setup_text_font), TRUE);
    if (status_label) SendMessageW(status_label, WM_SETFONT, reinterpret_cast<WPARAM>(setup_text_font), TRUE);
}

void shape_button_region(HWND button) {
    RECT r;
    GetClientRect(button, &r);
    int corner = scaled(8);
    // The region leaves out its right and bottom edges, hence the + 1. After a successful
    // SetWindowRgn the system owns the region, so it is not deleted here.
    SetWindowRgn(button, CreateRoundRectRgn(0, 0, r.right + 1, r.bottom + 1, corner, corner), TRUE);
}

// Takes the DPI and nominal size, moves the window to `left`, `top` and re-lays its controls.
void adopt_dpi(HWND window, int left, int top) {
    // The caller has stored the new setup_dpi. SetWindowPos sends WM_SIZE before it returns, and
    // without the lock that handler could replace the value with the window's previous DPI.
    layout_lock = true;
    make_setup_fonts();
    apply_text_font();
    SetupLayout layout;
    compute_setup_layout(layout, window);
    SIZE size = window_size_for_client(setup_dpi);
    SetWindowPos(window, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // Called directly because WM_SIZE does not come when the size stays the same. It runs under
    // the lock, so place_folder_edit computes the same nominal layout.
    layout_setup_controls(window, layout);
    layout_lock = false;
    InvalidateRect(window, nullptr, TRUE);
}

// Called on each paint, but returns at once when the bitmap exists. Any failure leaves setup_logo
// null, and the window is painted without it.
void load_logo() {
    if (setup_logo) return;
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(10));
    if (!found) return;
    DWORD size = SizeofResource(nullptr, found);
    HGLOBAL res = LoadResource(nullptr, found);
    const void* bytes = res ? LockResource(res) : nullptr;
    if (!bytes || !size) return;
    // The resource bytes are read-only and not a global handle, while CreateStreamOnHGlobal needs
    // a movable block, so they are copied.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!mem) return;
    void* dst = GlobalLock(mem);
    if (!dst) {
        GlobalFree(mem);
        return;
    }
    memcpy(dst, bytes, size);
    GlobalUnlock(mem);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it with its last reference. Only when this
    // call fails does the block still have to be freed here.
    if (FAILED(CreateStreamOnHGlobal(mem, TRUE, &stream))) {
        GlobalFree(mem);
        return;
    }
    auto* bitmap = Gdiplus::Bitmap::FromStream(stream);
    stream->Release();
    // FromStream can return an object for data it could not decode, so the status decides whether
    // it is kept.
    if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok) setup_logo = bitmap;
    else delete bitmap;
}

// Leaves the font selected in the DC on return, which address_line needs for measuring.
void draw_text(HDC dc, HFONT font, unsigned colour, const std::wstring& text, RECT r, UINT flags) {
    SelectObject(dc, font);
    SetTextColor(dc, rgb(colour));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
}

// Draws one option: a box with its upper left corner at left, top, a tick when on, and the label
// beside it. The sizes are 96-DPI units, so the 22-pixel box is 33 pixels at 144 DPI.
void draw_check_row(HDC dc, int left, int top, bool on, const std::wstring& label) {
    int side = scaled(22);
    HBRUSH fill = CreateSolidBrush(rgb(on ? hot_box_colour : box_colour));
    HPEN outline = CreatePen(PS_SOLID, 1, rgb(on ? gold : lilac));
    HGDIOBJ old_brush = SelectObject(dc, fill);
    HGDIOBJ old_pen = SelectObject(dc, outline);
    RoundRect(dc, left, top, left + side, top + side, scaled(5), scaled(5));
    if (on) {
        HPEN tick = CreatePen(PS_SOLID, 3, rgb(gold));
        SelectObject(dc, tick);
        POINT pts[3] = {{left + scaled(5), top + scaled(12)}, {left + scaled(9), top + scaled(17)},
                        {left + scaled(17), top + scaled(6)}};
        Polyline(dc, pts, 3);
        // GDI does not delete a pen that is selected into a DC, so the outline goes back in before
        // the tick is deleted. The old brush and pen are restored below for the same reason.
        SelectObject(dc, outline);
        DeleteObject(tick);
    }
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(fill);
    DeleteObject(outline);
    draw_text(dc, setup_text_font, light_text, label,
              RECT{left + scaled(32), top - scaled(2), left + scaled(560), top + scaled(26)}, DT_SINGLELINE | DT_VCENTER);
}

// Draws the address and returns the area its letters cover. Only the width is measured, so a click
// to the right of the text misses, while the full line height counts.
RECT address_line(HDC dc, const std::wstring& text, RECT r) {
    draw_text(dc, setup_address_font, gold, text, r, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    return RECT{r.left, r.top, r.left + extent.cx, r.bottom};
}

void paint_setup_window(HWND hwnd) {
    PAINTSTRUCT ps;
    // BeginPaint marks the area as valid; without it and the matching EndPaint, Windows would keep
    // sending WM_PAINT.
    HDC dc = BeginPaint(hwnd, &ps);
    SetupLayout l;
    // Also refreshes setup_dpi, so the scaled() calls below use the same DPI as the layout.
    compute_setup_layout(l, hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    // WM_ERASEBKGND paints nothing, so the background is filled here. WS_CLIPCHILDREN keeps the
    // fill off the visible controls.
    FillRect(dc, &client, setup_back_brush);
    SetBkMode(dc, TRANSPARENT);
    int right = client.right - l.margin;

    load_logo();
    if (setup_logo) {
        // Kept in its own block so that the Graphics object is gone before GDI draws on the same
        // DC again.
        Gdiplus::Graphics g(dc);
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        g.DrawImage(setup_logo, l.margin, l.logo_top, l.logo_size, l.logo_size);
    }
    draw_text(dc, setup_label_font, gold, L"QUILLET",
              RECT{l.text_left, l.logo_top + scaled(4), right, l.logo_top + scaled(32)}, DT_SINGLELINE);
    draw_text(dc, setup_title_font, light_text, uninstall_mode ? L"Remove Quillet Mail" : L"Quillet Mail",
              RECT{l.text_left, l.logo_top + scaled(28), right, l.logo_top + scaled(88)}, DT_SINGLELINE);
    if (uninstall_mode) {
        draw_text(dc, setup_text_font, muted_text, L"This removes the program. Mail stays on this PC.",
                  RECT{l.text_left, l.logo_top + scaled(90), right, l.logo_top + scaled(142)}, DT_WORDBREAK);
    } else {
        draw_text(dc, setup_text_font, muted_text, L"A mailbox that combines Email and Skrit.",
                  RECT{l.text_left, l.logo_top + scaled(90), right, l.logo_top + scaled(116)}, DT_SINGLELINE);
        draw_text(dc, setup_text_font, muted_text, L"Non-custodial.",
                  RECT{l.text_left, l.logo_top + scaled(116), right, l.logo_top + scaled(142)}, DT_SINGLELINE);
    }
    // One pen serves the separator line and the frame of the folder box, and is deselected before
    // it is deleted.
    HPEN line = CreatePen(PS_SOLID, 1, rgb(lilac));
    HGDIOBJ old_pen = SelectObject(dc, line);
    int y = l.logo_top + l.logo_size + scaled(34);
    MoveToEx(dc, l.margin, y, nullptr);
    LineTo(dc, right, y);

    draw_text(dc, setup_label_font, gold, uninstall_mode ? L"FOLDER" : L"INSTALL FOLDER",
              RECT{l.margin, l.folder_top - scaled(32), scaled(480), l.folder_top - scaled(8)}, DT_SINGLELINE);
    HGDIOBJ old_brush = SelectObject(dc, box_brush);
    Rectangle(dc, l.margin, l.folder_top, l.margin + l.folder_width, l.folder_top + l.folder_height);
    SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    Rectangle(dc, l.margin, l.folder_top, l.margin + l.folder_width, l.folder_top + l.folder_height);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(line);

    RECT hint{l.margin, l.hint_top, right, l.hint_top + scaled(26)};
    UINT hint_flags = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE;
    if (uninstall_mode)
        draw_text(dc, setup_text_font, muted_text, L"This is the folder that will be removed.", hint, hint_flags);
    else
        draw_text(dc, setup_text_font, gold, L"Vorn wallet required.", hint, hint_flags);

    if (!uninstall_mode) {
        // The order and pitch of these rows have to match option_row_at and the choice in
        // WM_LBUTTONDOWN, or a click would flip another option than the one it landed on.
        draw_check_row(dc, l.margin, l.rows_top, want_desktop_shortcut, L"Desktop shortcut");
        draw_check_row(dc, l.margin, l.rows_top + l.row_pitch, want_start_menu, L"Start menu shortcut");
        draw_check_row(dc, l.margin, l.rows_top + 2 * l.row_pitch, open_when_done,
                       std::wstring(L"Open ") + product_name + L" when finished");
    }
    UINT info_flags = DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
    draw_text(dc, setup_text_font, muted_text, L"Windows 64-bit",
              RECT{l.margin, l.info_top, right, l.info_top + scaled(24)}, info_flags);
    draw_text(dc, setup_text_font, muted_text, std::wstring(L"Version ") + product_version,
              RECT{l.margin, l.info_top + scaled(22), right, l.info_top + scaled(46)}, info_flags);
    // The returned rectangles are what clicks and the hand cursor are tested against, so they
    // follow each repaint after a resize or DPI change.
    product_address_rect = address_line(dc, product_page_address,
                                        RECT{l.margin, l.info_top + scaled(44), right, l.info_top + scaled(68)});
    vorn_address_rect = address_line(dc, vorn_download_address,
                                     RECT{l.margin, l.info_top + scaled(66), right, l.info_top + scaled(90)});

    RECT track{l.margin, l.progress_top, right, l.progress_top + scaled(10)};
    HBRUSH track_brush = CreateSolidBrush(rgb(box_colour));
    FillRect(dc, &track, track_brush);
    DeleteObject(track_brush);
    // At 96 DPI the track is 720 pixels wide, so a progress of 35 fills 252. A zero width skips
    // the second rectangle.
    int fill = progress_fill_width(track.right - track.left, setup_progress);
    if (fill > 0) {
        RECT done = track;
        done.right = track.left + fill;
        HBRUSH fill_brush = CreateSolidBrush(rgb(action_colour));
        FillRect(dc, &done, fill_brush);
        DeleteObject(fill_brush);
    }
    EndPaint(hwnd, &ps);
}

void draw_setup_button(const DRAWITEMSTRUCT* item, bool primary) {
    // The user data is the hover flag kept by setup_button_proc; a pressed button counts as hot
    // too.
    bool hot = GetWindowLongPtrW(item->hwndItem, GWLP_USERDATA) != 0 || (item->itemState & ODS_SELECTED);
    RECT r = item->rcItem;
    // Covers the corners that the rounded path leaves open.
    FillRect(item->hDC, &r, setup_back_brush);
    Gdiplus::Graphics g(item->hDC);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    float d = static_cast<float>(2 * scaled(8));
    float w = static_cast<float>(r.right - r.left - 1), h = static_cast<float>(r.bottom - r.top - 1);
    // An arc is d wide, so a smaller button would make opposite arcs cross; the path is widened to
    // at least one full circle.
    if (w < d) w = d;
    if (h < d) h = d;
    // Starts half a pixel in and spans one pixel less than the button, so the outline runs through
    // pixel centres and its outer half is not cut off.
    float x = r.left + 0.5f, y = r.top + 0.5f;
    Gdiplus::GraphicsPath path;
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
    Gdiplus::SolidBrush fill(argb(primary ? (hot ? hot_action_colour : action_colour) : (hot ? hot_box_colour : box_colour)));
    g.FillPath(&fill, &path);
    Gdiplus::Pen pen(argb(primary ? gold : (hot ? gold : lilac)), primary ? 1.0f : (hot ? 2.0f : 1.0f));
    g.DrawPath(&pen, &path);
    wchar_t caption[64] = {};
    // The caption is read from the control, so the change to CLOSE in run_action shows without
    // further state. The buffer holds 63 characters and the terminator.
    GetWindowTextW(item->hwndItem, caption, 64);
    SetBkMode(item->hDC, TRANSPARENT);
    draw_text(item->hDC, setup_label_font, !primary && hot ? gold : light_text, caption, r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

LRESULT CALLBACK folder_edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SIZE:
    case WM_SETFONT: {
        // The edit control handles the message first, because a new size or font resets its text
        // rectangle; centring before that would be lost.
        LRESULT r = CallWindowProcW(previous_edit_proc, hwnd, msg, wp, lp);
        center_folder_text();
        return r;
    }
    case WM_KEYDOWN:
        // The box is a multi-line edit, where Enter would start a new line. The key press and the
        // character it produces are both swallowed.
        if (wp == VK_RETURN) return 0;
        break;
    case WM_CHAR:
        if (wp == 13 || wp == 10) return 0;
        break;
    }
    return CallWindowProcW(previous_edit_proc, hwnd, msg, wp, lp);
}

LRESULT CALLBACK setup_button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, setup_back_brush);
        return 1;
    }
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // Returning 1 ends the cursor handling, so nothing puts the arrow back.
        return 1;
    case WM_MOUSEMOVE: {
        // Repaints on the first move only; while the flag is set, further moves cause no redraw.
        if (!GetWindowLongPtrW(hwnd, GWLP_USERDATA)) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
        // A leave request is used up by one WM_MOUSELEAVE, so it is made again on each move.
        // Without it the button would stay hot after the pointer left.
        TrackMouseEvent(&t);
        LRESULT r = CallWindowProcW(previous_button_proc, hwnd, msg, wp, lp);
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return r;
    }
    case WM_MOUSELEAVE:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        LRESULT r = CallWindowProcW(previous_button_proc, hwnd, msg, wp, lp);
        // Set again after the button's own handling, since WM_SETCURSOR is not sent while a
        // pressed button holds the mouse capture.
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return r;
    }
    }
    return CallWindowProcW(previous_button_proc, hwnd, msg, wp, lp);
}

void on_create(HWND hwnd) {
    // Stored first: this runs inside CreateWindowExW, before open_setup_window has the handle, and
    // place_folder_edit does nothing without it.
    setup_window = hwnd;
    BOOL dark = TRUE;
    // Windows versions that do not know these attributes return an error, which is ignored; the
    // title bar then keeps its standard look.
    DwmSetWindowAttribute(hwnd, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &dark, sizeof dark);
    COLORREF caption = rgb(caption_colour), text = rgb(light_text), border = rgb(0xFFFFFF);
    DwmSetWindowAttribute(hwnd, 35 /* DWMWA_CAPTION_COLOR */, &caption, sizeof caption);
    DwmSetWindowAttribute(hwnd, 36 /* DWMWA_TEXT_COLOR */, &text, sizeof text);
    DwmSetWindowAttribute(hwnd, 34 /* DWMWA_BORDER_COLOR */, &border, sizeof border);
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));

    // A removal starts from the recorded folder, and an empty answer falls back to the default
    // one.
    std::wstring folder = uninstall_mode ? read_install_location() : std::wstring();
    if (folder.empty()) folder = default_install_dir();
    SetupLayout l;
    compute_setup_layout(l, hwnd);
    HINSTANCE inst = GetModuleHandleW(nullptr);
    // Multi-line although it holds a single path, because EM_SETRECT, which centres the text
    // vertically, has no effect on a single-line edit.
    folder_edit = CreateWindowExW(0, L"EDIT", folder.c_str(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_MULTILINE,
                                  l.margin, l.folder_top, l.folder_width, l.folder_height, hwnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_folder_edit)), inst, nullptr);
    HWND browse = CreateWindowExW(0, L"BUTTON", L"BROWSE", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, l.browse_left,
                                  l.folder_top, l.browse_width, l.folder_height, hwnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_browse)), inst, nullptr);
    HWND action = CreateWindowExW(0, L"BUTTON", uninstall_mode ? L"UNINSTALL" : L"INSTALL",
                                  WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, l.action_left, l.action_top, l.action_width,
                                  l.action_height, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_action)),
                                  inst, nullptr);
    // Created without WS_VISIBLE; set_setup_status shows it once there is text.
    status_label = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, l.margin, l.status_top,
                                   l.client_width - 2 * l.margin, scaled(26), hwnd, nullptr, inst, nullptr);
    ShowWindow(status_label, SW_HIDE);
    apply_text_font();
    SetWindowTheme(folder_edit, L"", L"");
    SetWindowTheme(browse, L"", L"");
    SetWindowTheme(action, L"", L"");
    previous_edit_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(folder_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(folder_edit_proc)));
    // Has to follow the subclassing: the resize goes through folder_edit_proc, which passes it on
    // to previous_edit_proc.
    place_folder_edit();
    previous_button_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(browse, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(setup_button_proc)));
    SetWindowLongPtrW(action, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(setup_button_proc));
    shape_button_region(browse);
    shape_button_region(action);
}

// Lets the user pick a folder and puts its path into the edit. Needs the COM start-up done in
// wWinMain. Cancelling makes Show fail, and the edit keeps its text.
void browse_for_folder(HWND hwnd) {
    IFileDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                reinterpret_cast<void**>(&dialog))))
        return;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Adds to the dialog's existing options. FOS_FORCEFILESYSTEM limits the choice to items with a
    // real path, which SIGDN_FILESYSPATH below asks for.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(L"Choose install folder");
    if (SUCCEEDED(dialog->Show(hwnd))) {
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                SetWindowTextW(folder_edit, path);
                place_folder_edit();
                // GetDisplayName allocates the path and the caller frees it; the edit has its own
                // copy by now.
                CoTaskMemFree(path);
            }
            item->Release();
        }
    }
    dialog->Release();
}

// Runs the action on the UI thread and returns when it has ended. The button is disabled meanwhile
// and enabled again on success and failure, so a failed install can be tried again.
void run_action(HWND hwnd) {
    if (setup_busy) return;
    HWND action = GetDlgItem(hwnd, id_action);
    // After a finished install the button reads CLOSE, and this click ends the window and, through
    // WM_DESTROY, the message loop.
    if (setup_done && !uninstall_mode) {
        DestroyWindow(hwnd);
        return;
    }
    setup_busy = true;
    EnableWindow(action, FALSE);
    EnableWindow(folder_edit, FALSE);
    if (uninstall_mode) {
        run_uninstall(hwnd);
    } else if (run_install(hwnd, folder_from_edit())) {
        SetWindowTextW(action, L"CLOSE");
    }
    EnableWindow(action, TRUE);
    setup_busy = false;
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool in_rect(const RECT& r, int x, int y) {
    // Right and bottom edges are outside, as usual for a RECT.
    return r.right > r.left && r.bottom > r.top && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// Replaces the four fonts for the current setup_dpi. Controls still hold the deleted handle
// afterwards, so adopt_dpi calls apply_text_font right after it.
void make_setup_fonts() {
    for (HFONT* f : {&setup_text_font, &setup_title_font, &setup_label_font, &setup_address_font})
        if (*f) DeleteObject(*f), *f = nullptr;
    setup_text_font = make_font(22, FW_NORMAL, false, L"Segoe UI");
    setup_title_font = make_font(42, FW_BOLD, false, L"Segoe UI");
    setup_label_font = make_font(18, FW_BOLD, false, L"Consolas");
    setup_address_font = make_font(22, FW_NORMAL, true, L"Segoe UI");
}

// Besides filling the layout, this updates setup_dpi from the window unless layout_lock is set. A
// minimized window has an empty client area; the zeros then select the nominal size.
void compute_setup_layout(SetupLayout& layout, HWND window) {
    int width = 0, height = 0;
    if (window && !layout_lock) {
        setup_dpi = window_dpi(window);
        RECT r;
        if (GetClientRect(window, &r)) width = r.right, height = r.bottom;
    }
    layout = layout_for_dpi(setup_dpi, width, height);
}

void layout_setup_controls(HWND window, const SetupLayout& l) {
    place_folder_edit();
    HWND browse = GetDlgItem(window, id_browse), action = GetDlgItem(window, id_action);
    SetWindowPos(browse, nullptr, l.browse_left, l.folder_top, l.browse_width, l.folder_height, SWP_NOZORDER);
    // The region is cut from the button's client size, so it has to be rebuilt after the move.
    shape_button_region(browse);
    SetWindowPos(action, nullptr, l.action_left, l.action_top, l.action_width, l.action_height, SWP_NOZORDER);
    shape_button_region(action);
    SetWindowPos(status_label, nullptr, l.margin, l.status_top, l.client_width - 2 * l.margin, scaled(26),
                 SWP_NOZORDER);
}

void place_folder_edit() {
    if (!folder_edit || !setup_window) return;
    SetupLayout l;
    // The box is painted by the parent and the edit lies inside it: 12 units in at the sides and
    // one pixel at top and bottom, so the frame stays visible. At 96 DPI the edit is 542 x 42.
    compute_setup_layout(l, setup_window);
    SetWindowPos(folder_edit, nullptr, l.margin + scaled(12), l.folder_top + 1, l.folder_width - scaled(24),
                 l.folder_height - 2, SWP_NOZORDER);
    center_folder_text();
}

void center_folder_text() {
    if (!folder_edit) return;
    RECT r;
    GetClientRect(folder_edit, &r);
    HDC dc = GetDC(folder_edit);
    // A fresh DC has the system font selected; without this the metrics would belong to the wrong
    // font.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(folder_edit, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(folder_edit, dc);
    // Centres the letters rather than the whole cell. With a 42-pixel box, ascent 20 and internal
    // leading 4, h is 16 and the offset 9, leaving 13 pixels above and below the letters.
    int h = tm.tmAscent - tm.tmInternalLeading;
    if (h < 8) h = tm.tmHeight;
    int offset = (r.bottom - h) / 2 - tm.tmInternalLeading;
    // A box too low for the font gives a negative offset; the text then starts at the top.
    if (offset >= 0) r.top += offset;
    SendMessageW(folder_edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

int monitor_dpi(HMONITOR monitor) {
    int dpi = system_dpi();
    if (!monitor) return dpi;
    // GetDpiForMonitor is missing on older Windows, so the library is loaded at run time. Each
    // failure on the way leaves the system DPI as the answer.
    HMODULE shcore = LoadLibraryW(L"Shcore.dll");
    if (!shcore) return dpi;
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    auto get = reinterpret_cast<GetDpiForMonitorFn>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0, y = 0;
    if (get && SUCCEEDED(get(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && y) dpi = static_cast<int>(y);
    FreeLibrary(shcore);
    return dpi;
}

void fit_setup_window(HWND window) {
    // Asked again after the window is shown, as it may have opened on another monitor than the one
    // chosen. The upper left corner stays; size, fonts and controls are redone.
    int dpi = monitor_dpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    setup_dpi = dpi > 0 ? dpi : window_dpi(window);
    RECT r;
    GetWindowRect(window, &r);
    adopt_dpi(window, r.left, r.top);
}

LRESULT CALLBACK setup_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        on_create(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE: {
        SetupLayout l;
        compute_setup_layout(l, hwnd);
        layout_setup_controls(hwnd, l);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the background is erased, which avoids flicker, since WM_PAINT fills it anyway.
        return 1;
    case WM_PAINT:
        paint_setup_window(hwnd);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            POINT pt;
            GetCursorPos(&pt);
            ScreenToClient(hwnd, &pt);
            // Disabled children are skipped, so the action button shows no hand while an install
            // runs. With no child at the point the call returns hwnd itself, which counts as id 0.
            HWND child = ChildWindowFromPointEx(hwnd, pt, CWP_SKIPDISABLED | CWP_SKIPINVISIBLE);
            int id = child && child != hwnd ? GetDlgCtrlID(child) : 0;
            if (id == id_browse || id == id_action || in_rect(product_address_rect, pt.x, pt.y) ||
                in_rect(vorn_address_rect, pt.x, pt.y)) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return 1;
            }
        }
        break;
    case WM_DRAWITEM:
        draw_setup_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp), wp == id_action);
        return 1;
    case WM_CTLCOLOREDIT:
        SetTextColor(reinterpret_cast<HDC>(wp), rgb(light_text));
        SetBkColor(reinterpret_cast<HDC>(wp), rgb(box_colour));
        // The control paints its background with this brush but does not own it, so the brush has
        // to live as long as the window.
        return reinterpret_cast<LRESULT>(box_brush);
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wp), rgb(muted_text));
        SetBkColor(reinterpret_cast<HDC>(wp), rgb(back_colour));
        return reinterpret_cast<LRESULT>(setup_back_brush);
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wp), rgb(back_colour));
        return reinterpret_cast<LRESULT>(setup_back_brush);
    case WM_COMMAND:
        // Notifications of the folder edit arrive here too and match neither id.
        if (LOWORD(wp) == id_browse) browse_for_folder(hwnd);
        else if (LOWORD(wp) == id_action) run_action(hwnd);
        return 0;
    case WM_LBUTTONDOWN: {
        int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
        const std::wstring* address = in_rect(product_address_rect, x, y) ? &product_page_address
                                      : in_rect(vorn_address_rect, x, y) ? &vorn_download_address
                                                                         : nullptr;
        // The addresses are tested before the option rows and work in both modes.
        if (address) {
            ShellExecuteW(hwnd, L"open", address->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return 0;
        }
        if (!uninstall_mode) {
            SetupLayout l;
            compute_setup_layout(l, hwnd);
            // compute_setup_layout has just refreshed setup_dpi, so the hit bands match what was
            // painted.
            int row = option_row_at(l, setup_dpi, x, y);
            bool* option = row == 0 ? &want_desktop_shortcut : row == 1 ? &want_start_menu
                         : row == 2 ? &open_when_done : nullptr;
            if (option) {
                *option = !*option;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
        }
        return 0;
    }
    case WM_DPICHANGED: {
        // Stored before adopt_dpi, which builds everything from it. Only the corner of the
        // suggested rectangle is used; the size comes from the nominal client area at the new DPI.
        setup_dpi = HIWORD(wp);
        const RECT* suggested = reinterpret_cast<const RECT*>(lp);
        adopt_dpi(hwnd, suggested->left, suggested->top);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool open_setup_window(int show_command) {
    setup_back_brush = CreateSolidBrush(rgb(back_colour));
    box_brush = CreateSolidBrush(rgb(box_colour));
    POINT pointer{};
    GetCursorPos(&pointer);
    // The window opens on the monitor under the pointer, and its DPI sets the first size.
    HMONITOR monitor = MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST);
    setup_dpi = monitor_dpi(monitor);
    make_setup_fonts();
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = setup_wnd_proc;
    wc.hInstance = inst;
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(101));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = setup_back_brush;
    wc.lpszClassName = L"TWQuilletSetupWnd";
    RegisterClassW(&wc);
    SIZE size = window_size_for_client(setup_dpi);
    int left = CW_USEDEFAULT, top = CW_USEDEFAULT;
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoW(monitor, &mi)) {
        // Centres in the work area, which leaves out the taskbar: a 1920-wide area and an 816-wide
        // window give an offset of 552. If the query fails, Windows picks the position.
        left = mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - size.cx) / 2;
        top = mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - size.cy) / 2;
    }
    std::wstring title = std::wstring(product_name) + (uninstall_mode ? L" \u2014 Remove" : L" Setup");
    // CreateWindowExW sends WM_CREATE and WM_SIZE before it returns. The lock makes their layout
    // use the monitor's DPI chosen above instead of asking the half-built window.
    layout_lock = true;
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, title.c_str(),
                                WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, left, top, size.cx,
                                size.cy, nullptr, nullptr, inst, nullptr);
    layout_lock = false;
    // The brushes and fonts made so far are left to close_setup_window_resources, which wWinMain
    // calls in this case too.
    if (!hwnd) return false;
    ShowWindow(hwnd, show_command);
    fit_setup_window(hwnd);
    UpdateWindow(hwnd);
    return true;
}

// Must run while GDI+ is still started, because the logo is one of its objects. Null entries are
// harmless, so it may also be called when no window was opened.
void close_setup_window_resources() {
    delete setup_logo;
    setup_logo = nullptr;
    for (HFONT* f : {&setup_text_font, &setup_title_font, &setup_label_font, &setup_address_font})
        if (*f) DeleteObject(*f), *f = nullptr;
    DeleteObject(setup_back_brush);
    DeleteObject(box_brush);
}
