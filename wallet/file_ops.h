// Small file primitives over narrow (ANSI code page) paths that the wallet files and the registry
// share. Either "/" or "\" separates folders. No locks; any thread.
#pragma once

#include <string>

// True when something exists at the path.
bool path_exists(const std::string& path);
// Creates the folder and every missing parent; failures are ignored (the caller's file operation
// then fails in its usual way).
void make_folders(const std::string& path);
// The path up to its last separator; empty when it has none.
std::string parent_folder(const std::string& path);
// Writes `text` to `temp_path` (created or truncated), flushes it to disk, then moves it over `path`
// replacing any existing file, with write-through. A reader sees the old file or the new one, never
// a partial one. On a failed move the temporary file is deleted; on a failed write it may remain.
bool write_and_replace(const std::string& temp_path, const std::string& path, const std::string& text);
// Renames a file; fails when the target exists.
bool move_file(const std::string& from, const std::string& to);
// Copies a file over the target, replacing it.
bool copy_file_over(const std::string& from, const std::string& to);
bool delete_file(const std::string& path);

// A narrow text of the ANSI code page as UTF-8 (paths and the app instance go into JSON this way).
// Empty in gives empty out; the native build treats narrow text as UTF-8 already.
std::string ansi_to_utf8(const std::string& text);
