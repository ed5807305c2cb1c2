// The main window's background picture, loaded from the `background` setting. UI thread only (and
// load_state before any window exists).
#pragma once

// Frees the previous picture; when `background` names a file that exists, loads it (a file that is
// not a picture leaves none). Reports nothing.
void load_background_picture();

#ifdef _WIN32
namespace Gdiplus {
class Bitmap;
}
// The loaded picture, null when there is none.
extern Gdiplus::Bitmap* background_bitmap;
#endif
