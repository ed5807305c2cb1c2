#include "dialogs/write_commands_win.h"

#include "dialogs/contacts_win.h"
#include "dialogs/write_window_win.h"
#include "ui/letter_actions_win.h"
#include "ui/letter_list_commands_win.h"
#include "ui/theme_win.h"
#include "ui/view_state.h"
#include "ui/letter_list_win.h"

#include <algorithm>

void install_write_commands() {
    auto earlier = popup_command;
    popup_command = [earlier](HWND owner, int id) {
        switch (id) {
        case 1007:
            if (current_box == 4 && selected_letter_index() >= 0) {
                open_draft();
                return true;
            }
            if (!write_window) forget_write_draft();
            if (write_window) SetForegroundWindow(write_window);
            else open_write_window(owner, "", false, "", "");
            return true;
        case 1034:
            save_draft();
            return true;
        case 1019:
            open_contacts_window(owner);
            return true;
        }
        return earlier && earlier(owner, id);
    };
    forget_removed_drafts = [](const std::vector<std::string>& ids) {
        if (!draft_id.empty() && std::find(ids.begin(), ids.end(), draft_id) != ids.end()) forget_write_draft();
    };
}
