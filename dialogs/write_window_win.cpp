/*
 * Builds, lays out, paints and tears down the window in which a letter is written.
 * open_write_window either refills the window that is already open or creates one: it fixes the
 * layout, makes the children, places them, fills in the texts, shows the window and starts a
 * detached thread for the ordinal choices. After that write_wnd_proc receives the messages and
 * passes them to the helpers here or to the file, send and date functions declared in the header.
 * Controls are looked up by id each time, and the header's globals hold the shared state.
 * WM_DESTROY leads to tear_down, which resets that state for the next window.
 */
#include "dialogs/write_window_win.h"

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "dialogs/contacts_win.h"
#include "dialogs/dialog_paint_win.h"
#include "dialogs/owned_window_win.h"
#include "dialogs/popup_kit_win.h"
#include "dialogs/reply_text.h"
#include "letters/letter_send_state.h"
#include "ui/controls_win.h"
#include "ui/gdi_keep_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"
#include "ui/window_geometry.h"
#include "ui/write_window_ids.h"

#include <commctrl.h>

#include <mutex>
#include <thread>

namespace {

const wchar_t kWriteClass[] = L"PennartWrite";
// The layout is fixed for the window's life; skrit_mode may change while it is open.
bool window_skrit_layout = false;

int scaled(int px) { return dpi_scale(px); }

HWND child(HWND w, int id) { return GetDlgItem(w, id); }

// Used both for creating the window and for computing its minimum size; the two must agree, or the
// frame is measured wrongly. WS_CLIPCHILDREN keeps the parent from painting over the controls.
DWORD window_style() { return WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN; }

// Turns the smallest client area of a layout into an outer window size by adding caption and
// borders, because saved sizes and ptMinTrackSize are outer sizes too.
SIZE min_window_size(bool skrit_layout) {
    RECT r{0, 0, write_min_client_w(scaled), write_min_client_h(skrit_layout, scaled)};
    AdjustWindowRectEx(&r, window_style(), FALSE, WS_EX_DLGMODALFRAME);
    return {r.right - r.left, r.bottom - r.top};
}

// Position and size are placeholders until layout_write_window runs. For a child window the menu
// parameter carries the control id, hence the cast through INT_PTR.
HWND make_label_child(HWND w, int id, const wchar_t* text) {
    return CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0, 10, scaled(18), w,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

HWND make_static(HWND w, int id, const wchar_t* text, DWORD style) {
    return CreateWindowExW(0, L"STATIC", text, WS_CHILD | style, 0, 0, 10, 10, w,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

// Creation order sets the z-order of the children and so the Tab order; a new control belongs at
// the place where Tab should reach it. Real positions come later from layout_write_window.
void create_controls(HWND w, bool skrit) {
    make_button(w, write_id::people_button, L"", 0, 0, scaled(32), scaled(32));
    make_label_child(w, write_id::to_label, L"To");
    make_edit(w, write_id::to, 0, 0, 0, 10, scaled(24));
    make_label_child(w, write_id::cc_label, L"CC");
    make_edit(w, write_id::cc, 0, 0, 0, 10, scaled(24));
    make_label_child(w, write_id::subject_label, L"Subject");
    make_edit(w, write_id::subject, 0, 0, 0, 10, scaled(24));
    make_label_child(w, write_id::date_label, L"Calendar date, optional");
    make_edit(w, write_id::date, 0, 0, 0, scaled(160), scaled(24));
    make_button(w, write_id::date_button, L"", 0, 0, scaled(32), scaled(26));
    make_label_child(w, write_id::calendar_subject_label, L"Calendar subject, optional");
    make_edit(w, write_id::calendar_subject, 0, 0, 0, 10, scaled(24));
    make_label_child(w, write_id::letter_label, L"Letter");
    make_edit(w, write_id::letter, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, 0, 0, 10, 10);
    // Only the e-mail layout gets these two, and write_has_email_layout relies on that. SS_NOTIFY
    // is what makes the strip send STN_CLICKED, which removes a clicked file.
    if (!skrit) {
        make_button(w, write_id::attach, L"Attach", 0, 0, scaled(120), scaled(32));
        make_static(w, write_id::file_strip, L"", WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY);
    }
    make_label_child(w, write_id::sats_label, L"Sats, optional");
    make_edit(w, write_id::sats, ES_NUMBER, 0, 0, scaled(140), scaled(24));
    if (skrit)
        make_static(w, write_id::skrit_note, L"Paymail letter. No files. Subject 120. Letter 20,000.",
                    WS_VISIBLE | SS_NOPREFIX);
    make_label_child(w, write_id::ordinal_label, L"Ordinal, optional");
    // The height given to a drop-down list box covers the opened list as well as the closed field,
    // hence 300 rather than the height of one line.
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                 0, 0, 10, scaled(300), w,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(write_id::ordinal)),
                                 GetModuleHandleW(nullptr), nullptr);
    subclass_hand_cursor(combo);
    make_static(w, write_id::count_label, L"How many", SS_NOPREFIX);
    make_edit(w, write_id::count, ES_NUMBER, 0, 0, scaled(180), scaled(24));
    make_static(w, write_id::status, L"", SS_OWNERDRAW);
    // write_id::send stays with the window's own kind of letter and write_id::send_other crosses
    // to the other kind, so the captions swap with the layout while the ids keep their role.
    make_button(w, write_id::send_other, skrit ? L"Send to Email" : L"Send to Skrit", 0, 0, scaled(180), scaled(32));
    make_button(w, write_id::send, skrit ? L"Send to Skrit" : L"Send to Email", 0, 0, scaled(180), scaled(32));
    make_button(w, write_id::close, L"Close", 0, 0, scaled(120), scaled(32));
    // A letter may already be on its way when the window is created, so the buttons take their
    // state from the send code instead of starting enabled.
    enable_send_buttons(w, !letter_send_running());
    make_static(w, write_id::sending_dots, L"", SS_OWNERDRAW);
    if (skrit) {
        // EM_LIMITTEXT stops typing and pasting beyond the limit but not text set by the program;
        // set_limited cuts that to the same 120 and 20000, so the numbers must change together.
        SendMessageW(child(w, write_id::subject), EM_LIMITTEXT, 120, 0);
        SendMessageW(child(w, write_id::letter), EM_LIMITTEXT, 20000, 0);
    }
    ShowWindow(child(w, write_id::count_label), SW_HIDE);
    ShowWindow(child(w, write_id::count), SW_HIDE);
    SendMessageW(combo, CB_SETMINVISIBLE, 12, 0);
}

void layout_write_window(HWND w) {
    // A WM_SIZE that arrives before the letter field exists is ignored, since open_write_window
    // lays out again once the children are made. The busy flag stops a nested call while controls
    // are being moved.
    if (write_layout_busy || !child(w, write_id::letter)) return;
    RECT c;
    GetClientRect(w, &c);
    std::vector<WriteRect> rects = write_layout(c.right, c.bottom, window_skrit_layout, scaled);
    if (rects.empty()) return;
    write_layout_busy = true;
    // Ids that have no control in this layout are skipped. SWP_NOZORDER preserves the Tab order
    // set at creation.
    for (const WriteRect& r : rects)
        if (HWND h = child(w, r.id)) SetWindowPos(h, nullptr, r.x, r.y, r.w, r.h, SWP_NOZORDER | SWP_NOACTIVATE);
    HWND letter = child(w, write_id::letter);
    RECT fr;
    GetClientRect(letter, &fr);
    // Leaves a margin of 4 scaled pixels inside the letter field. The check below drops an
    // inverted rectangle: at scale 1 a client width of 6 would give left 4 and right 2.
    InflateRect(&fr, -scaled(4), -scaled(4));
    if (fr.right > fr.left && fr.bottom > fr.top) SendMessageW(letter, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&fr));
    write_layout_busy = false;
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

// Draws the status text wrapped and centred vertically. The background is painted first, even for
// an empty text, so that an earlier message does not stay visible.
void paint_status(const DRAWITEMSTRUCT* di) {
    paint_body_behind(di->hwndItem, di->hDC, &di->rcItem);
    wchar_t text[512] = {};
    GetWindowTextW(di->hwndItem, text, 512);
    if (!text[0]) return;
    HGDIOBJ old = SelectObject(di->hDC, ui_font);
    SetBkMode(di->hDC, TRANSPARENT);
    SetTextColor(di->hDC, theme_is_light() ? RGB(176, 24, 24) : RGB(255, 96, 96));
    RECT r = di->rcItem;
    RECT measure = r;
    // DT_CALCRECT only measures. With a control 60 high and text 20 high, the top moves down by
    // 20; text taller than the control starts at the top and is clipped at the bottom.
    DrawTextW(di->hDC, text, -1, &measure, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    int h = measure.bottom - measure.top;
    if (h < r.bottom - r.top) r.top += (r.bottom - r.top - h) / 2;
    DrawTextW(di->hDC, text, -1, &r, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(di->hDC, old);
}

// Draws "Sending" followed by send_anim_dots dots, or just the background once the animation is
// off.
void paint_sending(const DRAWITEMSTRUCT* di) {
    paint_body_behind(di->hwndItem, di->hDC, &di->rcItem);
    if (!send_anim_on) return;
    std::wstring text = L"Sending" + std::wstring(static_cast<size_t>(send_anim_dots), L'.');
    HGDIOBJ old = SelectObject(di->hDC, ui_font);
    SetBkMode(di->hDC, TRANSPARENT);
    SetTextColor(di->hDC, theme_is_light() ? RGB(16, 120, 48) : RGB(80, 220, 120));
    RECT r = di->rcItem;
    DrawTextW(di->hDC, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    SelectObject(di->hDC, old);
}

// Stores the window size for the next opening. Minimised and maximised sizes are left out, as are
// sizes below the layout's minimum, and an unchanged size returns early so that merely moving the
// window does not save the state.
void remember_size(HWND w) {
    if (IsIconic(w) || IsZoomed(w)) return;
    RECT r;
    GetWindowRect(w, &r);
    SIZE min = min_window_size(window_skrit_layout);
    int ww = r.right - r.left, wh = r.bottom - r.top;
    if (ww < min.cx || wh < min.cy || (ww == write_w && wh == write_h)) return;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    write_w = ww;
    write_h = wh;
    save_state();
}

// Runs while the window is being destroyed, when its properties can still be read. The choice list
// belongs to the window, so it is deleted before the property that points to it is removed.
// Clearing write_window makes later calls such as set_write_status return without touching a dead
// handle.
void tear_down(HWND w) {
    send_anim_on = false;
    cross_lookup_running = false;
    write_files.clear();
    file_chip_rects = {};
    write_reply_headers.clear();
    KillTimer(w, kSendAnimTimer);
    delete write_ord_choices(w);
    RemovePropW(w, L"ords");
    write_window = nullptr;
    forget_write_draft();
}

// Takes a snapshot of the fields and file paths for opener_loses_text. The values are listed in
// the member order of WriteTexts, so a change there must be followed here.
WriteTexts shown_texts(HWND w) {
    WriteTexts t{dialog_text(w, write_id::to),     dialog_text(w, write_id::cc),
                 dialog_text(w, write_id::subject), dialog_text(w, write_id::letter),
                 dialog_text(w, write_id::date),    dialog_text(w, write_id::calendar_subject),
                 {}};
    for (const struct WriteFile& f : write_files) t.files.push_back(f.path);
    return t;
}

// Puts a text into a field the Skrit layout limits, cut on a character boundary.
void set_limited(HWND w, int id, const std::string& text) {
    // A limit of 0 means the text goes in uncut, which is the case for every field in the e-mail
    // layout and for all but subject and letter in the Skrit layout.
    size_t limit = window_skrit_layout ? (id == write_id::subject ? 120 : id == write_id::letter ? 20000 : 0) : 0;
    set_dialog_text(w, id, limit ? cut_utf16_units(text, limit) : text);
}

// The calendar fields are cleared in every case. Without a reply only a non-empty recipient is put
// in, and subject and letter stay as they are; a reply overwrites all three, even with an empty
// recipient.
void fill(HWND w, const std::string& to, bool reply, const std::string& subject, const std::string& body) {
    set_dialog_text(w, write_id::date, "");
    set_dialog_text(w, write_id::calendar_subject, "");
    if (reply || !to.empty()) set_dialog_text(w, write_id::to, to);
    if (!reply) return;
    set_limited(w, write_id::subject, subject);
    set_limited(w, write_id::letter, body);
    SetWindowTextW(w, window_skrit_layout ? L"Reply Skrit" : L"Reply");
    SetFocus(child(w, write_id::letter));
    SendMessageW(child(w, write_id::letter), EM_SETSEL, 0, 0);
}

}  // namespace

// Asks the window's controls instead of skrit_mode, which may have changed since the window was
// made.
bool write_has_email_layout() { return write_window && child(write_window, write_id::attach); }

void forget_write_draft() {
    draft_id.clear();
    draft_sats.clear();
    draft_origin.clear();
    draft_cc.clear();
    draft_cal_date.clear();
    draft_cal_sub.clear();
}

// The vector is owned by the window and deleted in tear_down, so the pointer must not be kept
// beyond the window's life.
std::vector<OrdChoice>* write_ord_choices(HWND w) {
    return static_cast<std::vector<OrdChoice>*>(GetPropW(w, L"ords"));
}

bool open_write_window(HWND owner, const std::string& to, bool reply, const std::string& subject,
                       const std::string& body, const std::string& thread) {
    if (write_window && !reply && to.empty()) {
        // Nothing to put in: the open letter stays as it is.
        SetForegroundWindow(write_window);
        return true;
    }
    if (write_window) {
        WriteTexts shown = shown_texts(write_window);
        bool loses;
        {
            // The lock must last until opener_loses_text returns, because bound points into the
            // shared drafts. It is released before the message box, which would otherwise hold it
            // for as long as the user thinks.
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            const Draft* bound = draft_id.empty() ? nullptr : find_draft(drafts, draft_id);
            loses = opener_loses_text(shown, bound, reply, to);
        }
        if (loses && MessageBoxW(write_window, L"The letter you are writing has unsaved text. Replace it?", L"Quillet",
                                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
            SetForegroundWindow(write_window);
            return false;
        }
    }
    // Reached only when nothing is lost or the user agreed, so the files and reply lines of the
    // previous letter can go, both for a refill and for a new window.
    write_files.clear();
    file_chip_rects = {};
    write_reply_headers = thread;
    if (write_window) {
        if (reply) forget_write_draft();
        fill(write_window, to, reply, subject, body);
        InvalidateRect(child(write_window, write_id::file_strip), nullptr, FALSE);
        SetForegroundWindow(write_window);
        return true;
    }
    if (!ensure_popup_class(kWriteClass, write_wnd_proc)) return false;
    // Must be set before the sizes are computed and the controls created, since everything below
    // reads this copy.
    window_skrit_layout = skrit_mode;
    SIZE min = min_window_size(window_skrit_layout);
    // Both dimensions must reach this layout's minimum; a size saved in one layout can be too
    // small for the other, and then the default size is used.
    bool remembered = write_w >= min.cx && write_h >= min.cy;
    RECT o{0, 0, 0, 0};
    if (owner) GetWindowRect(owner, &o);
    HWND w = CreateWindowExW(WS_EX_DLGMODALFRAME, kWriteClass, window_skrit_layout ? L"Write Skrit" : L"Write",
                             window_style(), o.left + scaled(60), o.top + scaled(50), remembered ? write_w : scaled(560),
                             remembered ? write_h : scaled(700), owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!w) return false;
    write_window = w;
    create_controls(w, window_skrit_layout);
    // The size given at creation includes the frame; this makes the client area itself match the
    // default layout.
    if (!remembered) fit_client_size(w, scaled(560), write_default_client_h(window_skrit_layout, scaled));
    layout_write_window(w);
    set_font_on_children(w);
    fill(w, to, reply, subject, body);
    place_popup(w);
    ShowWindow(w, SW_SHOW);
    apply_window_frame(w);
    // fill set the focus while the window was still hidden. Activation on showing gives the focus
    // to the window itself, so it is put back into the letter here.
    if (reply) {
        SetFocus(child(w, write_id::letter));
        SendMessageW(child(w, write_id::letter), EM_SETSEL, 0, 0);
    }
    try {
        // The thread is never joined; its result comes back as kOrdChoicesMessage. std::thread
        // throws when no thread can be started.
        std::thread(ord_choices_thread).detach();
    } catch (...) {
        // Without the loader the combo box keeps only "(none)"; the window stays usable.
        on_ord_choices(w, nullptr);
    }
    return true;
}

void close_write_window() {
    if (!write_window) return;
    // DestroyWindow runs tear_down before it returns, and that nulls write_window, so the handle
    // is kept in a local.
    HWND w = write_window;
    if (main_window) {
        bool maximised = win_max || IsZoomed(main_window);
        // The main window is activated while the write window still exists; destroying the active
        // window first would let Windows choose which window comes forward. The owner link is cut
        // before the destruction for the same hand-over.
        SetForegroundWindow(main_window);
        SetActiveWindow(main_window);
        SetWindowLongPtrW(w, GWLP_HWNDPARENT, 0);
        DestroyWindow(w);
        // If the main window is minimised it is restored, maximised again when it was so before,
        // as read at the top.
        if (IsIconic(main_window)) {
            ShowWindow(main_window, maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
            SetForegroundWindow(main_window);
        }
        return;
    }
    SetWindowLongPtrW(w, GWLP_HWNDPARENT, 0);
    DestroyWindow(w);
}

void enable_send_buttons(HWND w, bool on) {
    for (int id : {write_id::send, write_id::send_other})
        if (HWND b = child(w, id)) EnableWindow(b, on ? TRUE : FALSE);
}

// Starting needs an open window; without one, a request to start falls through to the stopping
// part and leaves the animation off.
void set_sending_animation(bool on) {
    if (on && write_window) {
        send_anim_on = true;
        send_anim_dots = 1;
        SetTimer(write_window, kSendAnimTimer, 400, nullptr);
        ShowWindow(child(write_window, write_id::sending_dots), SW_SHOW);
        InvalidateRect(child(write_window, write_id::sending_dots), nullptr, FALSE);
        return;
    }
    send_anim_on = false;
    send_anim_dots = 0;
    if (write_window) {
        KillTimer(write_window, kSendAnimTimer);
        ShowWindow(child(write_window, write_id::sending_dots), SW_HIDE);
    }
}

// Does nothing once the window is gone, so a send that finishes late may still call it.
void set_write_status(const std::wstring& text) {
    if (!write_window) return;
    HWND s = child(write_window, write_id::status);
    if (!s) return;
    SetWindowTextW(s, text.c_str());
    ShowWindow(s, text.empty() ? SW_HIDE : SW_SHOW);
    InvalidateRect(s, nullptr, FALSE);
}

LRESULT CALLBACK write_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        if (id == write_id::ordinal && code == CBN_SELCHANGE) update_count_field(w);
        else if (id == write_id::attach) pick_files(w);
        else if (id == write_id::file_strip && code == STN_CLICKED) remove_clicked_file(w);
        else if (id == write_id::close) DestroyWindow(w);
        else if (id == write_id::people_button) open_people_picker(w);
        else if (id == write_id::date_button) open_date_picker(w);
        else if (id == write_id::sats && code == EN_CHANGE) set_write_status(L"");
        else if (id == write_id::send || id == write_id::send_other) {
            // Removes the message of an earlier attempt before the new send can set its own.
            set_write_status(L"");
            send_write_letter(w, id);
        }
        return 0;
    }
    case kOrdChoicesMessage:
        on_ord_choices(w, reinterpret_cast<std::vector<OrdChoice>*>(lp));
        return 0;
    case kCrossLookupMessage:
        on_cross_lookup(w, reinterpret_cast<void*>(lp));
        return 0;
    case WM_TIMER:
        // A WM_TIMER already queued when the timer was killed can still arrive; the flag makes it
        // do nothing. The dots run 1, 2, 3 and back to 1, as 3 % 3 + 1 is 1.
        if (wp == kSendAnimTimer && send_anim_on) {
            send_anim_dots = send_anim_dots % 3 + 1;
            InvalidateRect(child(w, write_id::sending_dots), nullptr, FALSE);
        }
        return 0;
    case WM_SIZE:
        layout_write_window(w);
        return 0;
    case WM_GETMINMAXINFO: {
        SIZE min = min_window_size(skrit_mode);
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {min.cx, min.cy};
        return 0;
    }
    // Sent once when a drag ends, so the state is saved once and not for every WM_SIZE on the way.
    case WM_EXITSIZEMOVE:
        remember_size(w);
        return 0;
    case WM_PAINT: {
        paint_header_message(w, L"Write");
        return 0;
    }
    // Reports the background as erased, which avoids flicker; the painting is left to WM_PAINT.
    case WM_ERASEBKGND:
        return 1;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        // Any owner-drawn static other than the status line and the file strip is painted as the
        // sending text, so a new one needs its own branch.
        if (di->CtlType == ODT_STATIC) {
            if (di->CtlID == write_id::status) paint_status(di);
            else if (di->CtlID == write_id::file_strip) paint_file_strip(di);
            else paint_sending(di);
        } else {
            paint_owner_button(di);
        }
        return 1;
    }
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wp);
        wchar_t cls[16] = {};
        // Read-only and disabled edit controls send this message instead of WM_CTLCOLOREDIT. The
        // class name tells them from labels, so they keep the field colours.
        GetClassNameW(reinterpret_cast<HWND>(lp), cls, 16);
        if (lstrcmpiW(cls, L"Edit") == 0) return colour_child(wp, 3, field_brush);
        SetTextColor(dc, palette(6));
        SetBkColor(dc, palette(1));
        return reinterpret_cast<LRESULT>(window_brush);
    }
    case WM_CTLCOLOREDIT:
        return colour_child(wp, 3, field_brush);
    case WM_DESTROY:
        tear_down(w);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}
