// Splits a state file into its small part and the places of its account letter lists, by one pass
// over the bytes that follows strings, escapes and nesting but parses nothing, so the settings can be
// read while the letters are left for later. No state; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One letter list left out of the small part: the bytes of each element in the file, in order.
struct LetterSpan {
    bool root = false;     // the root "letters"; else the "letters" of an "accounts" element
    size_t element = 0;    // that element's place in the "accounts" array (any type counted)
    std::vector<uint64_t> starts;  // offset of each element's first byte
    std::vector<uint64_t> ends;    // offset just past each element's last byte
};

struct ScannedState {
    // The file's text with each list below written as [] (its key and place kept).
    std::string small;
    // The last root "letters" array and the last "letters" array of each element of the last root
    // "accounts" array, as the parser keeps the last of a repeated key.
    std::vector<LetterSpan> spans;
    uint64_t size = 0;  // bytes in the file
};

// Scans the file at `path`. False when it cannot be read or its brackets and strings do not close
// (the caller then reads it the ordinary way, which says what is wrong); the small part is checked
// by the parser, not here.
bool scan_state_file(const std::string& path, ScannedState& out);
