// Writing a cache file that does not exist yet straight under its own name. Under Wine every look-up
// of a name a folder lacks reads the whole folder, so a temporary file and a move to a new name cost
// three such reads where this costs one. Only for small files written in one piece: a reader that
// comes while it is written finds it locked or empty, as it would find no file. Any thread.
#pragma once

#include <string>

// Creates the file with the bytes and flushes it; false, leaving nothing, when the file exists
// already or cannot be made or written whole.
bool create_new_cache_file(const std::string& path, const std::string& bytes);
