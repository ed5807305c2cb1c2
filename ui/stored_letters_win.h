// The main window's side of a large state file whose letters are read after the window appears
// (core/stored_letters.h): the reader thread, the status line meanwhile, the hand-over of its lists,
// and the mail check, which starts once the letters are in. UI thread only.
#pragma once

#include <windows.h>

// Reads the state file at start-up, large files in two steps: the letters of the second are read
// on a thread started here, while the window is made. Called by prepare_process.
void load_saved_state();

// Hands the letters to `w` once read (starting the reader if load_saved_state could not) and says
// in the status line that they are being read. Called by the main window's creation, after the
// state file's writer started.
void start_reading_stored_letters(HWND w);

// True while the stored letters are still being read. With `check_wanted` (a check asked for now)
// the status line says so; the check runs when the letters arrive, as the start's own check does.
bool letters_still_reading(bool check_wanted = false);

// kStoredLettersMessage: takes the lists in, fills the letter list, starts a check asked for meanwhile.
void on_stored_letters(LPARAM record);

// WM_DESTROY: the reader posts nothing more; a record posted and not yet taken is kept for
// finish_reading_stored_letters.
void stop_stored_letter_reports(HWND w);

// After the window is gone, before the last write: waits for the reader and takes what it read, so
// the last write holds the stored letters and every change made meanwhile.
void finish_reading_stored_letters();
