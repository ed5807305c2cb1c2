// The ordinal content cache: what the program has learned about an inscription, kept as plain
// files in "ord_cache" under the data root, one set per key: key + ".bin" (the body, 1 byte to
// 10 MiB), ".typ" (the content type) and ".nam" (the cleaned display name). Entries only grow.
// A key is the outpoint text as written: 64 hex digits, optionally "_" and 1 to 10 decimal digits;
// any other key (a "/", "..", an over-long name) is refused: writers do nothing, readers miss.
// No lock of its own: files are replaced whole through a temporary file, so a reader on another
// thread sees the old file or the new one; a later write of a key wins. A ".nam" that does not exist
// yet is made in place instead (locked while written, and an empty one is no name). Failures are silent.
// While an OrdCacheReadScope lives, what is read is also kept in memory (under a mutex of its own,
// never held while anything else is taken) and later reads of the key are answered from there;
// what was kept serves the next scope as well while the folder is unchanged.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr size_t kMaxOrdCacheBody = 10485760;

// Whether the text is a valid cache key.
bool is_ord_cache_key(const std::string& key);
// data_root() + "/ord_cache" (not created here).
std::string ord_cache_folder();

// Writes the body, and the type when it is not empty; nothing for an invalid key or a body that is
// empty or longer than 10 MiB.
void write_ord_cache(const std::string& key, const std::string& content_type, const Bytes& body);
// The cached body and the first line of its type (empty when no ".typ"). Both are emptied first.
// False for an invalid key, a missing or unreadable ".bin", or one of 0 bytes or over 10 MiB.
bool read_ord_cache(const std::string& key, std::string& content_type, Bytes& body);

// Caches clean_display_name of the name; nothing when the key is invalid or the cleaned name empty,
// or when a read scope already read that very name for the key.
void write_ord_cache_name(const std::string& key, const std::string& name);
// The first line of the ".nam" file, cleaned; empty when none.
std::string read_ord_cache_name(const std::string& key);
// Caches many names (key, name) as write_ord_cache_name does one at a time, up to `threads` files
// at once; of two names for one key the later one is written. Each new file costs a search of the
// whole folder under Wine (some milliseconds once it holds thousands of files), which parallel
// threads share out.
void write_ord_cache_names(const std::vector<std::pair<std::string, std::string>>& names, uint32_t threads);

// Answers reads from memory while a scope lives, for a caller that reads the same keys many times
// in one pass and again on the next pass (the ordinal listing). Every write of this process drops
// what it replaces, so reads stay in step with it. What was kept stays for the next scope unless
// the folder's change time moved otherwise than by this process's writes (another program
// replaced a file), when that scope reads every file afresh; a file that another program changes
// while a scope lives is read again from the next scope on. Not noticed: a file rewritten in place,
// and a replace within the same step of the folder's clock as one of this process's writes (a
// kept miss is then fetched and written again; the other answers are facts of one outpoint). Bodies over 64 KiB, and any beyond 32 MiB in all, are
// read from their file each time; reads outside every scope always read the files. Any thread.
// A fresh start lists the folder once (a file it does not show is a miss without an open) and takes
// the answers of "ord_cache.pack" under the data root whose files still show the size and time they
// were packed with; the last scope to end rewrites the pack when it read anything from the files or
// this process wrote anything (a written answer is packed with the stamp a listing of the folder
// shows then, and only when that shows the size written: an answer of one outpoint never changes, so
// a file of another size is another program's and is left to be read). A damaged, stale or missing
// pack only costs the file reads; the pack is never the only copy.
class OrdCacheReadScope {
public:
    OrdCacheReadScope();
    ~OrdCacheReadScope();
    OrdCacheReadScope(const OrdCacheReadScope&) = delete;
    OrdCacheReadScope& operator=(const OrdCacheReadScope&) = delete;
};

// Output n of a serialised transaction (no segregated-witness form): its value and a copy of its
// locking script. Both are reset first. False when the transaction is shorter than 10 bytes, n is
// negative or not below the output count, any length runs past the end, or the script is empty.
bool raw_tx_output_script(const Bytes& raw_tx, int32_t n, uint64_t& value, Bytes& script);
