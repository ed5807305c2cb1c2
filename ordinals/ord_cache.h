// The ordinal content cache: what the program has learned about an inscription, kept as plain
// files in "ord_cache" under the data root, one set per key: key + ".bin" (the body, 1 byte to
// 10 MiB), ".typ" (the content type) and ".nam" (the cleaned display name). Entries only grow.
// A key is the outpoint text as written: 64 hex digits, optionally "_" and 1 to 10 decimal digits;
// any other key (a "/", "..", an over-long name) is refused: writers do nothing, readers miss.
// No lock of its own: files are replaced whole through a temporary file, so a reader on another
// thread sees the old file or the new one; a later write of a key wins. Failures are silent.
// While an OrdCacheReadScope lives, what is read is also kept in memory (under a mutex of its own,
// never held while anything else is taken) and later reads of the key are answered from there.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <cstdint>
#include <string>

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

// Keeps the cache's answers in memory from the first scope's start to the last one's end, for a
// caller that reads the same keys many times in one pass (the ordinal listing). Every write of
// this process drops what it replaces, so reads stay in step with it; a file that another
// program changes meanwhile is read again only after the last scope ended. Bodies over 64 KiB,
// and any beyond 32 MiB in all, are read from their file each time. Any thread.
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
