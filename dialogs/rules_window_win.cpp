/*
 * Shows the sender rules and edits them in place. The window procedure builds the controls on
 * creation and passes the buttons to add_rule and remove_rule, which change `sender_rules` under
 * state_mutex, save the state and refill the window. Combo entries and list rows stand in the
 * order of `shelves` and `sender_rules`, and a selection is turned back into a vector index, so
 * each change to either must be followed by fill_rules_window.
 */
#include "dialogs/rules_window_win.h"

#include <mutex>
#include <string>

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "dialogs/owned_window_win.h"
#include "dialogs/sender_rule_list.h"
#include "mail/mail_jobs.h"
#include "ui/controls_win.h"
#include "ui/letter_list_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/rules_window_ids.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"

namespace {

// The one open rules window, null when there is none; creation and the close handling both get its
// address.
HWND rules_window = nullptr;
// The kind the next added rule gets. The Email and Skrit buttons set it, and open_rules_window
// resets it even when the window is already open.
bool rule_kind_skrit = false;

void add_label(HWND w, const wchar_t* text, int y) {
    CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE, dpi_scale(16), dpi_scale(y), dpi_scale(400),
                    dpi_scale(18), w, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void build_controls(HWND w) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    add_label(w, L"Email or Skrit", 14);
    make_button(w, rules_id::email_kind, L"Email", dpi_scale(16), dpi_scale(34), dpi_scale(100), dpi_scale(30));
    make_button(w, rules_id::skrit_kind, L"Skrit", dpi_scale(124), dpi_scale(34), dpi_scale(100), dpi_scale(30));
    add_label(w, L"From", 74);
    make_edit(w, rules_id::from, 0, dpi_scale(16), dpi_scale(94), dpi_scale(390), dpi_scale(24));
    add_label(w, L"Then", 128);
    // A drop-down list takes no typed text, so the selected index is all add_rule has to read. The
    // height of 180 includes the opened list.
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                                 dpi_scale(16), dpi_scale(148), dpi_scale(390), dpi_scale(180), w,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(rules_id::folder)), module, nullptr);
    subclass_hand_cursor(combo);
    make_button(w, rules_id::add, L"Add", dpi_scale(16), dpi_scale(184), dpi_scale(100), dpi_scale(32));
    add_label(w, L"Rules", 228);
    // LBS_NOINTEGRALHEIGHT keeps the box at exactly this height instead of shrinking it to whole
    // rows.
    CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                    dpi_scale(16), dpi_scale(248), dpi_scale(390), dpi_scale(140), w,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(rules_id::rule_list)), module, nullptr);
    make_button(w, rules_id::remove, L"Remove", dpi_scale(16), dpi_scale(396), dpi_scale(100), dpi_scale(32));
    make_button(w, rules_id::close, L"Close", dpi_scale(128), dpi_scale(396), dpi_scale(100), dpi_scale(32));
}

void repaint_kind_buttons(HWND w) {
    // The test for null matters: InvalidateRect with a null window would repaint every window on
    // the screen. FALSE leaves the background unerased, which avoids flicker.
    for (int id : {rules_id::email_kind, rules_id::skrit_kind})
        if (HWND b = GetDlgItem(w, id)) InvalidateRect(b, nullptr, FALSE);
}

