#include "ordinals/ord_cache_new_file.h"

#include <windows.h>

bool create_new_cache_file(const std::string& path, const std::string& bytes) {
    // shared with nobody while it is written: a reader meanwhile fails to open it, as for no file
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
    ok = ok && FlushFileBuffers(h);
    CloseHandle(h);
    if (!ok) DeleteFileA(path.c_str());
    return ok;
}
