/*
 * Carries the computed geometry over to the real window. layout_main_window gathers the globals
 * into a MainLayoutInput, applies the result to the controls in one deferred batch, and stores the
 * remaining rectangles in globals that painting uses. update_action_bar then reads the stored
 * action strip, so it has to run after that step. Moves from both go through defer_move_window,
 * which joins the batch while layout_batch is set and otherwise moves the control at once.
 */
#include "ui/main_layout_win.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "ui/layout_needs_win.h"
#include "ui/main_layout.h"
#include "ui/main_window_ids.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/status_label_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"
#include "ui/view_state.h"
#include "ui/window_geometry.h"

RECT attachment_strip_rect{};

namespace {

// The open deferred-positioning batch of a layout pass, null outside one.
HDWP layout_batch = nullptr;

RECT to_rect(const UiRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
UiRect to_ui(const RECT& r) { return UiRect{r.left, r.top, r.right, r.bottom}; }

// The buffer cuts longer class names to 15 characters, which still cannot equal "ComboBox". If the
// call fails the name stays empty and the answer is false.
bool is_combo(HWND c) {
    wchar_t cls[16] = {};
    GetClassNameW(c, cls, 16);
    return lstrcmpiW(cls, L"ComboBox") == 0;
}

// Reads the control's own style bit because IsWindowVisible is also false when only the parent is
// hidden, and a needed hide would then be skipped. SW_SHOWNA shows the control without activating
// it.
void set_visible(HWND c, bool shown) {
    if (!c) return;
    bool now = (GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE) != 0;
    if (now != shown) ShowWindow(c, shown ? SW_SHOWNA : SW_HIDE);
}

HWND control_of(HWND w, int id) { return id == kViewHostId ? view_host_window : GetDlgItem(w, id); }

}  // namespace

// GetWindowRect gives screen coordinates, so they are mapped into the parent's client area, where
// x and y are meant. Skipping unchanged controls matters because SWP_NOCOPYBITS discards the old
// pixels and would make each of them repaint.
void defer_move_window(HWND c, int x, int y, int cx, int cy) {
    if (!c) return;
    RECT now = {};
    GetWindowRect(c, &now);
    MapWindowPoints(nullptr, GetParent(c), reinterpret_cast<POINT*>(&now), 2);
    // A combo box's window is its closed height; the height asked for is its drop-down.
    bool same = now.left == x && now.top == y && now.right - now.left == cx &&
                (is_combo(c) || now.bottom - now.top == cy);
    if (same) return;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
    // While the splitter is dragged, moves do not repaint anything; layout_main_window redraws
    // what is needed at the end of its pass.
    if (splitter_dragging) flags |= SWP_NOREDRAW;
    if (layout_batch) {
        // Each call may return a different handle, and only the newest may be used. After a
        // failure layout_batch must be null, as EndDeferWindowPos may not be called on a lost
        // batch.
        HDWP next = DeferWindowPos(layout_batch, c, nullptr, x, y, cx, cy, flags);
        if (next) {
            layout_batch = next;
            return;
        }
        layout_batch = nullptr;  // the batch failed and is gone; move the rest at once
    }
    SetWindowPos(c, nullptr, x, y, cx, cy, flags);
}

// At most one of the two windows shows: the host normally, the plain-text control when the view
// has failed. With nothing selected both are hidden and the bare area is invalidated so that the
// main window paints it.
void show_view_area(bool selected) {
    if (in_size_move || !main_window) return;
    set_view_controller_visible(selected);
    set_visible(view_host_window, selected && !view_failed());
    set_visible(GetDlgItem(main_window, kTextViewId), selected && view_failed());
    if (!selected) InvalidateRect(main_window, &view_rect, FALSE);
}

void show_view_area() { show_view_area(selected_letter_index() >= 0); }

void layout_main_window(HWND w) {
    if (!w) return;
    install_status_label(GetDlgItem(w, kStatusLineId));
    // The 80 is only a starting size, and the batch grows if needed. If no batch can be opened,
    // layout_batch is null and each control moves directly.
    layout_batch = BeginDeferWindowPos(80);
    RECT client;
    GetClientRect(w, &client);
    title_bar_px = title_bar_height(w);

    MainLayoutInput in;
    in.width = client.right;
    in.height = client.bottom;
    in.dpi = ui_dpi;
    in.title_bar_h = title_bar_px;
    in.caption_buttons = to_ui(caption_buttons_rect(w));
    in.compose_mode = compose_mode;
    in.skrit_mode = skrit_mode;
    in.current_box = current_box;
    in.pull = pull;
    in.shelves_open = shelves_open;
    in.shelf_count = static_cast<int>(shelves.size());
    in.list_w = list_w;
    const int selected = selected_letter_index();
    in.letter_selected = selected >= 0;
    in.has_attachments = in.letter_selected && shown_letter_has_attachments();
    const MainLayout l = compute_main_layout(in);

    // Showing and hiding takes effect at once, while the moves wait for the batch to end.
    for (const auto& [id, place] : l.controls) {
        HWND c = control_of(w, id);
        if (!c) continue;
        if (place.visible) set_visible(c, *place.visible);
        if (place.rect) defer_move_window(c, place.rect->left, place.rect->top, place.rect->width(), place.rect->height());
    }
    if (HWND list = GetDlgItem(w, kLetterListId)) {
        if (static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0)) != l.list_item_height)
            SendMessageW(list, LB_SETITEMHEIGHT, 0, l.list_item_height);
    }
    // These globals must be written before the calls below: show_view_area invalidates view_rect,
    // and update_action_bar places its buttons inside action_strip_rect.
    logo_rect = to_rect(l.logo_rect);
    account_label_rect = to_rect(l.account_label_rect);
    identity_text_right = l.identity_text_right;
    splitter_rect = to_rect(l.splitter_rect);
    attachment_strip_rect = l.attachment_strip_rect.empty() ? RECT{} : to_rect(l.attachment_strip_rect);
    action_strip_rect = to_rect(l.action_strip_rect);
    view_rect = to_rect(l.view_rect);

    if (!in_size_move) update_paging_buttons();
    show_view_area(in.letter_selected);

    // The collected moves happen here. Clearing the handle afterwards makes the later moves from
    // update_action_bar go straight to SetWindowPos.
    if (layout_batch) EndDeferWindowPos(layout_batch);
    layout_batch = nullptr;

    // The moves above were made without redrawing, so the list and the visible buttons are
    // repainted at once here. The early return leaves out the view sync and the action bar, which
    // follow in the next pass made with splitter_dragging off.
    if (splitter_dragging) {
        const int ids[] = {
            kLetterListId,          main_id::filter_sort,  main_id::reply_letter,     main_id::print_letter,
            main_id::delete_letter, main_id::move_to_held, main_id::whitelist_sender, main_id::held_respond,
            main_id::flag,          main_id::favourite,    main_id::high_priority};
        for (int id : ids) {
            HWND c = GetDlgItem(w, id);
            if (c && (id == kLetterListId || IsWindowVisible(c)))
                RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
        }
        // at() relies on compute_main_layout placing the list in every mode; without that entry it
        // would throw.
        const UiRect& list = *l.controls.at(kLetterListId).rect;
        RECT area{list.left, list.top, client.right - scale_px(16, ui_dpi), list.bottom};
        InvalidateRect(w, &area, FALSE);
        return;
    }
    ULONGLONG now = GetTickCount64();
    // Inside a move/size loop the view is synced at most once every 32 ms: after a sync at 1000, a
    // pass at 1020 skips it and one at 1032 does it. Outside the loop every pass that gets here
    // syncs.
    if (!in_size_move || now - last_view_sync >= 32) {
        last_view_sync = now;
        sync_view_bounds();
    }
    update_action_bar();
    InvalidateRect(w, nullptr, FALSE);
}

