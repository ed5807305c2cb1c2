// The mail jobs the main window starts: the mail check, and at start-up the sender rules and the
// server moves they left waiting. UI thread only; the check runs on a worker of its own.
#pragma once

// Starts a mail check of the signed-in mailbox (`fresh` at the window's creation).
void refresh_letters(bool fresh);
// Applies the sender rules to the stored letters; answers how many letters changed, so the caller
// saves the state when any did.
int apply_rules();
// Sends the folder moves the rules left waiting to the server.
void flush_server_moves();
