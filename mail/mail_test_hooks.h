// What tests shorten, lower or redirect in the mail transport. Only tests and the code that reads a
// hook include this header; the program never sets one, so each keeps the value given here. Set them
// before any worker starts: they are read without a lock.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How long one IMAP command may go without a byte moving either way before it gives up.
inline int imap_stall_limit_ms = 40000;
// How many seconds an SMTP transfer may go without a byte moving (or wait for one server reply).
inline long smtp_stall_limit_s = 40;
// Largest reply one IMAP command may bring; a larger one is refused with the "could not be read"
// sentence rather than growing memory without end.
inline size_t imap_reply_cap = size_t(64) << 20;

// Empty in the program. Tests route a settings record's "host:port" to a loopback peer with
// entries "HOST:PORT:CONNECT-HOST:CONNECT-PORT" (CURLOPT_CONNECT_TO), so the URL rules stay as they are.
inline std::vector<std::string> imap_test_connect_to;
