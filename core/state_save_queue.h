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

// Holds every write back while the letters of a large file are still being read, so no write can
// replace the stored letters with the empty list in memory. Meanwhile save_state only marks the
// change (on every thread, with the writer thread running or not) and save_state_checked marks it
// and answers true at once (its write comes with the release; a failure then reaches the listener
// and the status line like any other), so no caller waits on a lock the reader's hand-over needs.
// Called by load_state_first before any thread runs.
void hold_state_writes();
// Ends the hold: what was marked meanwhile is written by the thread, or here when no thread runs.
// Caller holds state_mutex (the letters are in memory by then). Does nothing when nothing is held.
void release_state_writes();
// True between hold_state_writes and release_state_writes. Any thread.
bool state_writes_held();
