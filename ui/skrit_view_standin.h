// The switch of the main window between e-mail and Skrit letters. Being built elsewhere; until it
// lands ui/skrit_view_standin_win.cpp only flips the mode and rebuilds the list. UI thread only.
#pragma once

void set_skrit_view(bool on);
