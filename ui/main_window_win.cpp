/*
 * Runs the main window: main_wnd_proc takes each message, hands it to a helper here or to a
 * function of another module, and leaves the rest to DefWindowProcW. WM_CREATE builds the child
 * controls, fills the shared handles and starts the first jobs; a 30 second timer then runs the
 * recurring checks. The title bar belongs to the client area, so the frame calculation, hit
 * testing and caption clicks here depend on one another. Splitter drags and the system's move/size
 * loop share in_size_move and both finish in end_size_move. Placement is saved by comparing the
 * win_ globals with placement_on_file, which has to be taken first at creation.
 */
#include "ui/main_window_win.h"

#include "core/worker_messages.h"
#include "ui/letter_actions_win.h"
#include "ui/main_window_ids.h"

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "letters/letter_send_state.h"
#include "ui/controls_win.h"
#include "ui/gdi_keep_win.h"
#include "ui/identity_strip_win.h"
#include "ui/letter_list_commands_win.h"
#include "ui/settings_hooks_win.h"
#include "ui/letter_list_win.h"
#include "ui/letter_view_hooks_win.h"
#include "ui/main_commands_win.h"
#include "ui/main_layout.h"
#include "ui/main_window_parts_win.h"
#include "ui/program_globals_win.h"
#include "ui/state_saving_win.h"
#include "ui/status_line_win.h"
#include "ui/stored_letters_win.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"
#include "ui/window_geometry.h"
#include "ui/window_rules.h"
#include "ui/worker_results_win.h"
#include "view/attachment_strip.h"
#include "wallet/session_ops.h"

#include <commctrl.h>
#include <windowsx.h>

const wchar_t kMainWindowClass[] = L"PennartMain";
// Null until make_tooltip succeeds. If it fails, the window works without tips, because both
// tooltip functions return early on null.
HWND tooltip_window = nullptr;
HWND view_host_window = nullptr;
// Set by WM_ENTERSIZEMOVE or a press on the splitter, cleared by end_size_move. While it is set,
// WM_SIZE still lays the window out but does not record the placement.
bool in_size_move = false;
bool splitter_dragging = false;
RECT splitter_rect{}, view_rect{}, action_strip_rect{}, account_label_rect{}, logo_rect{};
int identity_text_right = 0;

namespace {


// Pairs a control id with a text: the caption in the button tables, the tooltip in kTips.
struct ButtonSpec {
    int id;
    const wchar_t* text;
};

// Creation order is tab order.
const ButtonSpec kTopButtons[] = {{main_id::connect, L"Connect"},
                                  {main_id::settings, L""},
                                  {main_id::inbox, L"Inbox"},
                                  {main_id::held, L"Held"},
                                  {main_id::held_whitelist, L"Held Whitelist"},
                                  {main_id::restore_held, L"Restore Held"},
                                  {main_id::trash, L"Trash"},
                                  {main_id::archive, L"Archive"},
                                  {main_id::folders, L"Folders"},
                                  {main_id::filter_rules, L"Filter email/skrit"}};
const ButtonSpec kListButtons[] = {{main_id::new_folder, L"New folder"},
                                   {main_id::sent, L"Sent"},
                                   {main_id::refresh, L""},
                                   {main_id::write, L"Write"},
                                   {main_id::reply, L"Reply"},
                                   {main_id::delete_selected, L"Delete"},
                                   {main_id::contacts, L"Contacts"},
                                   {main_id::select_all, L"Select all"},
                                   {main_id::deselect_all, L"Deselect all"},
                                   {main_id::search, L"Search mail"},
                                   {main_id::compose, L"Compose"},
                                   {main_id::print, L"Print"},
                                   {main_id::calendar, L"Calendar"}};
const ButtonSpec kActionButtons[] = {{main_id::reply_letter, L""},
                                     {main_id::print_letter, L""},
                                     {main_id::delete_letter, L""},
                                     {main_id::move_to_held, L""},
                                     {main_id::whitelist_sender, L""},
                                     {main_id::held_respond, L""},
                                     {main_id::flag, L""},
                                     {main_id::favourite, L""},
                                     {main_id::high_priority, L""},
                                     {main_id::archive_letter, L"Archive"},
                                     {main_id::add_to_calendar, L""},
                                     {main_id::filter_sort, L""}};
// Each id here is also in kActionButtons. Tips are attached through GetDlgItem, so an id whose
// button does not exist yet would silently get none.
const ButtonSpec kTips[] = {{main_id::reply_letter, L"Reply"},          {main_id::add_to_calendar, L"Add to calendar"},
                            {main_id::print_letter, L"Print"},          {main_id::delete_letter, L"Delete"},
                            {main_id::move_to_held, L"Move to Held"},   {main_id::whitelist_sender, L"Held whitelist"},
                            {main_id::held_respond, L"Held Respond"},   {main_id::flag, L"Flag"},
                            {main_id::favourite, L"Add to favourites"}, {main_id::high_priority, L"Mark high priority"},
                            {main_id::archive_letter, L"Archive"},      {main_id::filter_sort, L"Filter and sort"}};
const ButtonSpec kDraftButtons[] = {{main_id::drafts, L"Drafts"},
                                    {main_id::save_draft, L"Save Draft"},
                                    {main_id::reload, L""},
                                    {main_id::older_page, L"<"},
                                    {main_id::newer_page, L">"}};
const ButtonSpec kModeButtons[] = {
    {main_id::email_mode, L"Email"}, {main_id::skrit_mode, L"Skrit"}, {main_id::close, L"Close"}};

// The window placement the state file holds: the one read at start, then each one saved here.
struct Placement {
    int32_t x, y, w, h;
    bool max, saved;
    // Compares all six members, so maximising a window counts as a change even when its x, y, w
    // and h stay the same.
    bool operator==(const Placement&) const = default;
};
Placement placement_on_file{};
Placement current_placement() { return {win_x, win_y, win_w, win_h, win_max, win_saved}; }

HINSTANCE module() { return GetModuleHandleW(nullptr); }

// The 10 by 10 size is a placeholder until layout_main_window runs. For a child window the menu
// parameter of CreateWindowExW carries the control id, which is why the id is cast to HMENU.
HWND make_child(const wchar_t* cls, DWORD style, int id, HWND parent, DWORD ex = 0) {
    return CreateWindowExW(ex, cls, L"", style, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module(), nullptr);
}

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// maintain. Buttons are created in table order.
template <size_t N>
void make_buttons(HWND w, const ButtonSpec (&buttons)[N]) {
    for (const ButtonSpec& b : buttons) make_button(w, b.id, b.text, 0, 0, 10, 10);
}

// Needs the action buttons to exist and main_window to be set, because add_tool_tip registers each
// tool under that window.
void make_tooltip(HWND w) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    tooltip_window = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, w, nullptr, module(),
                                     nullptr);
    if (!tooltip_window) return;
    SetWindowPos(tooltip_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Setting a maximum width makes the control wrap longer tips over several lines instead of
    // drawing one long line.
    SendMessageW(tooltip_window, TTM_SETMAXTIPWIDTH, 0, 280);
    for (const ButtonSpec& t : kTips) add_tool_tip(GetDlgItem(w, t.id), t.text);
}

void make_combo(HWND w, int id) {
    HWND c = make_child(WC_COMBOBOXW, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, id, w);
    subclass_hand_cursor(c);
}

// The order matters beyond tabbing: the tooltip follows the action buttons it describes, and the
// folder list exists before fill_folder_list runs. The folder list and the text view are created
// without WS_VISIBLE and so start hidden.
void create_controls(HWND w) {
    make_buttons(w, kTopButtons);
    make_child(WC_LISTBOXW, WS_CHILD | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, main_id::folder_list, w);
    make_buttons(w, kListButtons);
    make_buttons(w, kActionButtons);
    make_tooltip(w);
    make_buttons(w, kDraftButtons);
    make_combo(w, main_id::page_size);
    make_buttons(w, kModeButtons);
    make_combo(w, main_id::account);
    // An owner-drawn list of fixed row height asks its parent for that height through
    // WM_MEASUREITEM while it is being created, so main_wnd_proc must already be able to answer.
    // LBS_HASSTRINGS makes the list keep the row texts itself.
    make_child(WC_LISTBOXW,
               WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS |
                   LBS_OWNERDRAWFIXED | LBS_NOTIFY,
               kLetterListId, w, WS_EX_CLIENTEDGE);
    subclass_letter_list(GetDlgItem(w, kLetterListId));
    fill_folder_list();
    // WS_CLIPCHILDREN stops this STATIC from painting over the windows placed inside it.
    view_host_window = make_child(WC_STATICW, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, w);
    HWND text_view = make_child(WC_EDITW,
                                WS_CHILD | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                                kTextViewId, w, WS_EX_CLIENTEDGE);
    subclass_no_tab(text_view);
    make_child(WC_STATICW, WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, kStatusLineId, w);
}

