/*
 * Keeps the list box in step with the model and turns mouse input on it into ticks, selection and
 * drops. Two hops lead from a row to its letter: the row number picks an index in row_map, and
 * that index picks a letter in current_view_letters(). The list box and row_map must therefore
 * change together: rebuild_letter_list refills both, and refresh_letter_rows removes the same rows
 * from both. letter_list_proc stands in front of the list box's own procedure and carries a drag
 * from button down to button up in three shared variables.
 */
#include "ui/letter_list_win.h"

#include <windowsx.h>

#include <mutex>
#include <string>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "ui/layout_needs_win.h"
#include "ui/letter_views.h"
#include "ui/letter_actions.h"
#include "ui/letter_actions_win.h"
#include "ui/main_window_ids.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"
#include "ui/view_state.h"

namespace {

// The list box's own procedure, to which letter_list_proc passes what it doesn't handle. Non-null
// also marks the list as already subclassed.
WNDPROC list_box_proc = nullptr;
// The row pressed outside the tick strip, or -1 when no press is pending. `dragging` turns true
// only after the pointer has left the threshold around drag_origin.
int drag_row = -1;
bool dragging = false;
POINT drag_origin{};

HWND letter_list() { return main_window ? GetDlgItem(main_window, kLetterListId) : nullptr; }

// Whether the rows of the current box show copies whose marks live in the stored lists.
bool box_shows_copies() { return current_box == 3 || current_box == 5 || current_box == 6; }

// Where the view shows drafts or copies, a tick set on the view's letter alone would be lost when
// the view is built again, so it is carried on to the stored letter.
void set_tick(Letter& letter, bool on) {
    letter.ticked = on;
    if (current_box == 4) sync_draft_tick(letter);
    else if (box_shows_copies()) spread_tick(letter);
}

}  // namespace

void rebuild_letter_list() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    HWND list = letter_list();
    if (!list) return;
    // The selected letter itself is kept, not its row number, so a letter that arrives or leaves
    // above it never moves the selection onto another letter.
    int selected_index = selected_letter_index();
    bool had_selection = selected_index >= 0;
    // A full copy, because the view may be rebuilt below and a pointer into the old vector would
    // not survive that.
    Letter selected;
    if (had_selection) selected = current_view_letters()[static_cast<size_t>(selected_index)];
    // Stops the list from painting while it is emptied and filled. It must be switched on again
    // before leaving, and the RedrawWindow at the end then shows the result.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    if (current_box == 4) build_drafts_view();
    else if (current_box == 3) build_sent_view();
    else if (current_box == 5 || current_box == 6) build_filed_view();
    std::vector<Letter>& view = current_view_letters();
    // row_map[row] is an index into `view`: with row_map {4, 1} the top row shows view[4] and the
    // second view[1]. It is made after the view is built, since the indexes hold for that content
    // only.
    row_map = view_rows(view, current_view_context(), sort);
    // Room for every row at once: grown a few rows at a time, a list of many thousand letters
    // would be copied over and over while it fills.
    SendMessageW(list, LB_INITSTORAGE, static_cast<WPARAM>(row_map.size()), static_cast<LPARAM>(row_map.size() * 4));
    for (uint64_t index : row_map) {
        // The text is a placeholder; paint_letter_row finds the letter through row_map by its row
        // number.
        LRESULT row = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L" "));
        // the letter's place in its list, for tools that read the order back
        if (row >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(index));
    }
    int keep = row_of_letter(view, row_map, had_selection ? &selected : nullptr);
    // A row of -1 clears the selection. Setting it from code sends no LBN_SELCHANGE, so the letter
    // view isn't refreshed from here.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(keep), 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
}

