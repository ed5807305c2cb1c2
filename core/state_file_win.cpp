#include "core/state_file.h"

#include <windows.h>

#include <algorithm>

bool replace_file_atomically(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        DWORD part = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
        DWORD written = 0;
        ok = WriteFile(h, text.data() + done, part, &written, nullptr) && written == part;
        done += written;
    }
    // The bytes reach the disk before the rename does, so a crash leaves the old or the new file.
    ok = ok && FlushFileBuffers(h);
    CloseHandle(h);
    if (ok) ok = MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(temp.c_str());
    return ok;
}

void make_folder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }
