/*
 * Turns WM_COMMAND messages of the main window into calls on the letter list and its boxes, and
 * tells the caller through the bool whether the command was taken. The two list boxes are matched
 * first, then popup_command gets its turn, and the switch on the id comes last. Box buttons end in
 * switch_box with a box number from 0 to 6, where 6 also needs a folder id. Changes to `pull` and
 * `shelves_open` are made and saved under state_mutex.
 */
#include "ui/letter_list_commands_win.h"

#include <mutex>

#include "core/app_state.h"
#include "core/state_writer.h"
#include "ui/box_switch_win.h"
#include "ui/filter_popup_win.h"
#include "ui/letter_actions_win.h"
#include "ui/letter_list_win.h"
#include "ui/main_window_ids.h"
#include "ui/main_window_parts_win.h"
#include "ui/mail_check_start_win.h"
#include "mail/mail_check.h"
#include "letters/letter_jobs.h"
#include "ui/main_window_win.h"
#include "ui/view_state.h"
#include "view/print_letter_win.h"

namespace {

void on_folder_list(LPARAM lp) {
    LRESULT row = SendMessageW(reinterpret_cast<HWND>(lp), LB_GETCURSEL, 0, 0);
    // The id is copied out under the lock, so switch_box runs after the lock is released. It stays
    // empty when no row is selected (LB_GETCURSEL gives -1) or the row lies past the end of
    // `shelves`, and then no box is switched.
    std::string shelf;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (row >= 0 && static_cast<size_t>(row) < shelves.size()) shelf = shelves[static_cast<size_t>(row)].id;
    }
    if (!shelf.empty()) switch_box(6, shelf);
}

// Changes and saves in one hold of the lock, so no other holder can alter `pull` between the two
// steps.
void set_pull_saved(int value) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    pull = value;
    save_state();
}

}  // namespace

bool on_letter_list_command(HWND window, WPARAM wp, LPARAM lp) {
    const int id = LOWORD(wp);
    const int code = HIWORD(wp);
    if (id == kLetterListId) {
        // The list's other notifications are reported as handled too, so they go no further than
        // this block.
        if (code == LBN_SELCHANGE) show_letter();
        return true;
    }
    if (id == main_id::folder_list) {
        if (code == LBN_SELCHANGE) on_folder_list(lp);
        return true;
    }
    // Calling an empty std::function throws, hence the test before the call.
    if (popup_command && popup_command(window, id)) return true;
    switch (id) {
    case main_id::filter_sort:
        open_filter_popup(window);
        return true;
    case main_id::select_all:
        tick_all(true);
        return true;
    case main_id::deselect_all:
        tick_all(false);
        return true;
    case main_id::inbox:
        if (compose_mode) set_compose_mode(false);
        // `pull` is 3 once Sent has been opened. Inbox then sets it back to 0 and, outside
        // skrit_mode, refreshes the letters; with another value it just switches the box.
        if (pull == 3) {
            set_pull_saved(0);
            switch_box(0);
            if (!skrit_mode) refresh_letters(true);
        } else {
            switch_box(0);
        }
        return true;
    case main_id::held:
        switch_box(1);
        return true;
    case main_id::trash:
        switch_box(2);
        return true;
    case main_id::sent:
        set_pull_saved(3);
        switch_box(3);
        if (skrit_mode)
            start_skrit_inbox();
        else
            start_mail_check(kCheckSent, true);
        return true;
    case main_id::compose:
        set_compose_mode(true);
        return true;
    case main_id::print:
    case main_id::print_letter:
        print_letter();
        return true;
    case main_id::drafts:
        switch_box(4);
        return true;
    case main_id::archive:
        switch_box(5);
        return true;
    case main_id::folders: {
        // The lock ends with this block, before the repaint and the layout.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        shelves_open = !shelves_open;
        save_state();
    }
        repaint_box_buttons();
        layout_main_window(window);
        return true;
    case main_id::restore_held:
        restore_held();
        return true;
    case main_id::move_to_held:
        move_to_held();
        return true;
    case main_id::flag:
        toggle_flag();
        return true;
    case main_id::favourite:
        toggle_favourite();
        return true;
    case main_id::high_priority:
        toggle_high_priority();
        return true;
    case main_id::delete_selected:
    case main_id::delete_letter:
        trash_selected();
        return true;
    case main_id::archive_letter:
        // Uses the same target numbers as a drop in letter_list_proc: 0 inbox, 1 archive, 2 a
        // folder, which alone needs an id.
        file_letter(selected_letter_index(), 1, {});
        return true;
    case main_id::add_to_calendar:
        add_calendar_notice();
        return true;
    }
    return false;
}
