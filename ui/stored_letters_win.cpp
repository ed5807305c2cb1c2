#include "ui/stored_letters_win.h"

#include "core/app_state.h"
#include "core/core_test_hooks.h"
#include "core/post_owned_win.h"
#include "core/state_damage.h"
#include "core/state_reader.h"
#include "core/stored_letters.h"
#include "core/text_helpers.h"
#include "ui/layout_needs_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/status_line_win.h"
#include "ui/window_rules.h"
#include "view/letter_view.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr const char kReadingLetters[] = "Reading the stored letters.";

StoredLetterPlan plan;  // UI thread; the reader reads it while it runs
std::thread reader;

// Guards report_window and unposted between the reader and the UI thread.
std::mutex report_mutex;
HWND report_window = nullptr;
std::unique_ptr<StoredLetters> unposted;  // read, but the window was gone

// A record the window could not take is kept for the closing step, never dropped.
struct KeepUnposted {
    void operator()(StoredLetters* record) const { unposted.reset(record); }
};

void read_letters() {
    if (stored_letters_test_pause) stored_letters_test_pause();
    std::unique_ptr<StoredLetters> got;
    try {
        got = std::make_unique<StoredLetters>(read_stored_letters(plan));
    } catch (...) {
        try {
            got = std::make_unique<StoredLetters>();
            got->failed = true;
        } catch (...) {
            return;  // out of memory: the writes stay held, so the stored file is not replaced
        }
    }
    std::lock_guard<std::mutex> lock(report_mutex);
    // Under the lock, so a failed post parks the record before the closing step looks for it.
    post_owned(report_window, kStoredLettersMessage, std::unique_ptr<StoredLetters, KeepUnposted>(got.release()));
}

void take(std::unique_ptr<StoredLetters> got) {
    if (reader.joinable()) reader.join();
    plan = StoredLetterPlan();
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    take_stored_letters(std::move(*got));
}

}  // namespace

void load_saved_state() {
    if (!load_state_first(plan, kLargeStateFile)) {
        plan = StoredLetterPlan();
        return;
    }
    // The letters are read while the window is made; what is read before it exists waits for it.
    try {
        reader = std::thread(read_letters);
    } catch (const std::system_error&) {
        // no thread now: start_reading_stored_letters tries again
    }
}

void start_reading_stored_letters(HWND w) {
    if (!stored_letters_pending()) return;
    {
        std::lock_guard<std::mutex> lock(report_mutex);
        report_window = w;
        // Read before the window existed: posted now, under the lock as the reader posts.
        if (unposted)
            post_owned(w, kStoredLettersMessage, std::unique_ptr<StoredLetters, KeepUnposted>(unposted.release()));
    }
    if (!reader.joinable()) {
        try {
            reader = std::thread(read_letters);
        } catch (const std::system_error&) {
            read_letters();  // no thread to be had: read them here, before the window is shown
        }
    }
    set_status(std::string(kReadingLetters));
}

bool letters_still_reading(bool check_wanted) {
    if (!stored_letters_pending()) return false;
    if (check_wanted) set_status(std::string(kReadingLetters));
    return true;
}

void on_stored_letters(LPARAM record) {
    std::unique_ptr<StoredLetters> got(reinterpret_cast<StoredLetters*>(record));
    if (!got) return;
    take(std::move(got));
    rebuild_letter_list();
    show_letter();
    update_paging_buttons();
    // A file that could not be read in full is said now; otherwise the reading is over.
    std::string notice = take_state_load_notice();
    if (!notice.empty() || status_text == strip_progress_tail(from_utf8(kReadingLetters))) set_status(notice);
    // The check of the start, and any asked for meanwhile, runs now on the stored list.
    if (!imap_host.empty() && !user.empty()) refresh_letters(true);
}

void stop_stored_letter_reports(HWND w) {
    std::lock_guard<std::mutex> lock(report_mutex);
    report_window = nullptr;
    MSG m;
    if (PeekMessageW(&m, w, kStoredLettersMessage, kStoredLettersMessage, PM_REMOVE))
        unposted.reset(reinterpret_cast<StoredLetters*>(m.lParam));
}

void finish_reading_stored_letters() {
    if (!stored_letters_pending()) return;
    if (reader.joinable()) reader.join();
    std::unique_ptr<StoredLetters> got;
    {
        std::lock_guard<std::mutex> lock(report_mutex);
        got = std::move(unposted);
    }
    if (got) take(std::move(got));
}
