// Whole-file reads and atomic whole-file replacement for the state file. No state; any thread (the
// state file itself is only touched under state_mutex).
#pragma once

#include <string>

enum class FileRead { ok, missing, unreadable };

// Reads the whole file in 4096-byte chunks into `bytes`.
FileRead read_whole_file(const std::string& path, std::string& bytes);

// Writes `text` to path + ".new" and moves it over `path` in one atomic replace that is flushed to
// disk before returning. On any failure the file at `path` is untouched, no ".new" file is left,
// and the result is false.
bool replace_file_atomically(const std::string& path, const std::string& text);

// Creates one folder; an existing folder is fine. The result is not needed by the callers.
void make_folder(const std::string& path);