void refresh_letter_rows(const std::vector<uint64_t>& changed) {
    // Deleting a row moves the rows below it, so past this many a refill is cheaper.
    constexpr size_t kMostRowsDeleted = 256;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    HWND list = letter_list();
    if (!list) return;
    // Removing single rows works only while the list box and row_map agree row for row; a
    // differing count means they don't, and everything is filled again.
    if (current_box == 4 || box_shows_copies() ||
        static_cast<size_t>(SendMessageW(list, LB_GETCOUNT, 0, 0)) != row_map.size()) {
        rebuild_letter_list();
        return;
    }
    const std::vector<Letter>& view = current_view_letters();
    const std::vector<size_t> leaving = rows_leaving_view(view, row_map, changed, current_view_context());
    if (leaving.size() > kMostRowsDeleted) {
        rebuild_letter_list();
        return;
    }
    // Taken before any row goes, and as an index into the view, which the removal of rows doesn't
    // change.
    const int selected = selected_letter_index();
    // Works from the last row up, as each deletion shifts the rows below it. With rows 2 and 5
    // leaving, 5 goes first and 2 is still right; the other way round, the old row 5 would have
    // become row 4.
    for (auto row = leaving.rbegin(); row != leaving.rend(); ++row) {
        SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(*row), 0);
        row_map.erase(row_map.begin() + static_cast<std::ptrdiff_t>(*row));
    }
    // Marks by view index, so one pass over the rows is enough, with no search through `changed`
    // for each row.
    std::vector<bool> repaint(view.size(), false);
    for (uint64_t i : changed)
        if (i < view.size()) repaint[i] = true;
    // Stays -1 when nothing was selected or the selected letter's row has just been deleted.
    int keep = -1;
    for (size_t row = 0; row < row_map.size(); ++row) {
        const uint64_t i = row_map[row];
        if (selected >= 0 && i == static_cast<uint64_t>(selected)) keep = static_cast<int>(row);
        RECT r;
        if (i < view.size() && repaint[i] &&
            SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
            InvalidateRect(list, &r, FALSE);
    }
    // LB_GETCURSEL also gives -1 for no selection, so the comparison holds in that case too.
    if (keep != SendMessageW(list, LB_GETCURSEL, 0, 0)) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(keep), 0);
}

// Returns -1 for no list, no selection, a row beyond row_map or an index beyond the view, so a
// result of 0 or more can be used on the view at once.
int selected_letter_index() {
    HWND list = letter_list();
    if (!list) return -1;
    LRESULT row = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (row < 0 || static_cast<size_t>(row) >= row_map.size()) return -1;
    uint64_t index = row_map[static_cast<size_t>(row)];
    return index < current_view_letters().size() ? static_cast<int>(index) : -1;
}

// The pointer leads into the view's vector and must not be kept past a rebuild of that view.
const Letter* selected_view_letter() {
    if (current_box == 4) return nullptr;  // a draft has no marks
    int index = selected_letter_index();
    return index < 0 ? nullptr : &current_view_letters()[static_cast<size_t>(index)];
}

// Walks row_map and not the view, so a letter that has no row is passed over.
void tick_all(bool on) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    std::vector<Letter>& view = current_view_letters();
    for (uint64_t index : row_map)
        if (index < view.size()) set_tick(view[index], on);
    if (HWND list = letter_list()) InvalidateRect(list, nullptr, FALSE);
}

