/*
 * Walks the folder with the standard directory iterator and notes each regular file's size and
 * write time.
 */
#include "ordinals/ord_cache_pack.h"

#include <filesystem>

bool list_ord_cache_files(const std::string& folder, OrdCacheListing& out) {
    out.clear();
    std::error_code error;
    std::filesystem::directory_iterator it(std::filesystem::path(folder), error), end;
    if (error) return false;
    for (; it != end; it.increment(error)) {
        if (error) break;
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error)) continue;
        const uintmax_t size = it->file_size(entry_error);
        const auto time = it->last_write_time(entry_error);
        if (entry_error) continue;
        out[it->path().filename().string()] = {size, static_cast<int64_t>(time.time_since_epoch().count())};
    }
    // A broken walk gives nothing at all, since a name absent from a partial listing would pass
    // for a miss.
    if (error) out.clear();
    return !error;
}
