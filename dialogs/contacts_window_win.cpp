// The contacts window: the address book in two tabs, with Add, Remove, From letter and Write.
#include "dialogs/contacts_win.h"

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "dialogs/contact_book.h"
#include "dialogs/dialog_paint_win.h"
#include "dialogs/owned_window_win.h"
#include "dialogs/popup_kit_win.h"
#include "dialogs/write_window_win.h"
#include "ui/contacts_window_ids.h"
#include "ui/controls_win.h"
#include "ui/gdi_keep_win.h"
#include "ui/letter_list_win.h"
#include "ui/letter_views.h"
#include "ui/main_window_parts_win.h"
#include "ui/owner_button_win.h"
#include "ui/program_globals_win.h"
#include "ui/wallet_jobs_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"
#include "wallet/tw_vorn_session.h"

#include <algorithm>
#include <mutex>

namespace {

// The window procedure the labels had before subclassing. One variable serves them all because
// they share the STATIC class.
WNDPROC static_proc = nullptr;

int s(int px) { return dpi_scale(px); }

// Null while contacts_window is unset, which is how fill_contacts_list knows there is nothing to
// fill.
HWND item(int id) { return contacts_window ? GetDlgItem(contacts_window, id) : nullptr; }

// The address field of the shown tab; adding, writing and From letter go through it, so they leave
// the hidden field alone.
int tab_edit() { return contacts_tab ? contacts_id::paymail : contacts_id::email; }

LRESULT CALLBACK contacts_label_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) {
        // The label's background is painted from the window body behind it instead of the plain
        // STATIC fill; everything else goes to the old procedure.
        paint_body_behind(w, reinterpret_cast<HDC>(wp), nullptr);
        return 1;
    }
    return CallWindowProcW(static_proc, w, msg, wp, lp);
}

// Makes a label and its edit field, both hidden when `visible` is false. The x positions and sizes
// are provisional: layout_contacts_window places them again.
void add_contact_field(HWND w, const wchar_t* label, int label_id, int edit_id, int y, bool visible) {
    HWND l = CreateWindowExW(0, L"STATIC", label, WS_CHILD | (visible ? WS_VISIBLE : 0) | SS_NOPREFIX, s(18), y + s(2),
                             s(70), s(22), w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(label_id)),
                             GetModuleHandleW(nullptr), nullptr);
    WNDPROC old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(l, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(contacts_label_proc)));
    if (!static_proc) static_proc = old;
    HWND e = make_edit(w, edit_id, 0, s(92), y, s(396), s(24));
    if (!visible) ShowWindow(e, SW_HIDE);
}

void place_contact_field(int label_id, int edit_id, int y, int w) {
    SetWindowPos(item(label_id), nullptr, s(18), y + s(2), s(70), s(22), SWP_NOZORDER | SWP_NOACTIVATE);
    // The edit starts 74 to the right of the label's 18, so taking 74 off the width lines its
    // right edge up with the list's.
    SetWindowPos(item(edit_id), nullptr, s(92), y, w - s(74), s(24), SWP_NOZORDER | SWP_NOACTIVATE);
}