void deselect_letter() {
    if (!main_window || compose_mode || selected_letter_index() < 0) return;
    // Clearing the selection from code raises no LBN_SELCHANGE, so show_letter has to be called by
    // hand.
    SendMessageW(letter_list(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    show_letter();
    layout_main_window(main_window);
}

void fill_folder_list() {
    HWND folders = main_window ? GetDlgItem(main_window, main_id::folder_list) : nullptr;
    if (!folders) return;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    SendMessageW(folders, LB_RESETCONTENT, 0, 0);
    // Stays -1 outside box 6 or when the open folder is no longer in `shelves`; the reset list
    // then keeps no selection.
    int open_row = -1;
    for (size_t i = 0; i < shelves.size(); ++i) {
        std::wstring name = from_utf8(shelves[i].name);
        SendMessageW(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (current_box == 6 && shelves[i].id == open_shelf_id) open_row = static_cast<int>(i);
    }
    if (open_row >= 0) SendMessageW(folders, LB_SETCURSEL, static_cast<WPARAM>(open_row), 0);
}

void subclass_letter_list(HWND list) {
    // A second run would store letter_list_proc as the procedure to pass on to, and it would then
    // call itself without end.
    if (!list || list_box_proc) return;
    list_box_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(letter_list_proc)));
}

LRESULT CALLBACK letter_list_proc(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
    auto pass = [&] { return CallWindowProcW(list_box_proc, list, msg, wp, lp); };
    auto row_at = [list](POINT pt, bool* on_row) {
        // The answer packs the nearest row into the low word and a non-zero high word for a point
        // outside the client area. The count check also refuses the row given for an empty list.
        LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
        *on_row = HIWORD(hit) == 0 && LOWORD(hit) < SendMessageW(list, LB_GETCOUNT, 0, 0);
        return static_cast<int>(LOWORD(hit));
    };
    switch (msg) {
    case WM_PAINT:
        // Outside skrit_mode the list box does its own painting.
        if (!skrit_mode) break;
        {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(list, &ps);
            RECT client;
            GetClientRect(list, &client);
            FillRect(dc, &client, field_brush ? field_brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
            int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
            for (int row = 0; row < count; ++row) {
                RECT r, meet;
                if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) == LB_ERR)
                    continue;
                // Rows that don't touch the area to be painted are skipped.
                if (!IntersectRect(&meet, &r, &ps.rcPaint)) continue;
                // The painter expects the structure an owner-drawn list box sends, so one is
                // filled by hand for each row.
                DRAWITEMSTRUCT di{};
                di.CtlType = ODT_LISTBOX;
                di.CtlID = kLetterListId;
                di.itemID = static_cast<UINT>(row);
                di.itemState = row == selected ? ODS_SELECTED : 0;
                di.hwndItem = list;
                di.hDC = dc;
                di.rcItem = r;
                paint_letter_row(&di);
            }
            EndPaint(list, &ps);
            return 0;
        }
    case WM_ERASEBKGND:
        // No fill while the splitter is dragged, yet 1 is returned in both cases to say that the
        // background is done.
        if (!splitter_dragging) {
            RECT client;
            GetClientRect(list, &client);
            FillRect(reinterpret_cast<HDC>(wp), &client,
                     field_brush ? field_brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
        return 1;
    case WM_SETCURSOR: {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(list, &pt);
        bool on_row = false;
        row_at(pt, &on_row);
        if (on_row) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            // TRUE ends the cursor handling here; passed on, the message would set the default
            // cursor again.
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        bool on_row = false;
        int row = row_at(pt, &on_row);
        if (!on_row) {
            deselect_letter();
            return 0;
        }
        // Left of 32 scaled units lies the tick strip. A press to its right only prepares a drag
        // and still goes to the list box, which selects the row; a press in the strip returns 0
        // and leaves the selection alone.
        if (pt.x >= dpi_scale(32)) {
            drag_row = row;
            dragging = false;
            drag_origin = pt;
            break;
        }
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        std::vector<Letter>& view = current_view_letters();
        if (static_cast<size_t>(row) < row_map.size() && row_map[static_cast<size_t>(row)] < view.size()) {
            Letter& letter = view[row_map[static_cast<size_t>(row)]];
            set_tick(letter, !letter.ticked);
            RECT r;
            if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
                InvalidateRect(list, &r, FALSE);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if ((wp & MK_LBUTTON) && drag_row >= 0 && !dragging) {
            int dx = GET_X_LPARAM(lp) - drag_origin.x, dy = GET_Y_LPARAM(lp) - drag_origin.y;
            int threshold = dpi_scale(6);
            // The move must exceed the threshold: if it is 6 pixels, a shift of 6 is still a click
            // and 7 starts the drag.
            if (dx > threshold || dx < -threshold || dy > threshold || dy < -threshold) {
                dragging = true;
                // With the capture, the button up arrives here even when the pointer is over
                // another window.
                SetCapture(list);
            }
        }
        break;
    case WM_LBUTTONUP: {
        if (!dragging) {
            drag_row = -1;
            break;
        }
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case then
        // finds no drag to cancel.
        dragging = false;
        int row = drag_row;
        drag_row = -1;
        ReleaseCapture();
        if (row < 0 || static_cast<size_t>(row) >= row_map.size()) return 0;
        int index = static_cast<int>(row_map[static_cast<size_t>(row)]);
        POINT screen;
        GetCursorPos(&screen);
        HWND target = WindowFromPoint(screen);
        // The control id under the pointer decides the target; over anything but Inbox, Archive or
        // the folder list nothing is filed.
        int id = target ? GetDlgCtrlID(target) : 0;
        if (id == main_id::inbox) {
            file_letter(index, 0, {});
        } else if (id == main_id::archive) {
            file_letter(index, 1, {});
        } else if (id == main_id::folder_list) {
            POINT pt = screen;
            ScreenToClient(target, &pt);
            LRESULT hit = SendMessageW(target, LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            if (HIWORD(hit) == 0 && LOWORD(hit) < shelves.size()) file_letter(index, 2, shelves[LOWORD(hit)].id);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // a lost capture ends the drag as if nothing was dropped
        if (dragging && reinterpret_cast<HWND>(lp) != list) dragging = false, drag_row = -1;
        break;
    }
    return pass();
}
