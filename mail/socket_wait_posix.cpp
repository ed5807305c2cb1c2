/*
 * Waits with poll until the socket is ready or the time is up; without a socket, or when poll
 * fails, it sleeps instead.
 */
#include "mail/socket_wait.h"

#include <poll.h>

#include <chrono>
#include <thread>

void wait_socket(curl_socket_t socket, bool for_write, int ms) {
    if (socket != CURL_SOCKET_BAD) {
        pollfd p{socket, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
        if (poll(&p, 1, ms) >= 0) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
