// A heap text whose deleter counts how often it ran, for the tests that hand records over: a
// record must be freed exactly once, by the receiver or by the hand-over.
#pragma once

#include <memory>
#include <string>

inline int counted_texts_freed = 0;
inline void free_counted_text(std::string* text) {
    ++counted_texts_freed;
    delete text;
}
using CountedText = std::unique_ptr<std::string, void (*)(std::string*)>;
inline CountedText counted_text(const char* text) { return CountedText(new std::string(text), free_counted_text); }
