#include "ui/process_end_win.h"

#include "core/app_state.h"
#include "wallet/wallet_lock.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Takes the lock unless it stays held past the deadline; a lock that is taken stays held until the
// process ends, so no worker starts a new write.
void hold_until(std::recursive_mutex& m, std::chrono::steady_clock::time_point deadline) {
    while (!m.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

void end_process(unsigned code) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    hold_until(state_mutex, deadline);  // the lock order of every worker: state, then wallet
    hold_until(wallet_mutex, deadline);
    TerminateProcess(GetCurrentProcess(), code);
    std::_Exit(static_cast<int>(code));
}
