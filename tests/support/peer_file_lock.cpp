/*
 * Blocks in the constructor until the exclusive lock is granted and gives it back in the
 * destructor. When the file can't be opened or locked, the handle stays null and the object holds
 * nothing.
 */
#include "support/peer_file_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cstdint>

PeerFileLock::PeerFileLock(const std::string& path) {
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    OVERLAPPED o{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o)) {
        CloseHandle(h);
        return;
    }
    handle_ = h;
#else
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX) != 0) {
        close(fd);
        return;
    }
    // Descriptor 0 is valid but would read as null, so the value is stored one higher: 0 becomes
    // 1, and the destructor subtracts it again.
    handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
#endif
}

PeerFileLock::~PeerFileLock() {
    if (!handle_) return;
#ifdef _WIN32
    OVERLAPPED o{};
    UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &o);
    CloseHandle(static_cast<HANDLE>(handle_));
#else
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(handle_) - 1);
    flock(fd, LOCK_UN);
    close(fd);
#endif
}
