// What the main window's commands and result handlers call of the write window and the contacts
// (Write, Reply, Save Draft, Contacts; the send results), handed over at start-up. UI thread only.
#pragma once

// Fills the write window's and the contacts' entries of popup_calls (ui/popup_calls_win.h) and sets
// forget_removed_drafts, so a deleted draft is no longer the one the window saves into.
void install_write_commands();