void update_action_bar() {
    if (!main_window) return;
    ActionBarInput in;
    in.dpi = ui_dpi;
    in.action_strip = to_ui(action_strip_rect);
    int index = selected_letter_index();
    in.selected = index >= 0;
    in.current_box = current_box;
    in.skrit_mode = skrit_mode;
    // If a selected index yields no letter outside box 4, letter_found stays false and the buttons
    // take their plain texts.
    if (const Letter* l = in.selected ? selected_view_letter() : nullptr) {
        in.letter_found = true;
        in.held = l->held;
        in.outgoing = l->outgoing;
        in.sent_copy = l->sent_copy;
        in.flagged = l->flagged;
        in.favourite = l->favourite;
        in.high_pri = l->high_pri;
        in.archived = l->archived;
        in.folder = l->folder;
        in.calendar_offer = can_add_to_calendar(*l);
    } else if (in.selected && current_box == 4) {
        in.letter_found = true;  // a draft: found, but without marks
        in.folder = "draft";
    }
    ActionBar bar = compute_action_bar(in, [](int id) { return GetDlgItem(main_window, id) != nullptr; });

    for (const ActionButton& b : bar.buttons) {
        HWND c = GetDlgItem(main_window, b.id);
        if (!c) continue;
        set_visible(c, b.visible);
        set_tool_tip(b.id, b.tooltip);
        // Hidden buttons have no rectangle and keep their old place until they are shown again.
        if (b.rect) defer_move_window(c, b.rect->left, b.rect->top, b.rect->width(), b.rect->height());
    }
    if (HWND archive = GetDlgItem(main_window, main_id::archive_letter)) {
        wchar_t now[16] = {};
        GetWindowTextW(archive, now, 16);
        if (bar.archive_caption != now) SetWindowTextW(archive, bar.archive_caption.c_str());
    }
    // When only a mark changes, neither visibility nor place does, so the calls above would cause
    // no repaint of these three.
    for (int id : {main_id::flag, main_id::favourite, main_id::high_priority})
        if (HWND c = GetDlgItem(main_window, id)) InvalidateRect(c, nullptr, FALSE);
}
