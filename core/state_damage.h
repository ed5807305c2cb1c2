// A state file that exists but could not be read in full (unreadable, broken JSON, values of the
// wrong type) is never replaced by a save until a copy of it is kept beside it, as
// "state.json.bad-YYYYMMDD-HHMMSS" (UTC). Guarded by state_mutex (load_state runs alone).
#pragma once

#include <string>

// Called by load_state when the file could not be read in full: tries the copy at once (reading the
// file again) and sets the notice for the status line.
void note_state_damage();

// Called by save_state before it writes: true when no damaged file waits or its copy is now kept
// (or the file has gone); false while the copy cannot be made, and the save must not go ahead.
bool keep_damaged_state_file();

// The sentence for the status line about a damaged state file, once; empty afterwards and when
// there was nothing to say.
std::string take_state_load_notice();