void layout_contacts_window(HWND w) {
    RECT c;
    GetClientRect(w, &c);
    // The lower limits here and on the list height keep sizes positive when the client area is
    // very small.
    int width = std::max(static_cast<int>(c.right) - s(36), s(200));
    auto at = [w](int id, int x, int y, int cx, int cy) {
        SetWindowPos(GetDlgItem(w, id), nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    at(contacts_id::emails_tab, s(18), s(56), s(120), s(32));
    at(contacts_id::skrits_tab, s(146), s(56), s(120), s(32));
    // `at` leaves the stacking order alone, so the tabs are raised in a step of their own that
    // neither moves nor sizes them.
    for (int id : {contacts_id::emails_tab, contacts_id::skrits_tab})
        SetWindowPos(GetDlgItem(w, id), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Laid out from the bottom up: b is the button row, f the name field. Unscaled, a client
    // height of 600 gives b = 552 and f = 476, and the list runs from 96 to 464, 12 above the
    // name.
    int b = c.bottom - s(48), f = b - s(76);
    at(contacts_id::list, s(18), s(96), width, std::max(f - s(108), s(80)));
    place_contact_field(contacts_id::name_label, contacts_id::name, f, width);
    // Email and paymail share one place, because show_contacts_tab shows only one of them at a
    // time.
    place_contact_field(contacts_id::email_label, contacts_id::email, f + s(32), width);
    place_contact_field(contacts_id::paymail_label, contacts_id::paymail, f + s(32), width);
    at(contacts_id::add, s(18), b, s(90), s(32));
    at(contacts_id::remove, s(116), b, s(90), s(32));
    at(contacts_id::from_letter, s(214), b, s(120), s(32));
    at(contacts_id::write, s(342), b, s(70), s(32));
    at(contacts_id::close, s(420), b, s(68), s(32));
}

// Brings the window in line with contacts_tab, which the caller sets first. It empties the three
// fields, so text meant for them must be set after this call.
void show_contacts_tab() {
    popup_selection.contacts_skrit = contacts_tab;
    for (int id : {contacts_id::email, contacts_id::email_label})
        ShowWindow(item(id), contacts_tab ? SW_HIDE : SW_SHOW);
    for (int id : {contacts_id::paymail, contacts_id::paymail_label})
        ShowWindow(item(id), contacts_tab ? SW_SHOW : SW_HIDE);
    for (int id : {contacts_id::name, contacts_id::email, contacts_id::paymail})
        set_dialog_text(contacts_window, id, "");
    InvalidateRect(item(contacts_id::emails_tab), nullptr, FALSE);
    InvalidateRect(item(contacts_id::skrits_tab), nullptr, FALSE);
    fill_contacts_list();
}

void paint_contact_row(const DRAWITEMSTRUCT* di) {
    // An item id of -1 comes from an empty list box asking for its focus to be drawn.
    if (di->itemID == static_cast<UINT>(-1) || di->itemID >= contact_rows.size()) return;
    size_t index = contact_rows[di->itemID];
    Contact c;
    {
        // The contact is copied under the lock and drawn without it. The index is tested again
        // because contacts may have shrunk since contact_rows was built.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (index >= contacts.size()) return;
        c = contacts[index];
    }
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    FillRect(dc, &r, field_brush);
    RECT in{r.left + s(6), r.top + s(4), r.right - s(6), r.bottom - s(4)};
    bool selected = (di->itemState & ODS_SELECTED) != 0;
    fill_solid(dc, in, selected ? mix_third(palette(1), palette(2)) : (di->itemID % 2) ? mix_third(palette(2), palette(3)) : palette(2));
    frame_solid(dc, in, palette(selected ? 7 : 4));
    SetBkMode(dc, TRANSPARENT);
    // Two lines of 18, 20 apart, begin 10 below the row's top and end at 48, inside the row height
    // of 56 that fill_contacts_list sets.
    int y = in.top + s(6);
    const std::wstring labels[2] = {L"Name", contacts_tab ? L"Paymail" : L"Email"};
    const std::string values[2] = {c.name, contacts_tab ? c.paymail : c.email};
    for (int line = 0; line < 2; ++line, y += s(20)) {
        RECT lr{in.left + s(10), y, in.left + s(74), y + s(18)};
        RECT vr{lr.right + s(8), y, in.right - s(10), y + s(18)};
        HGDIOBJ old = SelectObject(dc, small_font);
        SetTextColor(dc, palette(6));
        DrawTextW(dc, labels[line].c_str(), -1, &lr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, ui_font);
        SetTextColor(dc, palette(5));
        std::wstring v = from_utf8(values[line]);
        DrawTextW(dc, v.c_str(), -1, &vr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        // Puts back the font that was selected before this line, so the device context leaves each
        // pass as it came.
        SelectObject(dc, old);
    }
}

// The selected list row, or -1 when there is none or contact_rows does not reach that far. It is a
// row, not an index into contacts; callers map it through contact_rows.
int selected_row() {
    LRESULT row = SendMessageW(item(contacts_id::list), LB_GETCURSEL, 0, 0);
    return row == LB_ERR || static_cast<size_t>(row) >= contact_rows.size() ? -1 : static_cast<int>(row);
}

void on_select() {
    int row = selected_row();
    if (row < 0) return;
    Contact c;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        size_t index = contact_rows[static_cast<size_t>(row)];
        if (index >= contacts.size()) return;
        c = contacts[index];
    }
    // Both addresses are filled in, the hidden one too; on_add reads only the shown tab's field,
    // so the other cannot be saved by accident.
    set_dialog_text(contacts_window, contacts_id::name, c.name);
    set_dialog_text(contacts_window, contacts_id::email, c.email);
    set_dialog_text(contacts_window, contacts_id::paymail, c.paymail);
}

void on_add() {
    std::string status;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // save_contact sets `status` on success and refusal alike, so it is shown either way,
        // while the state is saved only after a change.
        if (save_contact(contacts, dialog_text(contacts_window, contacts_id::name),
                         dialog_text(contacts_window, tab_edit()), contacts_tab, status))
            save_state();
    }
    // Both windows hold indexes into the same contacts, so each list is rebuilt after a change,
    // here and in on_remove.
    fill_contacts_list();
    fill_people_list();
    set_status(status);
}

void on_remove() {
    int row = selected_row();
    if (row < 0) return;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (remove_contact_address(contacts, contact_rows[static_cast<size_t>(row)], contacts_tab)) save_state();
    }
    fill_contacts_list();
    fill_people_list();
}

void on_from_letter() {
    int index = selected_letter_index();
    std::vector<Letter>& view = current_view_letters();
    if (index < 0 || static_cast<size_t>(index) >= view.size()) {
        set_status("Pick a letter first.");
        return;
    }
    const Letter& letter = view[static_cast<size_t>(index)];
    LetterContact found = contact_from_letter(letter);
    // Tested before the tab is switched, so a letter without an address leaves the typed fields as
    // they were.
    if (found.address.empty()) {
        set_status("That letter has no address.");
        return;
    }
    // The letter's folder decides the tab. Tab first, then show_contacts_tab, then the fields: the
    // call empties them, and tab_edit depends on the tab.
    contacts_tab = letter.folder == "skrit";
    show_contacts_tab();
    set_dialog_text(contacts_window, contacts_id::name, found.name);
    set_dialog_text(contacts_window, tab_edit(), found.address);
}

void on_write() {
    std::string address = trim_blanks(dialog_text(contacts_window, tab_edit()));
    // A typed address wins over the selected row, which is used only when the field is blank.
    if (address.empty()) {
        int row = selected_row();
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (row >= 0 && contact_rows[static_cast<size_t>(row)] < contacts.size()) {
            const Contact& c = contacts[contact_rows[static_cast<size_t>(row)]];
            address = contacts_tab ? c.paymail : c.email;
        }
    }
    if (address.empty()) return;
    // A write window already open for the other kind is not switched over; the user is told to
    // close it. With none open, the view is changed to the tab's kind before the write window
    // opens.
    if (write_window && skrit_mode != contacts_tab) {
        set_status(contacts_tab ? "Close the email you are writing first." : "Close the Skrit you are writing first.");
        return;
    }
    if (!write_window && skrit_mode != contacts_tab) set_skrit_view(contacts_tab);
    open_write_window(main_window ? main_window : contacts_window, address, false, "", "");
}

LRESULT CALLBACK contacts_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    // The shared handler gets each message first; when it takes one, its `result` is the answer
    // and the cases below are not reached.
    if (address_book_message(w, msg, wp, lp, contacts_id::list, paint_contact_row, 5, &result)) return result;
    switch (msg) {
    case WM_DESTROY:
        // Clears the handle only when it is this window's; item() then gives null and a later
        // opening creates a new window.
        if (contacts_window == w) contacts_window = nullptr;
        return 0;
    case WM_SIZE:
        layout_contacts_window(w);
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return colour_child(wp, 3, field_brush);
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case contacts_id::close: DestroyWindow(w); return 0;
        case contacts_id::emails_tab:
        case contacts_id::skrits_tab:
            contacts_tab = LOWORD(wp) == contacts_id::skrits_tab;
            show_contacts_tab();
            return 0;
        case contacts_id::list:
            // The list sends other notifications under the same id; only a changed selection
            // refills the fields.
            if (HIWORD(wp) == LBN_SELCHANGE) on_select();
            return 0;
        case contacts_id::add: on_add(); return 0;
        case contacts_id::remove: on_remove(); return 0;
        case contacts_id::from_letter: on_from_letter(); return 0;
        case contacts_id::write: on_write(); return 0;
        }
        break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

void fill_contacts_list() {
    HWND list = item(contacts_id::list);
    if (!list) return;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // Rebuilt before the list is refilled, since paint_contact_row looks its item ids up in
        // contact_rows.
        contact_rows = contact_rows_for(contacts, contacts_tab);
    }
    refill_owner_list(list, contact_rows.size(), s(56));
}

