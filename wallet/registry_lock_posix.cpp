// Native twin: the same byte lock through fcntl (between processes only; the mutex covers threads).
#include "wallet/wallet_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

// Makes at least one attempt, even with a zero wait. Null with timed_out true means the wait ran
// out; null with it false means open or fcntl failed for another reason.
void* acquire_registry_file_lock(const std::string& path, std::chrono::milliseconds wait, bool& timed_out) {
    timed_out = false;
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return nullptr;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (true) {
        struct flock lk{};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        lk.l_start = 0;
        lk.l_len = 1;
        // The handle is the descriptor plus one, so descriptor 0 becomes 1 and is not taken for
        // the null that means failure.
        if (fcntl(fd, F_SETLK, &lk) == 0) return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
        // A lock held elsewhere and an interrupted call are tried again; other errors end the wait
        // at once.
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= end) {
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(fd);
    return nullptr;
}

void release_registry_file_lock(void* handle) {
    if (!handle) return;
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1);
    struct flock lk{};
    lk.l_type = F_UNLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = 0;
    lk.l_len = 1;
    fcntl(fd, F_SETLK, &lk);
    close(fd);
}
