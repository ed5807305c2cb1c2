// The mail jobs the main window runs at start-up and after each check: the sender rules and the
// server moves they left waiting. UI thread only; the moves run on a worker of their own.
#pragma once

// Applies the sender rules to the stored letters; answers how many letters changed, so the caller
// saves the state when any did.
int apply_rules();
// Sends the folder moves the rules left waiting to the server.
void flush_server_moves();
