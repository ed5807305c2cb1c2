// Box actions of the main window used by the letter list and the filter popup. UI thread only.
#pragma once

#include <string>

// Repaints the box buttons after the box or the mode changed.
void repaint_box_buttons();
// Shows box `box` (0 inbox .. 5 archive; 6 the folder `shelf_id`).
void switch_box(int box, const std::string& shelf_id = {});
