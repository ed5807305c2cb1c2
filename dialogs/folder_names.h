// The rules a new folder name follows and the id it gets: blanks trimmed, at most 40 characters,
// no built-in box name, no name twice. Plain functions; the caller holds state_mutex for `shelves`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

// A copy without leading and trailing spaces and tabs (other white space stays).
std::string trim_spaces_and_tabs(const std::string& text);
// True when the lower-cased name is one of inbox, sent, held, trash, archive, drafts, folders.
bool is_reserved_folder_name(const std::string& name);
// The first `units` UTF-16 code units of a UTF-8 text, cut between characters: a character that
// would not fit whole (a surrogate pair at the edge) is left out.
std::string cut_to_utf16_units(const std::string& utf8, size_t units);
// Trims and cuts `name` in place; answers the refusal ("The folder needs a name.", "That name is
// already a box.", "That folder is already there.") or "" when it may be made.
std::string check_new_folder_name(std::string& name, const std::vector<Shelf>& shelves);
// Counts `seq` up and answers the new folder: id "s" and the new number, counting on past any id a
// folder in `shelves` already has (a state file may hold folders but no sequence).
Shelf make_shelf(int32_t& seq, const std::string& name, const std::vector<Shelf>& shelves);
