// The main window's commands that belong to the write window and the contacts: Write (1007), Save
// Draft (1034) and Contacts (1019), handed to the letter list's command handler at start-up after
// the organising ones. UI thread only.
#pragma once

// Chains onto popup_command (ui/letter_list_commands_win.h) and sets forget_removed_drafts.
void install_write_commands();
