// Keeps replaced fonts and brushes alive while windows may still use them. A theme or DPI change
// makes new shared objects at once; the old ones are deleted only when no program window other than
// the main window is open (the main window is given the new objects straight away), and the popup
// classes that named an old brush as their background are registered again on their next use.
// UI thread only.
#pragma once

#include <windows.h>

// Puts a replaced object on the keep list; null is ignored.
void retire_gdi_object(HGDIOBJ object);
// Deletes the kept objects when nothing can use them any more; otherwise leaves them for a later call.
void release_retired_gdi_objects();
// Number of objects on the keep list (for tests).
int retired_gdi_object_count();

// Registers a popup window class once (no class style, the program module, the big program icon,
// the arrow cursor, `window_brush` as background, no menu). Returns false when registration failed.
// A class registered here is dropped and registered again with the brush in force after the brush
// it named has been released.
bool ensure_popup_class(const wchar_t* class_name, WNDPROC proc);
