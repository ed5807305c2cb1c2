#include "core/state_file.h"

#include <windows.h>

#include <algorithm>

void AtomicFileWriter::open_temp() {
    HANDLE h = CreateFileA(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ok_ = false;
        done_ = true;  // nothing was created, so nothing is to be deleted
        return;
    }
    handle_ = h;
}

bool AtomicFileWriter::put(const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD part = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), data + done, part, &written, nullptr) || written != part)
            return false;
        done += written;
    }
    return true;
}

void AtomicFileWriter::sync_temp() { FlushFileBuffers(static_cast<HANDLE>(handle_)); }

bool AtomicFileWriter::finish_temp() {
    // The bytes reach the disk before the rename does, so a crash leaves the old or the new file.
    bool ok = FlushFileBuffers(static_cast<HANDLE>(handle_));
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    return ok && MoveFileExA(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void AtomicFileWriter::drop_temp() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    DeleteFileA(temp_.c_str());
}

void make_folder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }
