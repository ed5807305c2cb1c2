// Helpers for the state-store tests: the globals back at their start values, and a fresh data root
// for each test (LOCALAPPDATA pointed at a new temporary folder, restored afterwards).
#pragma once

#include "core/app_state.h"
#include "core/search_list.h"
#include "core/secrets.h"
#include "core/state_file.h"
#include "core/theme_palettes.h"
#include "ui/paging_state.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

// Assigns the globals without taking state_mutex, so no writer thread may be running; a fixture
// that starts one has to stop it before its FreshStateRoot is destroyed. A global missing from
// this list carries its value from one test into the next.
inline void reset_state_globals() {
    imap_host.clear();
    smtp_host.clear();
    imap_port = 993;
    smtp_port = 465;
    tls = true;
    user.clear();
    pass.clear();
    client_id.clear();
    client_secret.clear();
    refresh.clear();
    use_gmail = false;
    token_expiry = 0;
    access_token.clear();
    seen_uid = wall_uid = 0;
    wall_set = false;
    min_sats = 0;
    auto_reply = mail_wall = skrit_wall = false;
    reply = kDefaultReplyText;
    next_invoice = 1;
    toll_primed = skrit_toll_primed = false;
    pay_as.clear();
    pay_picked = false;
    pull = sort = 0;
    page_n = 100;
    theme = 0;
    fund_bsv = false;
    list_w = win_x = win_y = win_w = win_h = 0;
    win_max = win_saved = false;
    pick_w = pick_h = write_w = write_h = 0;
    skrit_mode = false;
    background.clear();
    background_fit = false;
    background_x = background_y = 0;
    shelves_open = true;
    shelf_seq = 0;
    // No index into accounts, which is emptied below.
    active_account = -1;
    live_letters.clear();
    parked_letters.clear();
    sent_letters.clear();
    skrit_letters.clear();
    accounts.clear();
    contacts.clear();
    drafts.clear();
    shelves.clear();
    calendar_notes.clear();
    sender_rules.clear();
    reply_log.clear();
    server_move_queue.clear();
    unsent_payments.clear();
    gone_credits.clear();
    sent.clear();
    toll_seen.clear();
    skrit_toll_seen.clear();
    skrit_skip.clear();
    skrit_hide.clear();
    purged_list.clear();
    allow_list.clear();
    // Goes with theme = 0 above: the index and the copied palette have to change together.
    current_theme = theme_table[0];
    search_list_shown = false;
    search_uids.clear();
    search_folder.clear();
    search_page = 0;
    reset_paging(inbox_paging);
    reset_paging(sent_paging);
}

// A fresh, empty data root for one test, and the globals at their start values.
struct FreshStateRoot {
    std::string base;
    std::string saved_env;
    // Tells a variable that was unset from one set to an empty text, so the destructor can remove
    // it instead of setting it.
    bool had_env = false;

    FreshStateRoot() {
        // Counts the roots made in this process. With the process id it keeps folder names apart,
        // for example qm_state_4120_0 and then qm_state_4120_1, also when test programs run side
        // by side.
        static int n = 0;
        if (const char* v = std::getenv("LOCALAPPDATA")) {
            had_env = true;
            saved_env = v;
        }
        auto dir = std::filesystem::temp_directory_path() /
                   ("qm_state_" + std::to_string(process_id()) + "_" + std::to_string(n++));
        // An earlier process with the same id may have left a folder of this name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        base = dir.string();
        set_env(base.c_str());
        reset_state_globals();
    }
    ~FreshStateRoot() {
        set_env(had_env ? saved_env.c_str() : nullptr);
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor; the folder then simply stays behind.
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
        reset_state_globals();
    }

    // Writes `bytes` as the state file (making its folder).
    void plant(const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(state_file_path()).parent_path());
        replace_file_atomically(state_file_path(), bytes);
    }
    std::string file() const {
        std::string bytes;
        read_whole_file(state_file_path(), bytes);
        return bytes;
    }
    // Text that does not parse gives a discarded value instead of an exception, so tests can check
    // is_discarded().
    nlohmann::json json() const { return nlohmann::json::parse(file(), nullptr, false); }

  private:
    static long process_id() {
#ifdef _WIN32
        return static_cast<long>(GetCurrentProcessId());
#else
        return static_cast<long>(getpid());
#endif
    }
    // A null value removes the variable.
    static void set_env(const char* value) {
#ifdef _WIN32
        // Windows programs have two copies of the environment: this call sets the process's own,
        // the next the C runtime's, which std::getenv reads. An empty value makes _putenv_s remove
        // the variable.
        SetEnvironmentVariableA("LOCALAPPDATA", value);
        _putenv_s("LOCALAPPDATA", value ? value : "");
#else
        if (value) setenv("LOCALAPPDATA", value, 1);
        else unsetenv("LOCALAPPDATA");
#endif
    }
};
