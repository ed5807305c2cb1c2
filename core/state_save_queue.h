// The writer thread of the state file. save_state (core/state_writer.h) marks the state changed and
// wakes it; the thread takes a snapshot under state_mutex, releases the lock and streams the file,
// so no caller waits for the disk, and every change marked while a write runs is in the next one.
// Started and stopped by the window code on the UI thread; the rest from any thread.
#pragma once

#include <cstdint>

// Starts the thread; before this, and after stop_state_writer, every save writes on its caller's
// thread. Call once, after load_state and before the first worker.
void start_state_writer();

// Writes what is still marked and ends the thread, waiting for it. Call once, after the main window
// is gone, without state_mutex held. Saves after this write on the caller's thread.
void stop_state_writer();

// Waits until every change marked before the call is in the file (or its write failed); true when
// the last write succeeded. Without state_mutex held. Returns at once when no thread runs.
bool flush_state_writes();

// Told on the writer thread after each write whether it succeeded; set before start_state_writer
// (the window code posts it to the UI thread). Null tells no one.
void set_state_write_listener(void (*listener)(bool ok));

// Writes done by the thread since it started (tests count how a burst of changes was merged).
uint64_t state_writes_done();
