/*
 * Changes what the main window lists by setting the current box, the compose flag or a set of
 * search results, then brings buttons, layout, list and open letter into line with it. Search
 * results borrow live_letters while the real list waits in parked_letters, so switch_box and
 * set_compose_mode leave the search before they touch the box. state_mutex covers the list swaps
 * and the search flag and is let go before the repainting starts.
 */
#include "ui/box_switch_win.h"

#include <mutex>

#include "core/account.h"
#include "core/app_state.h"
#include "core/search_list.h"
#include "ui/letter_list_win.h"
#include "ui/letter_views.h"
#include "ui/main_window_ids.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/view_state.h"

namespace {

void leave_search_if_shown() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    if (search_list_shown) leave_search_list();
}

void refresh_after_switch() {
    repaint_box_buttons();
    caption_delete_button();
    if (main_window) layout_main_window(main_window);
    rebuild_letter_list();
    show_letter();
}

}  // namespace

void repaint_box_buttons() {
    if (!main_window) return;
    for (int id : {main_id::inbox, main_id::held, main_id::trash, main_id::archive, main_id::folders, main_id::sent,
                   main_id::drafts, main_id::compose, main_id::email_mode, main_id::skrit_mode, main_id::calendar})
        if (HWND b = GetDlgItem(main_window, id)) InvalidateRect(b, nullptr, FALSE);
}

void caption_delete_button() {
    HWND b = main_window ? GetDlgItem(main_window, main_id::delete_selected) : nullptr;
    if (!b) return;
    SetWindowTextW(b, current_box == 2 ? L"Restore" : L"Delete");
    InvalidateRect(b, nullptr, FALSE);
}

void switch_box(int box, const std::string& shelf_id) {
    leave_search_if_shown();
    current_box = box;
    if (box == 6) {
        open_shelf_id = shelf_id;
    } else {
        // Only box 6 has an open folder, so the other boxes drop the id and clear the folder
        // list's selection; -1 is how LB_SETCURSEL deselects.
        open_shelf_id.clear();
        if (HWND folders = main_window ? GetDlgItem(main_window, main_id::folder_list) : nullptr)
            SendMessageW(folders, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    refresh_after_switch();
}

void set_compose_mode(bool on) {
    leave_search_if_shown();
    compose_mode = on;
    // The drafts button counts as selected only in compose mode, so leaving that mode from box 4
    // falls back to the inbox. Other boxes stay as they are.
    if (!on && current_box == 4) current_box = 0;
    repaint_box_buttons();
    if (main_window) layout_main_window(main_window);
    rebuild_letter_list();
    show_letter();
}

void show_search_results(std::vector<Letter> results, const std::string& status) {
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // Only the first search parks the live list. A second swap while results are shown would
        // bring the parked letters back and park the old results instead.
        if (!search_list_shown) {
            parked_letters.swap(live_letters);
            search_list_shown = true;
        }
        live_letters.swap(results);
        current_box = 0;
    }
    refresh_after_switch();
    bool any;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        any = !live_letters.empty() && !row_map.empty();
    }
    // LB_SETCURSEL sends no selection notice to the parent, so show_letter is called by hand after
    // it.
    if (HWND list = main_window ? GetDlgItem(main_window, kLetterListId) : nullptr)
        SendMessageW(list, LB_SETCURSEL, any ? 0 : static_cast<WPARAM>(-1), 0);
    show_letter();
    set_status(status);
}
