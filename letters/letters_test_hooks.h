// What tests lower in the letters code. Only tests and the code that reads a hook include this
// header; the program never sets one, so each keeps the value given here.
#pragma once

#include <cstddef>

// An explorer answer longer than this counts as no answer (a history of this size would be far
// beyond any real one) (letters/explorer_readers.h).
inline size_t explorer_reply_limit = size_t{4} << 20;
