// Globals of the search list that the main window shows in place of the letter list. Written by the
// search result handler and by leave_search_list; guarded by state_mutex like the letter lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Search results stand in live_letters; the real list waits in parked_letters.
inline bool search_list_shown = false;
// Every matched UID of the search shown, ascending.
inline std::vector<uint64_t> search_uids;
// The folder searched.
inline std::string search_folder;
// The page shown, 0 = the newest matches.
inline int search_page = 0;
