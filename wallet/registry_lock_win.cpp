// The one-byte exclusive lock on "wallets.lock" that the companion takes around its registry
// changes too.
#include "wallet/wallet_registry.h"

#include <windows.h>

void* acquire_registry_file_lock(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    OVERLAPPED at{};  // offset 0
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        CloseHandle(h);
        return nullptr;
    }
    return h;
}

void release_registry_file_lock(void* handle) {
    if (!handle) return;
    OVERLAPPED at{};
    UnlockFileEx(static_cast<HANDLE>(handle), 0, 1, 0, &at);
    CloseHandle(static_cast<HANDLE>(handle));
}
