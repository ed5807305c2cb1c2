// The state file's fast form of a letter (core/letter.h has the JSON object form). No state; any
// thread.
#pragma once

#include "core/letter.h"

#include <string>

// Appends the text letter_to_json(letter).dump(2) gives when the object stands `indent` spaces deep
// (the state file's writer), without building the object. Never throws but for lack of memory.
void append_letter_json(std::string& out, const Letter& letter, unsigned indent);
