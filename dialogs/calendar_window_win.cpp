/*
 * Shows a month as clickable day cells and lets the user edit the note of the selected day. The
 * month, the selected date and the cell rectangles live in file-level variables, so month and
 * selection outlast the window. Painting computes the grid and records where each day was drawn; a
 * click is looked up in those rectangles, changes the selection and loads its note. Saving writes
 * the note field back under the selected date and then the whole state. calendar_notes is read and
 * changed under state_mutex.
 */
#include "dialogs/calendar_window_win.h"

#include <windowsx.h>

#include <ctime>
#include <mutex>
#include <string>

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "dialogs/calendar_grid.h"
#include "dialogs/owned_window_win.h"
#include "letters/calendar_notice.h"
#include "ui/calendar_window_ids.h"
#include "ui/controls_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"

namespace {

HWND calendar_window = nullptr;
// Year 0 means that no month has been chosen yet; cal_month is an index into kMonthNames plus one,
// so it must be 1 to 12 before painting.
int cal_year = 0, cal_month = 0;
std::string cal_selected;
// Written by paint_calendar and read by click_day, in client pixels after scaling; an empty
// rectangle marks a position without a day.
RECT cal_cells[42];

void today(int& y, int& m, int& d) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    // tm_year counts from 1900 and tm_mon from 0, while the grid functions take the full year and
    // months 1 to 12.
    y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void draw_centred(HDC dc, const std::wstring& text, RECT r, COLORREF colour) {
    SetTextColor(dc, colour);
    // DT_VCENTER works only together with DT_SINGLELINE. The rectangle comes by value because
    // DrawTextW wants one it may write to.
    DrawTextW(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void paint_calendar(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    fill(dc, client, palette(0));
    int ty, tm, td;
    today(ty, tm, td);
    if (cal_year == 0) cal_year = ty, cal_month = tm;
    HGDIOBJ old_font = SelectObject(dc, ui_font);
    SetBkMode(dc, TRANSPARENT);
    std::wstring title = std::wstring(kMonthNames[cal_month - 1]) + L" " + std::to_wstring(cal_year);
    draw_centred(dc, title, {dpi_scale(60), dpi_scale(12), dpi_scale(350), dpi_scale(40)}, palette(5));
    for (int k = 0; k < 7; ++k)
        draw_centred(dc, kWeekdayNames[k], {dpi_scale(16 + 52 * k), dpi_scale(52), dpi_scale(16 + 52 * (k + 1)), dpi_scale(70)},
                     palette(6));
    // With no day selected, today is taken when its month is shown, otherwise the 1st.
    if (cal_selected.empty())
        cal_selected = calendar_date_text(cal_year, cal_month, cal_year == ty && cal_month == tm ? td : 1);
    std::array<int, 42> grid = month_grid(cal_year, cal_month);
    // Held through the loop because note_of_date walks calendar_notes for each day drawn.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    for (int c = 0; c < 42; ++c) {
        int d = grid[static_cast<size_t>(c)];
        if (d == 0) {
            cal_cells[c] = RECT{0, 0, 0, 0};
            continue;
        }
        int col = c % 7, row = c / 7;
        // Cells sit 52 by 34 apart with a gap of 4: position 10 is column 3, row 1, so before
        // scaling it spans 172 to 220 across and 110 to 140 down.
        RECT r{dpi_scale(16 + 52 * col), dpi_scale(76 + 34 * row), dpi_scale(16 + 52 * (col + 1) - 4),
               dpi_scale(76 + 34 * (row + 1) - 4)};
        cal_cells[c] = r;
        std::string date = calendar_date_text(cal_year, cal_month, d);
        bool selected = date == cal_selected;
        fill(dc, r, palette(selected ? 7 : 2));
        draw_centred(dc, std::to_wstring(d), r, palette(selected ? 0 : 5));
        // The corner mark depends on the text, not on the entry: a day saved with an empty note
        // gets none.
        if (!note_of_date(calendar_notes, date).empty())
            fill(dc, {r.right - dpi_scale(8), r.top + dpi_scale(4), r.right - dpi_scale(3), r.top + dpi_scale(9)},
                 palette(selected ? 0 : 7));
    }
    SelectObject(dc, old_font);
    EndPaint(w, &ps);
}

bool click_day(HWND w, POINT pt) {
    std::array<int, 42> grid = month_grid(cal_year, cal_month);
    for (int c = 0; c < 42; ++c) {
        // The rectangles date from the last paint while the grid is computed from the current
        // month, hence the separate test for a position without a day below.
        if (IsRectEmpty(&cal_cells[c]) || !PtInRect(&cal_cells[c], pt)) continue;
        int d = grid[static_cast<size_t>(c)];
        if (d < 1) return false;
        cal_selected = calendar_date_text(cal_year, cal_month, d);
        load_calendar_note(w);
        InvalidateRect(w, nullptr, FALSE);
        return true;
    }
    return false;
}

void save_note(HWND w) {
    if (!is_calendar_date(cal_selected)) {
        set_status("Pick a day.");
        return;
    }
    bool saved;
    {
        // One lock spans the change and the save, so no other holder of state_mutex can alter the
        // notes in between.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        set_note_of_date(calendar_notes, cal_selected, dialog_text(w, calendar_id::note));
        saved = save_state_checked();
    }
    // the note stays in memory either way; the next save writes it
    set_status(saved ? "Note saved." : "The note could not be saved.");
    InvalidateRect(w, nullptr, FALSE);
}

}  // namespace

void load_calendar_note(HWND w) {
    std::string note;
    {
        // The lock covers only the lookup; the copied note goes into the control after it is
        // released.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        note = note_of_date(calendar_notes, cal_selected);
    }
    set_dialog_text(w, calendar_id::note, note);
}

LRESULT CALLBACK calendar_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (handle_close_messages(w, msg, &calendar_window)) return 0;
    switch (msg) {
    case WM_CREATE:
        make_button(w, calendar_id::previous_month, L"<", dpi_scale(16), dpi_scale(12), dpi_scale(36), dpi_scale(28));
        make_button(w, calendar_id::next_month, L">", dpi_scale(360), dpi_scale(12), dpi_scale(36), dpi_scale(28));
        make_edit(w, calendar_id::note, ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, dpi_scale(16),
                  dpi_scale(300), dpi_scale(380), dpi_scale(90));
        make_button(w, calendar_id::save_note, L"Save note", dpi_scale(16), dpi_scale(400), dpi_scale(120),
                    dpi_scale(32));
        make_button(w, calendar_id::close, L"Close", dpi_scale(148), dpi_scale(400), dpi_scale(100), dpi_scale(32));
        // Relies on cal_selected, which open_calendar_window sets before it creates the window.
        load_calendar_note(w);
        return 0;
    case WM_PAINT:
        paint_calendar(w);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased: paint_calendar fills the whole client area itself, and
        // a separate erase would flicker.
        return 1;
    case WM_LBUTTONUP:
        if (click_day(w, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) return 0;
        break;
    case WM_DRAWITEM:
        paint_owner_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return 1;
    case WM_CTLCOLOREDIT:
        return colour_child(wp, 3, field_brush);
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case calendar_id::previous_month:
        case calendar_id::next_month:
            // Only the shown month moves. cal_selected and the note field stay, so Save note still
            // writes to the selected day even when it is out of view.
            step_month(cal_year, cal_month, LOWORD(wp) == calendar_id::previous_month ? -1 : 1);
            InvalidateRect(w, nullptr, FALSE);
            return 0;
        case calendar_id::save_note:
            save_note(w);
            return 0;
        case calendar_id::close:
            DestroyWindow(w);
            return 0;
        }
        break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

void open_calendar_window(HWND owner) {
    // Runs on the first opening only; later ones return to the month and day left behind. It must
    // come before creation, since WM_CREATE loads the selected day's note.
    if (cal_year == 0) {
        int d;
        today(cal_year, cal_month, d);
        cal_selected = calendar_date_text(cal_year, cal_month, d);
    }
    if (calendar_window) {
        SetForegroundWindow(calendar_window);
        return;
    }
    if (!create_owned_window(&calendar_window, L"PennartCal", calendar_wnd_proc, L"Calendar", owner, 70, 40, 430, 520))
        return;
    load_calendar_note(calendar_window);
    ShowWindow(calendar_window, SW_SHOW);
}
