// Which box and tab the main window shows. Not saved; written by the box and tab switches and read
// by the layout and the button painter. UI thread only.
#pragma once

// The Compose tab: the left column shows the compose buttons instead of the boxes.
inline bool compose_mode = false;
// The box on screen: 0 inbox, 1 held, 2 trash, 3 sent, 4 drafts, 5 archive, 6 one user folder.
inline int current_box = 0;
