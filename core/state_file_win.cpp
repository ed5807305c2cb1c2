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
    return ok;
}

bool AtomicFileWriter::move_temp() {
    return MoveFileExA(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool AtomicFileWriter::link_name(const std::string& existing, const std::string& link) {
    return CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != 0;
}

void AtomicFileWriter::remove_name(const std::string& name) { DeleteFileA(name.c_str()); }

void AtomicFileWriter::let_go(const std::string& name) {
    // Under Wine the last close of a file frees its blocks: opened here and deleted on close, with
    // this process holding the file too, the wineserver closes and unlinks its part first and the
    // blocks are freed by the close on this thread.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileA(name.c_str());
        return;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(h, &size);  // a call on the file itself, which brings it into this process
    CloseHandle(h);
}

void AtomicFileWriter::drop_temp() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    DeleteFileA(temp_.c_str());
}

void make_folder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }
