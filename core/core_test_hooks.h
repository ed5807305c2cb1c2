// What tests change of the core's behaviour. Only tests and the code that reads a hook include this
// header; the program never sets one, so each keeps the value given here.
#pragma once

#include <functional>
#include <string>

// Empty in the program. Tests put the path of their loopback CA here, and every TLS call then
// trusts that CA as well (CURLOPT_CAINFO); the program itself uses the Windows store.
inline std::string tls_test_ca_file;

// Empty in the program. Tests put a function here that the state file's writer thread calls after
// it took its snapshot and before it writes, with no lock held, to hold a write while they change
// the state.
inline std::function<void()> state_write_test_pause;

// Empty in the program. Tests put a function here that the reader of a large state file's letters
// calls on its thread before it reads them, to keep the letters back while they use the window.
inline std::function<void()> stored_letters_test_pause;

// False in the program. A test sets it to make start_detached_thread (core/detached_thread.h) fail
// as a system out of threads does; set and cleared on the test's own thread while no worker starts.
inline bool thread_starts_fail = false;
