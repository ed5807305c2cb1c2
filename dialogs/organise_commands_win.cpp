/*
 * Fills the function slots through which the user interface layer reaches the dialogs, so
 * popup_command and popup_calls must be set by install_organise_commands before a command or reply
 * uses them. A command id then runs through one switch that opens the matching window. The
 * whitelist command for a sender first reads the selected letter from the shared state.
 */
#include "dialogs/organise_commands_win.h"

#include "dialogs/calendar_window_win.h"
#include "dialogs/folders_win.h"
#include "dialogs/rules_window_win.h"
#include "dialogs/search_window_win.h"
#include "dialogs/write_commands_win.h"
#include "dialogs/reply_text.h"
#include "dialogs/whitelist_window_win.h"
#include "core/app_state.h"
#include "mail/mail_settings.h"
#include "ui/letter_list_win.h"
#include "ui/letter_views.h"
#include "ui/letter_list_commands_win.h"
#include "ui/main_window_ids.h"
#include "ui/popup_calls_win.h"

namespace {

// The normalised sender of the selected letter; empty when none is selected.
std::string selected_sender() {
    // The index and the view are read under one lock, so the range check still holds when the
    // letter is read.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    int index = selected_letter_index();
    const std::vector<Letter>& view = current_view_letters();
    if (index < 0 || static_cast<size_t>(index) >= view.size()) return {};
    return normalize_address(view[static_cast<size_t>(index)].from);
}

}  // namespace

void install_organise_commands() {
    popup_command = [](HWND owner, int id) {
        switch (id) {
        case main_id::new_folder:
            open_new_folder_window(owner);
            return true;
        case main_id::calendar:
            open_calendar_window(owner);
            return true;
        case main_id::filter_rules:
            open_rules_window(owner);
            return true;
        case main_id::held_whitelist:
            open_whitelist_window(owner, "");
            return true;
        case main_id::whitelist_sender:
            // With no letter selected this passes an empty string, the same argument as
            // held_whitelist.
            open_whitelist_window(owner, selected_sender());
            return true;
        }
        // False tells the caller that the id is not one of these commands.
        return false;
    };
    popup_calls.open_search_window = [](HWND owner) { open_search_window(owner); };
    popup_calls.reply_address = [](const std::string& header) { return reply_address(header); };
    popup_calls.reply_subject = [](const std::string& subject, bool skrit) { return reply_subject(subject, skrit); };
    popup_calls.quote_body = [](const Letter& letter, bool skrit) { return quote_body(letter, skrit); };
    install_write_commands();
}
