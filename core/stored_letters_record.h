// One element of a stored letter list read straight from its bytes into a record, for the shape the
// state file's writer gives it: an object whose members are strings, booleans and whole numbers of
// the type each known key takes. Building a JSON tree of every element first costs more than the
// rest of the load together with many thousand letters. Anything else (an escaped key, a nested
// value, a fraction, a null, a wrong type, text that is not UTF-8, broken JSON) is refused and left
// to letter_from_json through the general parser, whose rules then apply to it; what this reads is
// what that reads. No state; any thread.
#pragma once

#include "core/letter.h"

#include <string>
#include <string_view>
#include <vector>

// Reads `element` (one element of a list, from its first byte to its last, no space around it)
// into `out`, which starts as a default Letter. False when refused, `out` then unspecified.
// `scratch` is working room the caller keeps between calls, so it is made once.
bool read_letter_record(std::string_view element, Letter& out, std::vector<char>& scratch);
