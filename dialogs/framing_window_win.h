// The background picture picker: the system's file-open dialog, the framing window ("Background",
// class "PennartFrame") where the picture is fitted or filled and moved, and storing the choice as
// a copy under the data root. UI thread only.
#pragma once

#include <windows.h>

#include <string>

inline HWND framing_window = nullptr;

// The chosen file's path (UTF-8), or "" when the dialog was cancelled or failed.
std::string pick_background_file(HWND owner);
// Loads the picture and opens the framing window for it (fit on, centred); a file that is not a
// picture gives "That picture could not be opened." and no window. An open one is replaced.
void open_framing_window(HWND owner, const std::string& path);
// Copies the picture to "<data root>\pennart\background<ext>", deletes a previous copy of another
// name, stores the framing choice and shows the picture in the main window.
void use_background(const std::string& path);
// The preview's size (scaled) for the main window's client size, and its rectangle in the framing
// window's client area.
SIZE preview_size();
RECT preview_rect(HWND window);