void fill_page_size_combo(HWND w) {
    HWND c = GetDlgItem(w, main_id::page_size);
    if (!c) return;
    for (const wchar_t* s : {L"50", L"100", L"200"}) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Maps the page size to its row: 50 gives 0, 200 gives 2, and 100 or an unlisted value gives
    // 1, which is the "100" entry.
    SendMessageW(c, CB_SETCURSEL, page_n == 50 ? 0 : page_n == 200 ? 2 : 1, 0);
}

void on_create(HWND w) {
    // Taken before any other step. Left at its zero-filled start value, it would differ from the
    // real placement and cause a write at close even if nothing had moved.
    placement_on_file = current_placement();
    // Must precede create_controls, since the tooltip tools registered there carry main_window as
    // their owner.
    main_window = w;
    letters_main_window = w;
    skrit_window_calls.show_status = [](const std::string& text) { set_status(text); };
    title_bar_px = title_bar_height(w);
    if (big_icon) SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon));
    if (small_icon) SendMessageW(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
    create_controls(w);
    fill_page_size_combo(w);
    set_font_on_children(w);
    install_letter_view_hooks(w);
    start_state_saving(w);
    start_reading_stored_letters(w);
    layout_main_window(w);
    apply_window_frame(w);
    choose_pay_as();
    update_identity_panel();
    rebuild_letter_list();
    start_update_check();
    show_letter();
    // Posted rather than called, so start_view runs from the message loop after WM_CREATE has
    // returned.
    PostMessageW(w, kStartViewMessage, 0, 0);
    // The interval is in milliseconds, so the WM_TIMER branch runs about every 30 seconds until
    // WM_DESTROY kills the timer.
    SetTimer(w, kMailTimer, 30000, nullptr);
    if (tw_vorn_is_ready()) {
        start_wallet_status_job();
        start_balance_job();
        publish_toll_record();
        start_skrit_inbox();
    }
    // With the stored letters still to come, the first check starts when they are in.
    if (!imap_host.empty() && !user.empty() && !letters_still_reading()) refresh_letters(true);
    fill_account_combo();
}

// A placement the file already holds is not written again: with many letters a write takes a while,
// and a close or a click on the frame that moved nothing needs none.
void save_placement_and_state() {
    // Has to come before the comparison, because current_placement reads the win_ globals. When
    // WM_DESTROY follows a move already saved at WM_EXITSIZEMOVE, the two placements match and the
    // second write is skipped.
    record_main_placement();
    if (current_placement() == placement_on_file) return;
    placement_on_file = current_placement();
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    save_state();
    report_secret_save();
}

// Saves without the placement check, because the list width changed by the drag is not part of
// Placement. A call with no drag running does nothing.
void end_splitter_drag() {
    if (!splitter_dragging) return;
    splitter_dragging = false;
    end_size_move();
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    save_state();
    report_secret_save();
}

