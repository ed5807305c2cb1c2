#include "ordinals/ord_cache_pack.h"

#include <windows.h>

bool list_ord_cache_files(const std::string& folder, OrdCacheListing& out) {
    out.clear();
    WIN32_FIND_DATAA found;
    // one directory read gives every name with its size and time; a file open per entry costs far more
    HANDLE h = FindFirstFileExA((folder + "\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const uint64_t size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        const uint64_t time = (uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
        out[found.cFileName] = {size, static_cast<int64_t>(time)};
    } while (FindNextFileA(h, &found));
    const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    if (!whole) out.clear();
    return whole;
}
