/*
 * Keeps the running flag and the listener in atomics, since a worker may clear the flag; the value
 * is stored before the listener hears it.
 */
#include "letters/letter_send_state.h"

#include <atomic>

namespace {

std::atomic<bool> running{false};
std::atomic<void (*)(bool)> send_listener{nullptr};

}  // namespace

bool letter_send_running() { return running.load(); }

void set_letter_send_running(bool on, bool tell_window) {
    running.store(on);
    if (!tell_window) return;
    if (void (*listener)(bool) = send_listener.load()) listener(on);
}

void install_letter_send_listener(void (*listener)(bool running)) { send_listener.store(listener); }