LRESULT on_hit_test(HWND w, WPARAM wp, LPARAM lp) {
    LRESULT hit = DefWindowProcW(w, WM_NCHITTEST, wp, lp);
    // Reporting the system's caption buttons as client area makes their clicks arrive as
    // WM_LBUTTONDOWN, where on_left_button_down handles them.
    if (hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE) return HTCLIENT;
    // HTCLIENT is 1 and the sizing borders have higher codes, such as HTLEFT with 10, so borders
    // keep their normal behaviour. Only codes of 1 or less go on to the tests below.
    if (hit > HTCLIENT) return hit;
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ScreenToClient(w, &pt);
    RECT buttons = caption_buttons_rect(w);
    // Tested before the title strip; otherwise the buttons would count as caption and a press
    // would drag the window.
    if (PtInRect(&buttons, pt)) return HTCLIENT;
    if (pt.y >= 0 && pt.y < title_bar_px) {
        // ChildWindowFromPointEx returns the parent itself where no child lies. A visible, enabled
        // child in the strip therefore stays clickable, while empty space becomes HTCAPTION and
        // lets Windows move the window. Hidden and disabled children are skipped, so their area
        // drags too.
        HWND child = ChildWindowFromPointEx(w, pt, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
        return child && child != w ? HTCLIENT : HTCAPTION;
    }
    return hit == HTNOWHERE ? HTCLIENT : hit;
}

// The tests run in order and the first hit ends the handling: caption buttons, copy glyph, refresh
// glyph, attachment chip, splitter. Presses on child controls go to those controls and do not
// arrive here.
void on_left_button_down(HWND w, POINT pt) {
    RECT b = caption_buttons_rect(w);
    switch (caption_button_at(PixelRect{b.left, b.top, b.right, b.bottom}, pt.x, pt.y)) {
    case 0:
        ShowWindow(w, SW_MINIMIZE);
        return;
    case 1:
        ShowWindow(w, IsZoomed(w) ? SW_RESTORE : SW_MAXIMIZE);
        return;
    case 2:
        // Posting WM_CLOSE sends this button through the same question about a running send as any
        // other way of closing.
        PostMessageW(w, WM_CLOSE, 0, 0);
        return;
    }
    int row = 0;
    if (hit_copy_glyph(pt, &row)) {
        copy_identity(row);
        return;
    }
    if (hit_refresh_glyph(pt)) {
        if (tw_vorn_is_ready()) {
            set_status(L"Checking the spend address.");
            start_balance_job();
        } else {
            set_status(L"Connect Vorn first.");
        }
        return;
    }
    if (hit_attachment_chip(pt)) {
        open_attachment_at(pt);
        return;
    }
    if (PtInRect(&splitter_rect, pt)) {
        // Both flags are needed: splitter_dragging routes the mouse messages, and in_size_move
        // lets end_size_move bring the hidden letter view back. The capture keeps moves and the
        // button-up coming when the pointer leaves the window.
        splitter_dragging = true;
        in_size_move = true;
        if (view_host_window) ShowWindow(view_host_window, SW_HIDE);
        SetCapture(w);
        return;
    }
    // What is left is empty background. Title bar and header band keep the selection; a press
    // elsewhere clears it.
    if (pt.y < title_bar_px) return;
    RECT client;
    GetClientRect(w, &client);
    RECT band = header_band_rect(client);
    if (!PtInRect(&band, pt)) deselect_letter();
}

// Most mouse moves during a drag may yield the width already in force, so an equal result skips
// the costly layout. The new width is not saved until the drag ends.
void on_splitter_move(HWND w, int x) {
    RECT client;
    GetClientRect(w, &client);
    int width = splitter_list_width(x, client.right, ui_dpi);
    if (width == list_w) return;
    list_w = width;
    layout_main_window(w);
}

// Covers the hot spots painted straight onto the window, which have no control to set a cursor for
// them. True means the cursor was set and WM_SETCURSOR must not go on to the default handling,
// which would replace it.
bool on_set_cursor(HWND w) {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(w, &pt);
    int row = 0;
    if (splitter_dragging) return false;
    if (hit_copy_glyph(pt, &row) || hit_refresh_glyph(pt) || hit_attachment_chip(pt)) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return true;
    }
    if (PtInRect(&splitter_rect, pt)) {
        SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
        return true;
    }
    return false;
}

// The high word of wp is the new DPI and lp points to the rectangle Windows suggests for it.
// ui_dpi is set first because everything after it scales by that value.
void on_dpi_changed(HWND w, WPARAM wp, LPARAM lp) {
    ui_dpi = HIWORD(wp);
    const RECT* r = reinterpret_cast<const RECT*>(lp);
    // A size change sends WM_SIZE before this call returns, so that layout still uses the old
    // title bar height and fonts. The layout further down repeats the work once both are renewed.
    SetWindowPos(w, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
    title_bar_px = title_bar_height(w);
    make_fonts();
    // Controls receive the new fonts before the retired GDI objects are released, as a font must
    // not be deleted while a control still draws with it.
    set_font_on_children(w);
    release_retired_gdi_objects();
    layout_main_window(w);
    InvalidateRect(w, nullptr, FALSE);
}

// The returned brush fills the control's background and stays owned by the program; Windows does
// not delete it. Edits, list boxes and the view host take the field colours, other statics the
// window colours. A read-only edit reports itself through WM_CTLCOLORSTATIC, so the text view
// belongs to the second group.
LRESULT on_ctl_color(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    HDC dc = reinterpret_cast<HDC>(wp);
    HWND control = reinterpret_cast<HWND>(lp);
    if (msg != WM_CTLCOLORSTATIC || control == view_host_window) {
        if (msg != WM_CTLCOLORSTATIC) SetTextColor(dc, palette(5));
        SetBkColor(dc, palette(3));
        return reinterpret_cast<LRESULT>(field_brush);
    }
    COLORREF text = palette(5);
    // The status line turns green while its text is animated, with a darker green on the light
    // theme so that it stays readable.
    if (GetDlgCtrlID(control) == kStatusLineId && status_animated)
        text = theme_is_light() ? RGB(16, 120, 48) : RGB(80, 220, 120);
    SetTextColor(dc, text);
    SetBkColor(dc, palette(1));
    return reinterpret_cast<LRESULT>(window_brush);
}

}  // namespace