void add_rule(HWND w) {
    SenderRule rule;
    rule.from = rule_from_text(dialog_text(w, rules_id::from));
    if (rule.from.empty()) {
        set_status("The from line needs an address.");
        return;
    }
    rule.skrit = rule_kind_skrit;
    LRESULT item = SendDlgItemMessageW(w, rules_id::folder, CB_GETCURSEL, 0, 0);
    int changed;
    {
        // Held from reading `shelves` to saving, so the folder looked up is still the one the rule
        // is stored and applied with.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (item <= 0) {
            rule.trash = true;
        } else if (static_cast<size_t>(item - 1) < shelves.size()) {
            rule.shelf = shelves[static_cast<size_t>(item - 1)].id;
        } else {
            set_status("Pick Trash or a folder.");
            return;
        }
        // The rule has to be in the list before apply_rules runs, and the save comes last so that
        // it covers both the rule and the moved letters.
        put_sender_rule(sender_rules, rule);
        changed = apply_rules();
        save_state();
    }
    // Called after the block above has given up its hold on state_mutex.
    flush_server_moves();
    fill_rules_window(w);
    // Letters may just have changed folder, so the list and the shown letter are drawn anew if
    // there is a main window.
    if (main_window) {
        rebuild_letter_list();
        show_letter();
    }
    set_status(changed > 0 ? "Rule saved. Matching letters were moved." : "Rule saved.");
}

void remove_rule(HWND w) {
    LRESULT row = SendDlgItemMessageW(w, rules_id::rule_list, LB_GETCURSEL, 0, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // LB_GETCURSEL gives -1 when no row is selected; the upper bound guards against rows older
        // than the list.
        if (row < 0 || static_cast<size_t>(row) >= sender_rules.size()) {
            set_status("Select a rule.");
            return;
        }
        // Only the rule goes. Letters it has already moved stay where they are, so the main window
        // needs no rebuild.
        sender_rules.erase(sender_rules.begin() + row);
        save_state();
    }
    fill_rules_window(w);
    set_status("Rule removed.");
}

}  // namespace

void fill_rules_window(HWND w) {
    HWND combo = GetDlgItem(w, rules_id::folder), list = GetDlgItem(w, rules_id::rule_list);
    // One lock over both loops, so the folders and the rules shown belong to the same state.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // Must stay the first entry, since add_rule reads index 0 as Trash. The combo is created
    // without CBS_SORT, so the folders keep the order of `shelves`.
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Trash"));
    for (const Shelf& s : shelves) {
        std::wstring name = from_utf8(s.name);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const SenderRule& r : sender_rules) {
        std::wstring row = from_utf8(rule_row_text(r, shelves));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
}

LRESULT CALLBACK rules_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (handle_close_messages(w, msg, &rules_window)) return 0;
    switch (msg) {
    case WM_CREATE:
        build_controls(w);
        fill_rules_window(w);
        return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(w, &r);
        // The brush is made for each erase and deleted again, so no GDI object is left behind;
        // returning 1 tells Windows the background is done.
        HBRUSH b = CreateSolidBrush(palette(1));
        FillRect(reinterpret_cast<HDC>(wp), &r, b);
        DeleteObject(b);
        return 1;
    }
    case WM_DRAWITEM:
        paint_owner_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return 1;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return colour_child(wp, 3, field_brush);
    case WM_CTLCOLORSTATIC:
        return colour_child(wp, 0, window_brush);
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case rules_id::email_kind:
        case rules_id::skrit_kind:
            rule_kind_skrit = LOWORD(wp) == rules_id::skrit_kind;
            repaint_kind_buttons(w);
            return 0;
        case rules_id::add:
            add_rule(w);
            return 0;
        case rules_id::remove:
            remove_rule(w);
            return 0;
        case rules_id::close:
            DestroyWindow(w);
            return 0;
        }
        // Notifications from the edit, the combo and the rule list end here: their contents are
        // read only when Add or Remove is pressed.
        break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

void open_rules_window(HWND owner) {
    rule_kind_skrit = skrit_mode;
    if (rules_window) {
        // Folders or rules may have changed while the window stood open, so it is refilled before
        // it is raised.
        fill_rules_window(rules_window);
        repaint_kind_buttons(rules_window);
        SetForegroundWindow(rules_window);
        return;
    }
    // WM_CREATE has built and filled the controls by the time the window is shown.
    if (create_owned_window(&rules_window, L"PennartRule", rules_wnd_proc, L"Filter email/skrit", owner, 80, 40, 440, 520))
        ShowWindow(rules_window, SW_SHOW);
}
