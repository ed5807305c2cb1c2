// The state file's writer: the whole in-memory state as one JSON object, rewritten through
// "state.json.new" and an atomic replace after every change that must survive.
// Precondition of every function here: the caller holds state_mutex (recursive, so holding it
// already is fine); nothing here takes a lock. Any thread (the e-mail send worker saves too).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// Syncs the active account into its record, builds the root object, serialises it and replaces the
// state file. Reports nothing: every failure leaves the previous file whole, and the next save tries
// again. A state file that could not be read at start-up is copied aside before it is first replaced.
void save_state();
// save_state that answers whether the file now holds the state (false when anything failed).
bool save_state_checked();

// The root object of the state file for the globals as they are; reply-log entries older than
// 86,400 s before `now` (seconds since 1970) are left out. Secrets come out protected.
nlohmann::json state_to_json(int64_t now);

// The file's text: two-space indent, UTF-8 without \u escapes, invalid UTF-8 written as U+FFFD, no
// trailing newline. Empty when the library throws (nothing is then written).
std::string serialise_state(const nlohmann::json& root);