void end_size_move() {
    // Several messages can end the same move: if WM_CAPTURECHANGED comes first, WM_EXITSIZEMOVE
    // finds the flag already cleared and neither refits the view nor saves again.
    if (!in_size_move) return;
    in_size_move = false;
    last_view_sync = 0;
    sync_view_bounds();
    show_view_area();
    if (main_window) InvalidateRect(main_window, nullptr, FALSE);
}

void add_tool_tip(HWND control, const std::wstring& text) {
    if (!tooltip_window || !control) return;
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND says that uId is the control's window handle, and TTF_SUBCLASS lets the tooltip
    // watch that control's mouse messages itself, so nothing has to be relayed.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = main_window;
    ti.uId = reinterpret_cast<UINT_PTR>(control);
    // The structure wants a non-const pointer, but the tooltip copies the text during the send, so
    // the caller's string need not outlive this call.
    ti.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tooltip_window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void set_tool_tip(int control_id, const std::wstring& text) {
    if (!tooltip_window || !main_window) return;
    HWND control = GetDlgItem(main_window, control_id);
    if (!control) return;
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // hwnd and uId together identify the tool and must equal the values add_tool_tip registered.
    // For a control without a registered tip the message changes nothing.
    ti.hwnd = main_window;
    ti.uId = reinterpret_cast<UINT_PTR>(control);
    ti.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tooltip_window, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// A case that returns has consumed its message; one that breaks falls through to the worker range
// test and then to DefWindowProcW.
LRESULT CALLBACK main_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        on_create(w);
        return 0;
    case WM_CLOSE:
        // A send in flight may be between its payment and the letter; the payment is saved, but the
        // user decides whether the letter waits for the next start.
        if (letter_send_running() &&
            MessageBoxW(w, from_utf8(kCloseWhileSending).c_str(), L"Quillet",
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return 0;
        // DefWindowProcW answers WM_CLOSE by destroying the window, which brings WM_DESTROY and
        // with it the last placement save.
        break;
    case kStateWrittenMessage:
        on_state_written(wp != 0);
        return 0;
    case kStoredLettersMessage:
        on_stored_letters(lp);
        return 0;
    case WM_DESTROY:
        KillTimer(w, kMailTimer);
        stop_stored_letter_reports(w);
        if (placement_tracking) save_placement_and_state();
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // A minimised window has no useful client size, so neither the layout nor the recorded
        // placement is touched.
        if (wp == SIZE_MINIMIZED) return 0;
        layout_main_window(w);
        if (placement_tracking && !in_size_move) record_main_placement();
        return 0;
    case WM_ACTIVATE:
        apply_window_frame(w);
        release_retired_gdi_objects();
        break;
    case WM_PAINT:
        paint_main_window(w);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erase without doing it: WM_PAINT covers the client area, and erasing first
        // would flicker.
        return 1;
    case WM_SETCURSOR:
        // wp is the window under the pointer, so children keep their own cursors and just the bare
        // client area is tested here.
        if (reinterpret_cast<HWND>(wp) == w && LOWORD(lp) == HTCLIENT && on_set_cursor(w)) return TRUE;
        break;
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        mm->ptMinTrackSize = {dpi_scale(kMainMinWidth), dpi_scale(kMainMinHeight)};
        return 0;
    }
    case WM_COMMAND:
        // The settings handler is an optional hook and gets the first chance. The list and main
        // commands follow in that order, and the first to return true ends the handling.
        if (settings_command && settings_command(w, wp, lp)) return 0;
        if (on_letter_list_command(w, wp, lp) || on_main_command(w, wp, lp)) return 0;
        break;
    case kLoginCheckMessage:
        if (login_check_result) login_check_result(lp);
        return 0;
    case kStatusTextMessage:
        show_posted_text(lp);
        return 0;
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        if (mi->CtlID == kLetterListId) mi->itemHeight = dpi_scale(58);
        return 1;
    }
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (di->CtlID == kLetterListId)
            paint_letter_row(di);
        else
            paint_owner_button(di);
        return 1;
    }
    case WM_NCCALCSIZE:
        if (wp) {
            auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
            // The default calculation takes the caption and borders off the proposed rectangle.
            // Restoring the top gives the caption height back to the client while the other sides
            // keep their borders: if top 100 became 131, it is 100 again.
            LONG top = p->rgrc[0].top;
            DefWindowProcW(w, msg, wp, lp);
            p->rgrc[0].top = top;
            return 0;
        }
        break;
    case WM_NCHITTEST:
        return on_hit_test(w, wp, lp);
    case WM_NCPAINT:
        paint_frame_border(w);
        return 0;
    case WM_NCACTIVATE:
        paint_frame_border(w);
        // An lp of -1 tells DefWindowProcW not to redraw the non-client area, so the border just
        // painted is not overdrawn by the standard one.
        return DefWindowProcW(w, msg, wp, -1);
    case WM_NCLBUTTONDOWN:
        if (wp == HTMINBUTTON || wp == HTMAXBUTTON || wp == HTCLOSE) return 0;
        break;
    case 0xAE:  // the system's themed caption drawing
    case 0xAF:  // and its themed frame drawing
        return 0;
    case WM_TIMER:
        if (wp == kMailTimer) {
            // The identity and Skrit steps need a ready wallet; the toll check is started on each
            // tick either way.
            if (tw_vorn_is_ready()) {
                choose_pay_as();
                start_skrit_inbox();
            }
            start_toll_check();
        } else if (wp == kStatusTimer) {
            advance_status_dots();
        }
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        return on_ctl_color(w, msg, wp, lp);
    case WM_MOUSEMOVE:
        if (splitter_dragging) {
            on_splitter_move(w, GET_X_LPARAM(lp));
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        on_left_button_down(w, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return 0;
    case WM_LBUTTONUP:
        if (splitter_dragging) {
            // Comes before ReleaseCapture, which sends WM_CAPTURECHANGED at once. By then both
            // flags are clear, so that case does not end or save the drag a second time.
            end_splitter_drag();
            ReleaseCapture();
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // Capture taken away (another window, a dialog, Alt+Tab) ends a drag as the button-up would.
        if (reinterpret_cast<HWND>(lp) == w) break;
        if (splitter_dragging) {
            end_splitter_drag();
        } else if (in_size_move) {
            end_size_move();
            if (placement_tracking) save_placement_and_state();
        }
        return 0;
    case WM_ENTERSIZEMOVE:
        in_size_move = true;
        return 0;
    case WM_EXITSIZEMOVE:
        if (in_size_move) {
            end_size_move();
            if (placement_tracking) save_placement_and_state();
        }
        return 0;
    case WM_DPICHANGED:
        on_dpi_changed(w, wp, lp);
        return 0;
    case kStartViewMessage:
        start_view();
        return 0;
    case kBodyFetchMessage:
        on_body_fetch_message(lp);
        return 0;
    case kShowPicturesMessage:
        on_show_pictures_message();
        return 0;
    case kPaymentCheckMessage:
        on_payment_check_message(lp);
        return 0;
    case kAvatarMessage:
        on_avatar_result(lp);
        return 0;
    case kHousePaymailMessage:
        on_house_paymail_result(lp);
        return 0;
    case kAttachmentListMessage:
        on_attachment_list_message(lp);
        return 0;
    case kAttachmentOpenMessage:
        on_attachment_open_message(lp);
        return 0;
    }
    // Reached by messages without a case of their own. The range excludes kAppMessage and includes
    // kLastMainWindowMessage; a message on_worker_result declines still gets the default handling.
    if (msg > kAppMessage && msg <= kLastMainWindowMessage && on_worker_result(w, msg, wp, lp)) return 0;
    return DefWindowProcW(w, msg, wp, lp);
}
