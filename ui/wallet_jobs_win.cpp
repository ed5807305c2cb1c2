/*
 * Starts the window's background jobs and switches between its two letter lists. A job that needs
 * input gets its own heap copy, which the starter owns until the thread runs and the thread
 * deletes at its end. Results go back as posted messages, so the wallet figures and connect_busy
 * are changed by code on the UI thread and not by the workers.
 */
#include "ui/wallet_jobs_win.h"

#include "core/account.h"
#include "core/app_state.h"
#include "core/post_owned_win.h"
#include "core/search_list.h"
#include "core/state_writer.h"
#include "letters/letter_jobs.h"
#include "mail/web_get.h"
#include "ui/box_switch_win.h"
#include "ui/letter_list_win.h"
#include "ui/mail_check_start_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/settings_window_ids.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/update_check.h"
#include "ui/version_text.h"
#include "ui/wallet_jobs.h"
#include "view/letter_view.h"
#include "wallet/balances.h"
#include "wallet/coin_listing.h"
#include "wallet/connect.h"
#include "wallet/session_ops.h"

#include <cwchar>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// False means that no thread runs and the body will not be called, so the caller still owns
// whatever it meant to hand over.
template <typename Body>
bool start_detached(Body body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (...) {
        return false;
    }
}

void update_check_thread(HWND* window) {
    check_for_update(*window);
    delete window;
}

void status_thread() {
    auto status = std::make_unique<TwVornStatus>();
    tw_vorn_refresh_status(*status);
    post_owned(main_window, kStatusMessage, std::make_unique<StatusResult>(StatusResult{status->ok, status->balance}));
}

void balance_thread(std::string* address) {
    int64_t sats = -1;
    // sats stays -1 both for an unusable address and for a failed listing, so neither looks like
    // an empty wallet.
    if (balance_address_usable(*address)) {
        std::vector<TwVornCoin> coins;
        std::string error;
        bool complete = false;
        if (tw_vorn_list_utxos(*address, coins, error, true, &complete)) sats = coins_total(coins);
    }
    // The address travels with the sum so that on_balance can tell whether it still belongs to the
    // current wallet. It is copied into the record before the delete below.
    post_owned(main_window, kBalanceMessage, std::make_unique<BalanceResult>(BalanceResult{*address, sats}));
    delete address;
}

void connect_thread() { post_owned(main_window, kConnectMessage, std::make_unique<std::string>(tw_vorn_connect())); }

}  // namespace

void check_for_update(HWND window) {
    std::string page = web_get_once(product_page_url, false, true);
    // A second try with the last flag off, made only when the first brought nothing. If both are
    // empty, announced_build gives -1.
    if (page.empty()) page = web_get_once(product_page_url, false, false);
    const int best = announced_build(page);
    // The shift by one keeps -1 out of the unsigned WPARAM: none travels as 0, build 3 as 4.
    if (window && IsWindow(window)) PostMessageW(window, kUpdateMessage, static_cast<WPARAM>(best + 1), 0);
}

void refresh_version_line() {
    HWND settings = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM found) {
            wchar_t cls[32] = {};
            GetClassNameW(w, cls, 32);
            // TRUE goes on to the next window; FALSE below ends the search at the first match.
            // Without a match settings stays null and nothing is written.
            if (std::wcscmp(cls, L"PennartSet") != 0) return TRUE;
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&settings));
    HWND line = settings ? GetDlgItem(settings, settings_id::version) : nullptr;
    if (!line) return;
    SetWindowTextW(line, version_text().c_str());
    InvalidateRect(line, nullptr, TRUE);
}

void start_update_check() {
    refresh_version_line();
    auto window = std::make_unique<HWND>(main_window);
    HWND* copy = window.get();
    // Release only after a successful start; otherwise the unique_ptr frees the copy here. The
    // thread may already have deleted it by then, which does no harm because release does not
    // touch the object.
    if (start_detached([copy] { update_check_thread(copy); })) window.release();
}

void start_wallet_status_job() {
    if (!tw_vorn_is_ready()) {
        update_identity_panel();
        return;
    }
    start_detached(status_thread);
}

void start_balance_job() {
    if (!tw_vorn_is_ready()) {
        // Without a ready wallet the old figures must go before the panel is redrawn, or it would
        // go on showing them.
        spend_address.clear();
        spend_sats = -1;
        update_identity_panel();
        return;
    }
    auto address = std::make_unique<std::string>(tw_vorn_app_address(0));
    std::string* copy = address.get();
    if (start_detached([copy] { balance_thread(copy); })) address.release();
}

void start_connect_job() {
    if (!start_detached(connect_thread)) {
        // No thread means no kConnectMessage, whose handler is what normally clears the flag.
        connect_busy = false;
        set_status(std::string("The connect job could not start. Try again."));
    }
}

void set_skrit_view(bool on) {
    if (skrit_mode == on) return;
    if (search_list_shown) {
        // The search list is left while skrit_mode still has its old value.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        leave_search_list();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // The flag and the save share one lock, which is released before the window work below.
        // The rebuild comes after it so that the list is filled for the new mode.
        skrit_mode = on;
        save_state();
    }
    repaint_box_buttons();
    if (main_window) layout_main_window(main_window);
    rebuild_letter_list();
    show_letter();
    if (on) {
        publish_toll_record();
        start_skrit_inbox();
    }
}
