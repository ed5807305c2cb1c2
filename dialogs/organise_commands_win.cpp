#include "dialogs/organise_commands_win.h"

#include "dialogs/calendar_window_win.h"
#include "dialogs/folders_win.h"
#include "dialogs/rules_window_win.h"
#include "dialogs/write_commands_win.h"
#include "dialogs/reply_text.h"
#include "ui/letter_list_commands_win.h"
#include "ui/popup_calls_win.h"

void install_organise_commands() {
    popup_command = [](HWND owner, int id) {
        switch (id) {
        case 1054:
            open_new_folder_window(owner);
            return true;
        case 1055:
            open_calendar_window(owner);
            return true;
        case 1058:
            open_rules_window(owner);
            return true;
        }
        return false;
    };
    popup_calls.reply_address = [](const std::string& header) { return reply_address(header); };
    popup_calls.reply_subject = [](const std::string& subject, bool skrit) { return reply_subject(subject, skrit); };
    popup_calls.quote_body = [](const Letter& letter, bool skrit) { return quote_body(letter, skrit); };
    install_write_commands();
}
