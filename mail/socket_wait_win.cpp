/*
 * Waits with select, which takes the time as seconds and microseconds (1500 ms becomes 1 and
 * 500000), and sleeps instead when select cannot be used.
 */
#include "mail/socket_wait.h"

#include <winsock2.h>

void wait_socket(curl_socket_t socket, bool for_write, int ms) {
    if (socket == CURL_SOCKET_BAD) {
        Sleep(static_cast<DWORD>(ms));
        return;
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    if (select(0, for_write ? nullptr : &set, for_write ? &set : nullptr, nullptr, &tv) == SOCKET_ERROR)
        Sleep(static_cast<DWORD>(ms));
}
