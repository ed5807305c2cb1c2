// The people picker beside the write window: contacts of a tab put into its To or CC field.
#include "dialogs/contacts_win.h"

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "dialogs/contact_book.h"
#include "dialogs/dialog_paint_win.h"
#include "dialogs/owned_window_win.h"
#include "dialogs/people_picker_size.h"
#include "dialogs/popup_kit_win.h"
#include "dialogs/recipients.h"
#include "dialogs/write_window_win.h"
#include "mail/mail_settings.h"
#include "ui/controls_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/owner_button_win.h"
#include "ui/people_picker_ids.h"
#include "ui/program_globals_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"
#include "ui/write_window_ids.h"

#include <algorithm>
#include <mutex>

namespace {

int s(int px) { return dpi_scale(px); }

// Null while the picker is closed, so callers must check it or rely on people_rows being
// consistent.
HWND list_box() { return people_window ? GetDlgItem(people_window, people_id::list) : nullptr; }

void say_if_empty() {
    if (people_rows.empty()) set_status(people_tab ? "No Skrit contacts yet." : "No email contacts yet.");
}

// Places the children from the current client size. At 96 DPI and a client height of 480, b is
// 432: the list runs from 96 to 420 and the buttons from 432 to 464, leaving 16 below. The lower
// limits of 80 and 48 keep the list from getting a negative size.
void layout_people_window(HWND w) {
    RECT c;
    GetClientRect(w, &c);
    auto at = [w](int id, int x, int y, int cx, int cy) {
        SetWindowPos(GetDlgItem(w, id), nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    at(people_id::emails_tab, s(16), s(56), s(120), s(32));
    at(people_id::skrits_tab, s(144), s(56), s(120), s(32));
    // The other calls keep the stacking order; this one raises both tabs above their siblings
    // without moving or resizing them.
    for (int id : {people_id::emails_tab, people_id::skrits_tab})
        SetWindowPos(GetDlgItem(w, id), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    int b = c.bottom - s(48);
    at(people_id::list, s(16), s(96), std::max(static_cast<int>(c.right) - s(32), s(80)), std::max(b - s(108), s(48)));
    at(people_id::add_to, s(16), b, s(90), s(32));
    at(people_id::add_cc, s(114), b, s(90), s(32));
    at(people_id::close, s(212), b, s(90), s(32));
}

// Runs after a drag and again on destruction. A plain move, or a close after the size was already
// stored, finds the same size and writes nothing.
void remember_people_size(HWND w) {
    RECT r;
    if (!GetWindowRect(w, &r)) return;
    int ww = r.right - r.left, wh = r.bottom - r.top;
    if (!people_size_worth_storing(ww, wh, pick_w, pick_h, s)) return;
    // The two sides change and are saved under one lock, so no other holder of state_mutex sees a
    // new width with an old height.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    pick_w = ww;
    pick_h = wh;
    save_state();
}

// Draws one row as a card with one or two lines of text. people_rows holds positions in contacts,
// not contacts, so both the row and the position it leads to are range checked.
void paint_people_row(const DRAWITEMSTRUCT* di) {
    // Windows sends item -1 for an empty list box, which has no contact to draw.
    if (di->itemID == static_cast<UINT>(-1) || di->itemID >= people_rows.size()) return;
    Contact c;
    {
        // The contact is copied so that the drawing below runs without the lock.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        size_t index = people_rows[di->itemID];
        if (index >= contacts.size()) return;
        c = contacts[index];
    }
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    fill_solid(dc, r, mix_third(palette(0), palette(1)));
    RECT in{r.left + s(8), r.top + s(4), r.right - s(8), r.bottom - s(4)};
    bool selected = (di->itemState & ODS_SELECTED) != 0;
    // Unselected rows cycle through three faces by row number: rows 0, 3 and 6 share one, rows 1,
    // 4 and 7 the next.
    COLORREF face = selected ? mix_third(palette(1), palette(2))
                    : di->itemID % 3 == 0 ? palette(2)
                    : di->itemID % 3 == 1 ? mix_third(palette(2), palette(3))
                                          : mix_third(palette(2), palette(1));
    fill_solid(dc, in, face);
    frame_solid(dc, in, palette(selected ? 7 : 4));
    SetBkMode(dc, TRANSPARENT);
    const std::string& address = people_tab ? c.paymail : c.email;
    // The first line falls back from the name to the address of the current tab, then to a fixed
    // word.
    std::wstring first = from_utf8(!c.name.empty() ? c.name : !address.empty() ? address : std::string("Contact"));
    RECT line{in.left + s(10), in.top + s(4), in.right - s(10), in.top + s(24)};
    HGDIOBJ old = SelectObject(dc, ui_font);
    SetTextColor(dc, palette(5));
    DrawTextW(dc, first.c_str(), -1, &line, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    // Without a name the address is already on the first line, so a second line would show it
    // twice.
    if (!c.name.empty() && !address.empty()) {
        RECT second{line.left, line.bottom, line.right, in.bottom - s(3)};
        SelectObject(dc, small_font);
        SetTextColor(dc, palette(6));
        std::wstring a = from_utf8(address);
        DrawTextW(dc, a.c_str(), -1, &second, DT_SINGLELINE | DT_TOP | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    // The device context belongs to the list box and must get its earlier font back.
    SelectObject(dc, old);
}

// Takes the selected row through people_rows to a contact, picks the address for the tab and
// appends it to the To or CC text of the write window.
void add_to_field(bool cc) {
    LRESULT row = SendMessageW(list_box(), LB_GETCURSEL, 0, 0);
    if (row == LB_ERR || static_cast<size_t>(row) >= people_rows.size()) {
        set_status("Select a contact.");
        return;
    }
    Contact c;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        size_t index = people_rows[static_cast<size_t>(row)];
        // The contact list may have become shorter since the rows were built; such a row is
        // ignored.
        if (index >= contacts.size()) return;
        c = contacts[index];
    }
    std::string address = people_tab ? c.paymail : c.email;
    // On the Skrit tab the email field wins over the paymail when it holds one of the user's own
    // paymails on another host.
    if (people_tab) {
        std::string own = bare_address(c.email);
        if (is_other_host_own_paymail(own)) address = own;
    }
    if (address.empty()) {
        set_status(people_tab ? "That contact has no paymail." : "That contact has no email.");
        return;
    }
    if (write_window) {
        int id = cc ? write_id::cc : write_id::to;
        set_dialog_text(write_window, id, append_recipient(dialog_text(write_window, id), address));
    }
    set_status(cc ? "Added to CC." : "Added to To.");
}

// address_book_message sees each message first, and what it handles never reaches the switch.
// Messages left over by both go to DefWindowProcW.
LRESULT CALLBACK people_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (address_book_message(w, msg, wp, lp, people_id::list, paint_people_row, 6, &result)) return result;
    switch (msg) {
    case WM_DESTROY:
        // The window still has its rectangle during WM_DESTROY, so this is the last chance to read
        // its size.
        remember_people_size(w);
        if (people_window == w) people_window = nullptr;
        return 0;
    case WM_SIZE:
        layout_people_window(w);
        return 0;
    case WM_EXITSIZEMOVE:
        remember_people_size(w);
        return 0;
    case WM_GETMINMAXINFO:
        // These limits equal the thresholds of people_open_size, so at an unchanged DPI a size
        // reached by dragging is not replaced by the default at the next opening.
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {s(320), s(280)};
        return 0;
    case WM_CTLCOLORLISTBOX:
        return colour_child(wp, 0, window_brush);
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case people_id::close: DestroyWindow(w); return 0;
        case people_id::emails_tab:
        case people_id::skrits_tab:
            // The flag must change before fill_people_list, which chooses the rows by it.
            // popup_selection holds a second copy that has to stay in step.
            people_tab = LOWORD(wp) == people_id::skrits_tab;
            popup_selection.picker_skrit = people_tab;
            fill_people_list();
            InvalidateRect(GetDlgItem(w, people_id::emails_tab), nullptr, FALSE);
            InvalidateRect(GetDlgItem(w, people_id::skrits_tab), nullptr, FALSE);
            say_if_empty();
            return 0;
        case people_id::add_to: add_to_field(false); return 0;
        case people_id::add_cc: add_to_field(true); return 0;
        }
        break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

// Rebuilds people_rows even while the picker is closed, then gives the list box the same number of
// items. Painting and adding look rows up by list position, so the two must be refreshed together
// whenever contacts or the tab change.
void fill_people_list() {
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        people_rows = contact_rows_for(contacts, people_tab);
    }
    HWND list = list_box();
    if (!list) return;
    refill_owner_list(list, people_rows.size(), s(56));
}

// Needs an open write window, since that is where the addresses go. A picker that is already open
// only comes to the front and keeps its tab and rows.
void open_people_picker(HWND owner) {
    if (!write_window) return;
    if (people_window) {
        SetForegroundWindow(people_window);
        return;
    }
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!register_class_once(L"PennartPeople", people_wnd_proc, 0, big_icon)) return;
    PeopleSize size = people_open_size(pick_w, pick_h, s);
    // The first tab follows the mode of the write window, and is set before the rows are filled.
    people_tab = skrit_mode;
    popup_selection.picker_skrit = people_tab;
    RECT o{0, 0, 0, 0};
    if (owner) GetWindowRect(owner, &o);
    HWND w = CreateWindowExW(WS_EX_COMPOSITED | WS_EX_DLGMODALFRAME, L"PennartPeople", L"Contacts",
                             WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, o.right + s(12), o.top, size.w, size.h, owner,
                             nullptr, module, nullptr);
    if (!w) return;
    // Must be set before fill_people_list, because list_box finds the control through this
    // pointer.
    people_window = w;
    make_button(w, people_id::emails_tab, L"Emails", 0, 0, s(120), s(32));
    make_button(w, people_id::skrits_tab, L"Skrits", 0, 0, s(120), s(32));
    // The 10 x 10 size is only a placeholder; layout_people_window gives the list its real bounds.
    HWND list = CreateWindowExW(
        0, L"LISTBOX", L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_NOTIFY, 0, 0,
        10, 10, w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(people_id::list)), module, nullptr);
    subclass_hand_cursor(list);
    make_button(w, people_id::add_to, L"To", 0, 0, s(90), s(32));
    make_button(w, people_id::add_cc, L"CC", 0, 0, s(90), s(32));
    make_button(w, people_id::close, L"Close", 0, 0, s(90), s(32));
    fill_people_list();
    set_font_on_children(w);
    // Children are laid out and the window is placed while it is still hidden, so it appears
    // finished and in its final position.
    layout_people_window(w);
    place_popup(w);
    ShowWindow(w, SW_SHOW);
    apply_window_frame(w);
    say_if_empty();
}
