// Waits until a connected socket can be read (or written), at most `ms` milliseconds, so the IMAP
// exchange reacts as soon as bytes arrive instead of sleeping blindly. Any thread.
#pragma once

#include <curl/curl.h>

void wait_socket(curl_socket_t socket, bool for_write, int ms);
