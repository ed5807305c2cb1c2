// The letters of a large state file, read after the rest of it: load_state_first (core/state_reader.h)
// reads the settings and accounts and leaves the account letter lists as a plan, a worker reads them
// (read_stored_letters) while the window is already up, and the UI thread takes them in
// (take_stored_letters). Until then every write of the file is held back (core/state_save_queue.h),
// so the stored letters are never replaced by the empty lists in memory.
#pragma once

#include "core/json_read.h"
#include "core/letter.h"
#include "core/state_scan.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A file of at least this many bytes is read in two steps; a smaller one at once.
inline constexpr uint64_t kLargeStateFile = uint64_t{4} << 20;

// What the worker needs: the file, where its letter lists lie, and which account each element of the
// "accounts" array became at load.
struct StoredLetterPlan {
    std::string path;
    std::vector<LetterSpan> spans;
    std::map<size_t, int> account_of_element;
    bool damage_noted = false;  // the rest of the file was damaged: its copy is kept already
};

// The lists as read. A list part of which could not be read keeps what could (`failed` set); the
// file is then kept aside as damaged before the first write replaces it.
struct StoredLetters {
    std::map<int, std::vector<Letter>> by_account;  // by index into `accounts`
    ReadFaults faults;     // values of the wrong type, as load_state counts them
    bool repaired = false; // invalid UTF-8 was read as U+FFFD
    bool failed = false;   // a part did not parse, or the file could not be read again
    bool damage_noted = false;  // as the plan says
};

// Reads the account lists of the plan, on several threads at once, each element as load_state reads
// it. The root "letters" of the file, which load_state reads but never keeps (the active account's
// list takes its place), is not read again. No lock; any thread.
inline constexpr uint64_t kStoredLetterPart = uint64_t{2} << 20;
// `part_bytes`: elements are read in runs of about this many bytes, several runs at once.
StoredLetters read_stored_letters(const StoredLetterPlan& plan, uint64_t part_bytes = kStoredLetterPart);

// Puts the lists into the accounts (the active one's into live_letters, or the parked list while
// search results are shown), after any letter added meanwhile; cleans their owners and releases the
// letters before the toll wall as load_state does; keeps a damaged file aside; then ends the hold on
// writes, so what the user changed meanwhile is written together with any rewrite the reading asks
// for. Caller holds state_mutex; UI thread (or the closing thread after the window is gone).
void take_stored_letters(StoredLetters got);

// True from a load_state_first that left the letters for later until take_stored_letters: the lists
// in memory are not the stored ones yet, so nothing may replace them or start from them (a mail
// check, an account switch). Any thread.
bool stored_letters_pending();
// Called by load_state_first when it leaves the letters for later.
void mark_stored_letters_pending();
