// What the letter list shows: the box, the Mail and Compose tabs and search results standing in for
// the inbox. Only memory changes here; nothing is saved. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "core/letter.h"

// Invalidates the buttons whose look follows the box, the tab or the mode.
void repaint_box_buttons();
// Shows box `box` (0 inbox .. 5 archive; 6 the folder `shelf_id`).
void switch_box(int box, const std::string& shelf_id = {});
// The Compose tab on or off.
void set_compose_mode(bool on);
// Shows search results in place of the inbox (the live list is parked the first time) and `status`.
void show_search_results(std::vector<Letter> results, const std::string& status);
// Captions button main_id::delete_selected "Restore" in the Trash box, "Delete" elsewhere, and repaints it.
void caption_delete_button();
