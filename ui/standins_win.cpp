// Stand-ins for the pieces of the main window that other parts of the program provide (the layout,
// button and row painters, the background, the letter list and view, the wallet, mail, paymail and
// toll jobs). Each does the least that keeps the window usable: plain placement, flat painting, no
// jobs. Delete a stand-in here when the real function lands; a duplicate definition fails the link.
#include "ui/controls_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/pending_shared.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"

unsigned long long last_view_sync = 0;

namespace {

void move(HWND w, int id, int x, int y, int cx, int cy) {
    if (HWND c = GetDlgItem(w, id)) MoveWindow(c, x, y, cx, cy, FALSE);
}

}  // namespace

void layout_main_window(HWND w) {
    RECT client;
    GetClientRect(w, &client);
    RECT band = header_band_rect(client);
    int pad = dpi_scale(16), bh = dpi_scale(30), bw = dpi_scale(124);
    int top = band.bottom + dpi_scale(10);
    // The mailbox buttons in a column on the left, the letter list and the view host beside them.
    const int column[] = {1001, 1004, 1005, 1026, 1033, 1017, 1050, 1007, 1019, 1023, 1016};
    int y = top;
    for (int id : column) {
        move(w, id, pad, y, bw, bh);
        y += bh + dpi_scale(6);
    }
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c);
        bool placed = id == kLetterListId || id == kStatusLineId || c == view_host_window;
        for (int k : column) placed = placed || k == id;
        if (!placed) ShowWindow(c, SW_HIDE);
    }
    int list_left = pad + bw + dpi_scale(16);
    int width = list_w > 0 ? list_w : dpi_scale(380);
    int bottom = client.bottom - dpi_scale(40);
    move(w, kLetterListId, list_left, top, width, bottom - top);
    splitter_rect = RECT{list_left + width, top, list_left + width + dpi_scale(8), bottom};
    view_rect = RECT{splitter_rect.right, top, client.right - pad, bottom};
    if (view_host_window)
        MoveWindow(view_host_window, view_rect.left, view_rect.top, view_rect.right - view_rect.left,
                   view_rect.bottom - view_rect.top, FALSE);
    move(w, kStatusLineId, pad, bottom + dpi_scale(6), client.right - 2 * pad, dpi_scale(28));
    InvalidateRect(w, nullptr, FALSE);
}

void paint_owner_button(const DRAWITEMSTRUCT* di) {
    bool hot = GetPropW(di->hwndItem, L"hot") != nullptr;
    HBRUSH face = CreateSolidBrush(hot ? palette(7) : palette(2));
    FillRect(di->hDC, &di->rcItem, face);
    DeleteObject(face);
    HBRUSH edge = CreateSolidBrush(palette(4));
    FrameRect(di->hDC, &di->rcItem, edge);
    DeleteObject(edge);
    wchar_t text[128] = {};
    GetWindowTextW(di->hwndItem, text, 128);
    SetBkMode(di->hDC, TRANSPARENT);
    SetTextColor(di->hDC, hot ? palette(3) : palette(5));
    HGDIOBJ old = SelectObject(di->hDC, ui_font);
    RECT r = di->rcItem;
    DrawTextW(di->hDC, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(di->hDC, old);
}

void paint_window_background(HDC dc, const RECT& client) { fill_vertical_gradient(dc, client, palette(0), palette(1)); }

void paint_letter_row(const DRAWITEMSTRUCT* di) { FillRect(di->hDC, &di->rcItem, field_brush); }

void show_view_area() {
    if (view_host_window) ShowWindow(view_host_window, SW_SHOW);
}

void rebuild_letter_list() {}
void deselect_letter() {}
void trash_selected() {}
void show_letter() {}
void start_view() {}
void sync_view_bounds() {}
void set_view_background(COLORREF) {}

bool tw_vorn_is_ready() { return false; }
void start_update_check() {}
void start_wallet_status_job() {}
void start_balance_job() {}
void publish_toll_record() {}
void start_skrit_inbox() {}
void start_toll_check() {}
void refresh_letters(bool) {}
void fill_account_combo() {}
void fill_folder_list() {}

void choose_pay_as() {}
void update_identity_panel() {}
std::vector<std::string> build_identities() { return {user, "", ""}; }
void paint_identity_row(HDC dc, const RECT& box, const std::wstring& text, int, int) {
    RECT r = box;
    DrawTextW(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}
void paint_spend_line(HDC, const RECT&) {}
bool hit_copy_glyph(POINT, int*) { return false; }
void copy_identity(int) {}
bool hit_refresh_glyph(POINT) { return false; }
bool hit_attachment_chip(POINT) { return false; }
void open_attachment_at(POINT) {}

void migrate_run_value() {}
int apply_rules() { return 0; }
void flush_server_moves() {}
