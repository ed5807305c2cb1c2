// The main window's side of saving the state: it starts the state file's writer thread when the
// window is made, shows in the status line what a write reports, and ends the thread once after the
// window is gone. UI thread only.
#pragma once

#include "core/worker_messages.h"

#include <windows.h>

// Starts the writer thread, which reports to `w`. Called by the main window's creation before the
// first worker starts.
void start_state_saving(HWND w);

// kStateWrittenMessage: a secret that could not be protected, or a write that failed, is said in the
// status line (the previous file stays, and the next change tries again). While another thread
// holds state_mutex this returns at once and says it a moment later.
void on_state_written(bool ok);

// Writes the last changes and ends the writer thread, waiting for it; the reports stop first, since
// the window is gone. Called once by the entry function after the message loop.
void finish_state_saving();
