// What tests shorten or lower in the wallet engine. Only tests and the code that reads a hook include
// this header; the program never sets one, so each keeps the value given here. Set them before any
// worker starts: they are read without a lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The pause before an unreadable companion file is read again (wallet/reservations.h).
inline std::chrono::milliseconds companion_reread_pause{250};

// A reply longer than this ends the transfer as a write error, so a hostile server cannot make a
// worker hold unbounded memory (wallet/http_client.h).
inline size_t http_reply_limit = size_t{64} << 20;

// Time-outs of the two public broadcast routes (seconds) and the pause between presence checks (ms)
// (wallet/broadcast.h).
inline int woc_broadcast_timeout = 60;
inline int arc_broadcast_timeout = 60;
inline int presence_pause_ms = 400;

// Told each transaction's raw hex just before it goes to the broadcast routes, so a test's scripted
// explorer can know of it before the presence checks ask, however slow the machine (wallet/broadcast.h).
inline std::function<void(const std::string& hex)> broadcast_test_observer;

// More host names that pin_house_host resolves to house_ipv4 (wallet/http_client.h), so tests can
// stand other paymail hosts on the scripted peer's pinned listener. Empty in the program.
inline std::vector<std::string> house_pin_test_hosts;

// The clock by which kept HTTP handles age (wallet/http_share.h); empty in the program, which reads
// std::chrono::steady_clock.
inline std::function<std::chrono::steady_clock::time_point()> http_idle_test_clock;

// Called by the payment-notice worker when it has posted its notices and let its job go
// (wallet/p2p_notices.h), so a test can end only after the worker has; empty in the program.
inline std::function<void()> p2p_notices_test_finished;
