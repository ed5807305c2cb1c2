// The built-in BIP39 English word list. Constant data; any thread.
#pragma once

#include <string_view>

extern const char* const bip39_english[2048];

// Index 0..2047 of an exact (already lower-cased) word, or -1 when it is not in the list.
int bip39_word_index(std::string_view word);
