#include "ui/letter_list_commands_win.h"

#include <mutex>

#include "core/app_state.h"
#include "ui/filter_popup_win.h"
#include "ui/letter_list_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/organise_standin_win.h"

bool on_letter_list_command(HWND window, WPARAM wp, LPARAM lp) {
    const int id = LOWORD(wp);
    const int code = HIWORD(wp);
    if (id == kLetterListId) {
        if (code == LBN_SELCHANGE) show_letter();
        return true;
    }
    if (id == 1053) {
        if (code != LBN_SELCHANGE) return true;
        LRESULT row = SendMessageW(reinterpret_cast<HWND>(lp), LB_GETCURSEL, 0, 0);
        std::string shelf;
        {
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            if (row >= 0 && static_cast<size_t>(row) < shelves.size()) shelf = shelves[static_cast<size_t>(row)].id;
        }
        if (!shelf.empty()) switch_box(6, shelf);
        return true;
    }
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
        switch_box(0);
        return true;
    case 1005:
        switch_box(1);
        return true;
    case 1017:
        switch_box(2);
        return true;
    case 1026:
        switch_box(3);
        return true;
    case 1033:
        switch_box(4);
        return true;
    case 1050:
        switch_box(5);
        return true;
    }
    return false;
}
