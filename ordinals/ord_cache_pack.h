// The pack of the content cache's answers ("ord_cache.pack" beside the "ord_cache" folder): what the
// ordinal listing read from the cache files, each answer with the size and write time its file had
// in the folder listing taken before it was read, and what the process wrote, with the stamp a
// listing taken when the pack is made shows for the file it wrote, so that the first listing of a process opens one
// file instead of three per inscription. An answer serves only while its file's listing still shows
// that size and time; the pack is a copy and never the only place of anything. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// A file's size and last write time (in the host's own ticks) as the folder listing gives them.
struct OrdCacheFileStamp {
    uint64_t size = 0;
    int64_t time = 0;
    bool operator==(const OrdCacheFileStamp&) const = default;
};

// Every file directly in a folder by name.
using OrdCacheListing = std::unordered_map<std::string, OrdCacheFileStamp>;

// One answer: the file's name in the cache folder (key + ".bin", ".typ" or ".nam"), its stamp, and
// what a read of it gives (the body, the type's first line, the cleaned name).
struct PackedCacheFile {
    std::string name;
    OrdCacheFileStamp stamp;
    std::string value;
};

inline constexpr size_t kMaxOrdCachePack = 64u << 20;

// The pack's bytes (pure): a magic line, the records, and a SHA-256 of all before it.
std::string encode_ord_cache_pack(const std::vector<PackedCacheFile>& files);
// The records of a pack; false (and `files` empty) for anything but a whole, unchanged pack of at
// most kMaxOrdCachePack bytes whose names are cache file names.
bool decode_ord_cache_pack(const std::string& bytes, std::vector<PackedCacheFile>& files);

// One pass over the folder's entries (no file is opened). False when the folder cannot be listed;
// `out` is emptied first.
bool list_ord_cache_files(const std::string& folder, OrdCacheListing& out);
