// The status line's own painting: the window background under it, then the text (with its dots
// while animated) in the normal or the progress colour. UI thread only.
#pragma once

#include <windows.h>

// Window procedure of control main_id::status_line, installed as a comctl32 subclass; unhandled messages go on to
// the static class.
LRESULT CALLBACK status_label_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
// Installs status_label_proc on the label (again is harmless); null is ignored.
void install_status_label(HWND label);
