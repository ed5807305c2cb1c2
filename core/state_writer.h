// The state file's writer: the whole in-memory state as one JSON object, rewritten through
// "state.json.new" and an atomic replace after every change that must survive. The file is written
// by the writer thread of core/state_save_queue.h while it runs (save_state only marks the state
// changed), and on the calling thread before it starts and after it stops.
#pragma once

#include "core/letter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Records that the state changed and must reach the file. Precondition: the caller holds
// state_mutex (recursive, so holding it already is fine). While the writer thread runs this returns
// at once and the thread writes soon after, merging a burst of changes into one write; otherwise it
// writes here. Reports nothing: every failure leaves the previous file whole, and the next save
// tries again. A state file that could not be read at start-up is copied aside before it is first
// replaced.
void save_state();
// save_state that answers whether the file now holds the state as it is (false when anything
// failed). Waits for the write; the caller may hold state_mutex or not.
bool save_state_checked();

// What one write of the file needs, taken under state_mutex so the write itself needs no lock: the
// root object serialised with a marker string in place of each letter list, and a copy of each
// distinct list (the root list and the active account's are one). An empty skeleton writes nothing.
struct StateSnapshot {
    std::string skeleton;
    std::vector<std::vector<Letter>> lists;
    std::vector<size_t> list_of_marker;  // marker number -> index into lists
};

// Syncs the active account into its record and takes the snapshot; reply-log entries older than
// 86,400 s before `now` (seconds since 1970) are left out, secrets come out protected. Caller holds
// state_mutex. A damaged file waiting to be copied aside is copied now (the skeleton stays empty
// while that fails).
StateSnapshot take_state_snapshot(int64_t now);
// Streams the snapshot into the state file through the atomic replace; true when the file now holds
// it. No lock needed; one writer at a time.
bool write_state_snapshot(const StateSnapshot& snap);
// take_state_snapshot and write_state_snapshot on the calling thread. Caller holds state_mutex.
bool save_state_now();

// The root object of the state file for the globals as they are, as one tree (tests compare it with
// what the streamed writer gives). Secrets come out protected.
nlohmann::json state_to_json(int64_t now);

// The file's text: two-space indent, UTF-8 without \u escapes, invalid UTF-8 written as U+FFFD, no
// trailing newline. Empty when the library throws (nothing is then written).
std::string serialise_state(const nlohmann::json& root);
