// The list actions on the selected or ticked letters: Held and back, the flag, favourite and
// priority marks, Trash and restore (with the server move on a worker), removing drafts, Archive
// and folders, and taking up a letter's calendar offer. Each change is saved; UI thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

void restore_held();
void move_to_held();
void toggle_flag();
void toggle_favourite();
void toggle_high_priority();
// Delete in boxes 0..3, 5, 6; Restore in the Trash box; remove_drafts in the Drafts box.
void trash_selected();
void remove_drafts();
// Files letter `index` of current_view_letters(): 0 back to its box, 1 archive (or restore), 2 into
// folder `shelf_id`.
void file_letter(int index, int how, const std::string& shelf_id);
void add_calendar_notice();

// Called with the ids of removed drafts, so the write window forgets the one it has open. Set by
// the write window when it is built; null until then.
inline std::function<void(const std::vector<std::string>&)> forget_removed_drafts;

// The status sentence a worker posts with kStatusTextMessage (lParam, a heap std::string): shown and freed.
void show_posted_text(LPARAM text);
