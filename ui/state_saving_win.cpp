#include "ui/state_saving_win.h"

#include "core/app_state.h"
#include "core/state_save_queue.h"
#include "ui/status_line_win.h"
#include "ui/stored_letters_win.h"

#include <atomic>
#include <mutex>

namespace {

// Read by the writer thread, so kept apart from the window globals of the UI thread.
std::atomic<HWND> report_window{nullptr};

void post_state_written(bool ok) {
    if (HWND w = report_window.load()) PostMessageW(w, kStateWrittenMessage, ok ? 1 : 0, 0);
}

constexpr UINT_PTR kReportAgainTimer = 3;  // beside the main window's mail and status timers
constexpr UINT kReportAgainMs = 20;
bool failure_unsaid = false;  // a failed write whose report waits for state_mutex

void CALLBACK report_again(HWND w, UINT, UINT_PTR id, DWORD) {
    KillTimer(w, id);
    on_state_written(true);
}

}  // namespace

void start_state_saving(HWND w) {
    report_window.store(w);
    set_state_write_listener(post_state_written);
    start_state_writer();
}

void on_state_written(bool ok) {
    if (!ok) failure_unsaid = true;
    // The writer takes its next snapshot under state_mutex right after it reports; rather than wait
    // for it, the window says the report a moment later.
    std::unique_lock<std::recursive_mutex> lock(state_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        HWND w = report_window.load();
        if (w && SetTimer(w, kReportAgainTimer, kReportAgainMs, report_again)) return;
        lock.lock();
    }
    report_secret_save();
    if (failure_unsaid) {
        failure_unsaid = false;
        set_status("The changes could not be saved. The last saved state is kept; the next change tries again.");
    }
}

void finish_state_saving() {
    report_window.store(nullptr);
    finish_reading_stored_letters();  // the last write holds the stored letters
    stop_state_writer();
}
