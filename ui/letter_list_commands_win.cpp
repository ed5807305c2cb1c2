#include "ui/letter_list_commands_win.h"

#include <mutex>

#include "core/app_state.h"
#include "core/state_writer.h"
#include "ui/box_switch_win.h"
#include "ui/filter_popup_win.h"
#include "ui/letter_actions_win.h"
#include "ui/letter_list_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/view_state.h"
#include "view/print_letter_win.h"

namespace {

void on_folder_list(LPARAM lp) {
    LRESULT row = SendMessageW(reinterpret_cast<HWND>(lp), LB_GETCURSEL, 0, 0);
    std::string shelf;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (row >= 0 && static_cast<size_t>(row) < shelves.size()) shelf = shelves[static_cast<size_t>(row)].id;
    }
    if (!shelf.empty()) switch_box(6, shelf);
}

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
        if (code == LBN_SELCHANGE) show_letter();
        return true;
    }
    if (id == 1053) {
        if (code == LBN_SELCHANGE) on_folder_list(lp);
        return true;
    }
    if (popup_command && popup_command(window, id)) return true;
    switch (id) {
    case 1044:
        open_filter_popup(window);
        return true;
    case 1020:
        tick_all(true);
        return true;
    case 1021:
        tick_all(false);
        return true;
    case 1004:
        if (compose_mode) set_compose_mode(false);
        if (pull == 3) set_pull_saved(0);
        switch_box(0);
        return true;
    case 1005:
        switch_box(1);
        return true;
    case 1017:
        switch_box(2);
        return true;
    case 1026:
        set_pull_saved(3);
        switch_box(3);
        return true;
    case 1032:
        set_compose_mode(true);
        return true;
    case 1038:
    case 1040:
        print_letter();
        return true;
    case 1033:
        switch_box(4);
        return true;
    case 1050:
        switch_box(5);
        return true;
    case 1052: {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        shelves_open = !shelves_open;
        save_state();
    }
        repaint_box_buttons();
        layout_main_window(window);
        return true;
    case 1036:
        restore_held();
        return true;
    case 1042:
        move_to_held();
        return true;
    case 1043:
        toggle_flag();
        return true;
    case 1045:
        toggle_favourite();
        return true;
    case 1046:
        toggle_high_priority();
        return true;
    case 1018:
    case 1041:
        trash_selected();
        return true;
    case 1051:
        file_letter(selected_letter_index(), 1, {});
        return true;
    case 1056:
        add_calendar_notice();
        return true;
    }
    return false;
}
