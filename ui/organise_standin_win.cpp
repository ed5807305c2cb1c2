// Stand-ins for the box and filing actions of the main window until they are built: the box
// buttons are only repainted, and a letter dropped on a box or folder stays where it is.
#include "ui/letter_list_win.h"
#include "ui/letter_views.h"
#include "ui/main_window_parts_win.h"
#include "ui/organise_standin_win.h"
#include "ui/theme_win.h"
#include "ui/view_state.h"

void repaint_box_buttons() {
    if (!main_window) return;
    for (int id : {1004, 1005, 1017, 1026, 1033, 1050, 1032})
        if (HWND b = GetDlgItem(main_window, id)) InvalidateRect(b, nullptr, FALSE);
}

void file_letter(int, int, const std::string&) {}

void switch_box(int box, const std::string& shelf_id) {
    if (!main_window) return;
    current_box = box;
    open_shelf_id = box == 6 ? shelf_id : std::string();
    repaint_box_buttons();
    layout_main_window(main_window);
    rebuild_letter_list();
    show_letter();
}
