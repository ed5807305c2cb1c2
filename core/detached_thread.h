// Starting a detached worker thread without an exception: callers on the UI thread (window
// procedures, the row painter) learn from the answer that no worker started. Any thread.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

// False in the program; true while a test makes every start below fail (core/core_test_hooks.h).
bool detached_thread_start_fails();

// Runs `body(args...)` on a detached thread, the arguments copied as std::thread copies them.
// False when the thread could not be started (the system is out of threads or memory); never throws.
template <class F, class... Args>
bool start_detached_thread(F&& body, Args&&... args) noexcept {
    try {
        if (detached_thread_start_fails())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread(std::forward<F>(body), std::forward<Args>(args)...).detach();
        return true;
    } catch (...) {
        return false;
    }
}
