// A letter list's text in the state file, written into an AtomicFileWriter. A long list is turned
// into text on a few helper threads, a run of letters each, and the runs are written in order as
// they are done, so the file gets its bytes about as fast as the disk takes them. No state; one call
// at a time per writer.
#pragma once

#include "core/letter.h"
#include "core/state_file.h"

#include <cstddef>
#include <vector>

// Writes `letters` as the file holds the list standing `indent` spaces deep: "[]" when empty, else
// one letter a line-indented object, as the JSON library's dump(2) writes the array. Throws
// std::bad_alloc when memory runs out (what was written stays in `out`, which the caller drops).
void write_letter_list(AtomicFileWriter& out, const std::vector<Letter>& letters, size_t indent);
