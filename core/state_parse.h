// Parses the state file's text with its letter lists read straight into records: the root "letters"
// and "skrit" arrays and each account's "letters" never exist as a tree, so a file of many thousand
// letters costs the parse and the records, not a whole document besides. Everything else is the
// ordinary tree. No state; any thread.
#pragma once

#include "core/json_read.h"
#include "core/letter.h"
#include "core/state_file.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

// The letter lists taken out of the tree. A list whose key is absent, not an array or repeated (the
// last one counts, as for any key) holds what the same key's last array held, or nothing. Elements
// that are not objects are skipped.
struct StateLetters {
    std::vector<Letter> letters;                        // root "letters"
    std::vector<Letter> skrit;                          // root "skrit"
    std::map<size_t, std::vector<Letter>> by_account;   // "accounts"[i]."letters", by element index i
    // The root "letters" came after an account object: its letters were read (their faults count)
    // but not kept, since the active account's list replaces them at load.
    bool root_letters_skipped = false;
};

// The tree of `text` without the letter lists (those arrays are left empty in it), or a discarded
// value when the text is not JSON. Letter values of the wrong type are counted in `faults` as
// letter_from_json counts them (with `faults` null, the library's type error escapes).
nlohmann::json parse_state_document(const std::string& text, StateLetters& letters, ReadFaults* faults);

// parse_state_document of the file at `path`, read a block at a time as the parser goes, so the
// file's text never exists whole in memory. `got`: missing, unreadable (cannot be opened, or a
// read failed) or ok; the result is a discarded value unless the file was read and parsed whole.
nlohmann::json parse_state_file(const std::string& path, StateLetters& letters, ReadFaults* faults, FileRead& got);
