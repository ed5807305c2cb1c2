/*
 * Lets the user edit allow_list through an address box and a list box. Each successful Add or
 * Remove is saved at once, so closing has nothing left to apply. Both change the list under
 * state_mutex, release the lock and then refill the list box, which keeps its rows in step with
 * the entries of allow_list. Refusals and results are reported on the status line.
 */
#include "dialogs/whitelist_window_win.h"

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "dialogs/popup_kit_win.h"
#include "letters/whitelist_edit.h"
#include "letters/whitelist_window.h"
#include "ui/controls_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"
#include "view/letter_view.h"

#include <mutex>

namespace {

constexpr int kList = 2160, kAddress = 2161, kAdd = 2162, kRemove = 2163, kClose = 2164;

void build(HWND w) {
    const int x = dpi_scale(18);
    make_label(w, L"These senders go to the inbox.", x, dpi_scale(56), dpi_scale(380), 0, 0);
    make_label(w, L"They are not asked to pay.", x, dpi_scale(78), dpi_scale(380), 0, 0);
    make_edit(w, kAddress, 0, x, dpi_scale(110), dpi_scale(250), dpi_scale(24));
    make_button(w, kAdd, L"Add", dpi_scale(280), dpi_scale(106), dpi_scale(100), dpi_scale(32));
    // LBS_SORT is left out on purpose of order: row numbers must equal allow_list indexes, because
    // remove_from_whitelist passes the selected row on as an index.
    CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, x,
                    dpi_scale(150), dpi_scale(360), dpi_scale(180), w,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kList)), GetModuleHandleW(nullptr), nullptr);
    make_button(w, kRemove, L"Remove", x, dpi_scale(342), dpi_scale(120), dpi_scale(32));
    make_button(w, kClose, L"Close", dpi_scale(150), dpi_scale(342), dpi_scale(120), dpi_scale(32));
}

// Sets the control's text and background colours from palette indexes; the returned brush fills
// the area around the text and stays owned by the program.
LRESULT colour(WPARAM wp, int text, int background, HBRUSH brush) {
    HDC dc = reinterpret_cast<HDC>(wp);
    SetTextColor(dc, palette(text));
    SetBkColor(dc, palette(background));
    return reinterpret_cast<LRESULT>(brush);
}

void refresh_main_list() {
    if (!main_window) return;
    rebuild_letter_list();
    show_letter();
}

}  // namespace

void fill_whitelist_list(HWND w) {
    HWND list = GetDlgItem(w, kList);
    if (!list) return;
    // Clearing the list box also drops its selection, so after a removal the user has to select a
    // row again before the next one.
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    for (const std::string& a : allow_list) {
        std::wstring text = from_utf8(a);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void add_to_whitelist(HWND w, const std::string& typed) {
    // Both are filled in by add_to_allow_list: added is the address named in the closing message,
    // and released decides whether the main list is rebuilt. An empty refusal means success.
    std::string added, refusal;
    bool released = false;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        refusal = add_to_allow_list(typed, added, released);
        if (refusal.empty()) save_state();
    }
    if (!refusal.empty()) {
        // The typed text stays in the address box after a refusal, so the user can correct it.
        set_status(refusal);
        return;
    }
    if (released) refresh_main_list();
    fill_whitelist_list(w);
    set_dialog_text(w, kAddress, "");
    set_status(added + " goes to the inbox.");
}

void remove_from_whitelist(HWND w) {
    LRESULT row = SendDlgItemMessageW(w, kList, LB_GETCURSEL, 0, 0);
    bool removed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // The row tests must come first: && stops at LB_ERR, which is -1, before the cast could
        // turn it into a huge index.
        removed = row != LB_ERR && row >= 0 && remove_from_allow_list(static_cast<size_t>(row));
        if (removed) save_state();
    }
    // No selection and a removal that remove_from_allow_list turns down end in the same message,
    // and neither saves.
    if (!removed) {
        set_status("Select an address to remove.");
        return;
    }
    fill_whitelist_list(w);
    set_status("Removed from the whitelist.");
}

LRESULT CALLBACK whitelist_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return colour(wp, 6, 1, window_brush);
    case WM_CTLCOLORSTATIC:
        return colour(wp, 5, 3, field_brush);
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case kAdd:
            add_to_whitelist(w, dialog_text(w, kAddress));
            return 0;
        case kRemove:
            remove_from_whitelist(w);
            return 0;
        case kClose:
            // An address typed but not added is dropped here.
            DestroyWindow(w);
            return 0;
        }
        // Other commands, such as the list box's own notifications, end here without effect.
        return 0;
    }
    LRESULT result = 0;
    if (popup_conventions(w, msg, wp, lp, &whitelist_window, 0, &result)) return result;
    return DefWindowProcW(w, msg, wp, lp);
}

void open_whitelist_window(HWND owner, const std::string& address) {
    bool created = false;
    HWND* global = &whitelist_window;
    HWND w = open_popup(global, L"PennartAllow", whitelist_proc, L"Held Whitelist", owner, &created);
    if (!w) return;
    if (created) {
        SetWindowPos(w, nullptr, 0, 0, dpi_scale(440), dpi_scale(460), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        build(w);
        fill_whitelist_list(w);
        show_popup(w, dpi_scale(400), dpi_scale(386));
    } else {
        // An open window keeps its controls, and only its rows are brought up to date with
        // allow_list.
        fill_whitelist_list(w);
    }
    // Follows the build, since the address box must exist by now. The address is only proposed; it
    // joins the list when the user presses Add.
    if (!address.empty()) {
        set_dialog_text(w, kAddress, address);
        SetFocus(GetDlgItem(w, kAddress));
    }
}
