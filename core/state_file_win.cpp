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

void AtomicFileWriter::empty_file(const std::string& name) {
    // Opened as it is (opened truncated, it would be freed in one go again) and cut from its end a
    // step at a time. Under Wine each cut is made by the wineserver, so while a window lives the
    // steps are small with a pause between them, and the window's threads get their turns.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size)) {
        for (LONGLONG end = size.QuadPart; end > 0;) {
            end = end > kEmptyStep && replaced_files_paced() ? end - kEmptyStep : 0;
            LARGE_INTEGER at{};
            at.QuadPart = end;
            if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) break;
            if (end > 0 && replaced_files_paced()) Sleep(1);
        }
    }
    CloseHandle(h);
}

void AtomicFileWriter::drop_temp() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    DeleteFileA(temp_.c_str());
}

void make_folder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }
