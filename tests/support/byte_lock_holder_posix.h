// Another process holding the one-byte registry lock of a file, as the companion does while it
// rewrites a shared file: a forked child takes the lock, says so through a pipe and keeps it until
// the holder is destroyed (the child is killed). fcntl locks belong to a process, so the holder must
// be another one. Native build only.
#pragma once

#include "wallet/wallet_registry.h"

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct ByteLockHolder {
    pid_t child = -1;
    bool holding = false;
    explicit ByteLockHolder(const std::string& path) {
        int fds[2];
        if (pipe(fds) != 0) return;
        child = fork();
        if (child == 0) {
            close(fds[0]);
            bool timed_out = false;
            const char said = acquire_registry_file_lock(path, std::chrono::milliseconds(0), timed_out) ? 'y' : 'n';
            if (write(fds[1], &said, 1) != 1) _exit(1);
            while (true) pause();
        }
        close(fds[1]);
        char said = 0;
        holding = child > 0 && read(fds[0], &said, 1) == 1 && said == 'y';
        close(fds[0]);
    }
    ~ByteLockHolder() {
        if (child <= 0) return;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    ByteLockHolder(const ByteLockHolder&) = delete;
    ByteLockHolder& operator=(const ByteLockHolder&) = delete;
};
