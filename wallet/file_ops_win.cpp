/*
 * Implements the file primitives with the ANSI Win32 calls, mostly one call each. The replacing
 * write is the careful one: it fills and flushes a temporary file, closes it, and only then moves
 * it over the target. No state is kept between calls.
 */
#include "wallet/file_ops.h"

#include <windows.h>

#include <algorithm>

bool path_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void make_folders(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        // The separator after a drive colon is skipped, since "C:" is no folder to create:
        // "C:\a\b" makes "C:\a" here and "C:\a\b" after the loop.
        if ((path[i] == '\\' || path[i] == '/') && path[i - 1] != ':')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
}

std::string parent_folder(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool write_and_replace(const std::string& temp_path, const std::string& path, const std::string& text) {
    HANDLE h = CreateFileA(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        // WriteFile counts in 32 bits, so a longer text goes out in pieces of at most 1 GiB.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
        DWORD wrote = 0;
        // A short write counts as a failure here and ends the loop.
        ok = WriteFile(h, text.data() + done, chunk, &wrote, nullptr) && wrote == chunk;
        done += wrote;
    }
    // Flushing before the move keeps the final name from pointing at contents that have not
    // reached the disk.
    ok = ok && FlushFileBuffers(h);
    // The file was opened without sharing, so the handle must be closed before the move below can
    // work.
    CloseHandle(h);
    if (!ok) return false;
    // Windows refuses to replace a read-only file; say so here too, so every host behaves alike.
    DWORD attributes = GetFileAttributesA(path.c_str());
    bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (read_only ||
        !MoveFileExA(temp_path.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp_path.c_str());
        return false;
    }
    return true;
}

// MoveFileA itself refuses an existing target, so no separate test is needed.
bool move_file(const std::string& from, const std::string& to) { return MoveFileA(from.c_str(), to.c_str()) != 0; }

bool copy_file_over(const std::string& from, const std::string& to) {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool delete_file(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

std::string ansi_to_utf8(const std::string& text) {
    if (text.empty()) return {};
    // The first call only measures. Passing the length explicitly leaves the terminator out of the
    // count, so the strings get exactly the converted size.
    int wide_len = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide_len <= 0) return {};
    std::wstring wide(static_cast<size_t>(wide_len), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), wide_len);
    int len = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, nullptr, 0, nullptr, nullptr);
    if (len <= 0) return {};
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, out.data(), len, nullptr, nullptr);
    return out;
}
