// The one-byte exclusive lock on "wallets.lock" that the companion takes around its registry
// changes too. The wait is polled, so it can end: LockFileEx itself has no time-out.
#include "wallet/wallet_registry.h"

#include <windows.h>

#include <algorithm>

void* acquire_registry_file_lock(const std::string& path, std::chrono::milliseconds wait, bool& timed_out) {
    timed_out = false;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::max<long long>(wait.count(), 0));
    while (true) {
        OVERLAPPED at{};  // offset 0
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return h;
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) break;
        if (GetTickCount64() >= end) {
            timed_out = true;
            break;
        }
        Sleep(20);
    }
    CloseHandle(h);
    return nullptr;
}

void release_registry_file_lock(void* handle) {
    if (!handle) return;
    OVERLAPPED at{};
    UnlockFileEx(static_cast<HANDLE>(handle), 0, 1, 0, &at);
    CloseHandle(static_cast<HANDLE>(handle));
}
