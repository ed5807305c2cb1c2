// The state file's reader: loads the file into the globals once at start-up, repairs values out of
// range and migrates older layouts (the old held-reply wording, drafts without an id, one mailbox at
// the root, letters filed under the wrong account). Runs before any window or worker thread exists,
// so it takes no lock. The program always starts: whatever cannot be read keeps its start value.
#pragma once

#include <cstdint>

// Reads the state file. A missing file changes nothing. A file that cannot be read in full (cannot
// be opened, broken JSON, invalid UTF-8, a value of the wrong type) is read as far as it can be, key
// by key and element by element, a copy of it is kept beside it before anything replaces it, and
// take_state_load_notice (core/state_damage.h) then holds one sentence for the status line. Saves the
// file at once when it holds an accounts list and reading changed what it says (a migration, a value
// that could not be read, a secret that no longer opens); the file is read a block at a time, never
// held whole. The background picture is the window code's to load.
void load_state();

struct StoredLetterPlan;
// load_state for a file of at least `min_size` bytes in the accounts layout, without its account
// letter lists: those stay in the file, described by `plan` for read_stored_letters
// (core/stored_letters.h), and every write of the file is held back until take_stored_letters.
// True then; false when the file was read whole here (smaller, in another layout, or not readable
// in two steps), with `plan` empty and nothing held. Runs before any window or worker, like
// load_state.
bool load_state_first(StoredLetterPlan& plan, uint64_t min_size);

// Drops, from every account's letter list, the letters that belong to another mailbox and gives the
// owner-less letters that stay their account's user; true when it dropped a letter or gave one its
// owner. Called only by load_state.
bool fix_letter_owners();
