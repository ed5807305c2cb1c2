// What tests lower in the letters code. Only tests and the code that reads a hook include this
// header; the program never sets one, so each keeps the value given here.
#pragma once

#include <cstddef>

// An explorer answer longer than this counts as no answer (a history of this size would be far
// beyond any real one) (letters/explorer_readers.h).
inline size_t explorer_reply_limit = size_t{4} << 20;

// Called by a send as it passes each point where the program could be closed with money already
// spent ("toll paid", "ordinal handed over", "letter going out", and for a Skrit send "recipient
// served"): a test reads the saved state there as a restarted program would find it.
inline void (*send_step_reached)(const char* step) = nullptr;