void open_contacts_window(HWND owner) {
    if (contacts_window) {
        // An open window follows skrit_mode as well, and switching empties whatever was typed in
        // its fields.
        contacts_tab = skrit_mode;
        show_contacts_tab();
        SetForegroundWindow(contacts_window);
        return;
    }
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!register_class_once(L"PennartContacts", contacts_wnd_proc, CS_HREDRAW | CS_VREDRAW, big_icon)) return;
    // Set before the fields are made, because it decides whether the email or the paymail field
    // starts visible.
    contacts_tab = skrit_mode;
    RECT o{0, 0, 0, 0};
    if (owner) GetWindowRect(owner, &o);
    HWND w = CreateWindowExW(WS_EX_COMPOSITED | WS_EX_DLGMODALFRAME, L"PennartContacts", L"Contacts",
                             WS_CAPTION | WS_SYSMENU, o.left + s(80), o.top + s(70), s(560), s(640), owner, nullptr,
                             module, nullptr);
    if (!w) return;
    // Must precede the layout and fill calls below: they reach controls through item(), which
    // needs this handle.
    contacts_window = w;
    make_button(w, contacts_id::emails_tab, L"Emails", 0, 0, s(120), s(32));
    make_button(w, contacts_id::skrits_tab, L"Skrits", 0, 0, s(120), s(32));
    HWND list = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"LISTBOX", L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_NOTIFY, 0, 0,
        10, 10, w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(contacts_id::list)), module, nullptr);
    subclass_hand_cursor(list);
    add_contact_field(w, L"Name", contacts_id::name_label, contacts_id::name, 0, true);
    add_contact_field(w, L"Email", contacts_id::email_label, contacts_id::email, 0, !contacts_tab);
    add_contact_field(w, L"Paymail", contacts_id::paymail_label, contacts_id::paymail, 0, contacts_tab);
    make_button(w, contacts_id::add, L"Add", 0, 0, s(90), s(32));
    make_button(w, contacts_id::remove, L"Remove", 0, 0, s(90), s(32));
    make_button(w, contacts_id::from_letter, L"From letter", 0, 0, s(120), s(32));
    make_button(w, contacts_id::write, L"Write", 0, 0, s(70), s(32));
    make_button(w, contacts_id::close, L"Close", 0, 0, s(68), s(32));
    set_font_on_children(w);
    // The controls were made at placeholder positions, so this gives them their real places before
    // the window is shown. show_contacts_tab then fills the list.
    layout_contacts_window(w);
    show_contacts_tab();
    place_popup(w);
    ShowWindow(w, SW_SHOW);
    apply_window_frame(w);
}
