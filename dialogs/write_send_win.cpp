// The write window's ordinal choices (loaded on a worker, delivered with kOrdChoicesMessage) and its send
// action: the checks of plan_write_send, then the e-mail worker or the Skrit send. A cross-send to
// Skrit first has a worker ask for the house handles its conversion needs (kCrossLookupMessage).
#include "dialogs/write_window_win.h"

#include "core/app_state.h"
#include "core/post_owned_win.h"
#include "core/text_helpers.h"
#include "dialogs/recipients.h"
#include "dialogs/write_send.h"
#include "letters/letter_send_state.h"
#include "letters/send_email_worker.h"
#include "letters/skrit_send.h"
#include "paymail/house_handle.h"
#include "ordinals/ordinal_listing.h"
#include "ui/controls_win.h"
#include "ui/mail_check_start_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/write_window_ids.h"

#include <memory>
#include <thread>

namespace {

HWND combo(HWND w) { return GetDlgItem(w, write_id::ordinal); }

// The selected choice, when the row is a listed one.
std::optional<OrdChoice> chosen_ordinal(HWND w) {
    int row = static_cast<int>(SendMessageW(combo(w), CB_GETCURSEL, 0, 0));
    std::vector<OrdChoice>* ords = write_ord_choices(w);
    if (!ords || row <= 0 || static_cast<size_t>(row) > ords->size()) return std::nullopt;
    return (*ords)[static_cast<size_t>(row) - 1];
}

void send_email_thread(SendEmailJob* job, HWND main) { send_email_worker(job, main); }

}  // namespace

void ord_choices_thread() {
    std::vector<TwVornOrdRow> rows;
    tw_vorn_list_ordinals(rows, true, false);  // a failed listing leaves only "(none)"
    post_owned(write_window, kOrdChoicesMessage, std::make_unique<std::vector<OrdChoice>>(ord_choices_from_rows(rows)));
}

void on_ord_choices(HWND w, std::vector<OrdChoice>* list) {
    HWND c = combo(w);
    SendMessageW(c, CB_RESETCONTENT, 0, 0);
    SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"(none)"));
    if (list) {
        for (const OrdChoice& choice : *list)
            SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(from_utf8(choice.label).c_str()));
        delete write_ord_choices(w);
        SetPropW(w, L"ords", list);
    }
    SendMessageW(c, CB_SETCURSEL, 0, 0);
    if (std::vector<OrdChoice>* ords = write_ord_choices(w))
        SendMessageW(c, CB_SETCURSEL, ord_row_for_origin(*ords, draft_origin), 0);
    update_count_field(w);
}

void update_count_field(HWND w) {
    std::optional<OrdChoice> choice = chosen_ordinal(w);
    bool multi = choice && is_multi_amount(choice->amount);
    ShowWindow(GetDlgItem(w, write_id::count_label), multi ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(w, write_id::count), multi ? SW_SHOW : SW_HIDE);
    set_dialog_text(w, write_id::count, multi ? choice->amount : std::string());
}

namespace {

WriteSendInput read_write_input(HWND w) {
    WriteSendInput in;
    in.to = dialog_text(w, write_id::to);
    in.cc = dialog_text(w, write_id::cc);
    in.subject = dialog_text(w, write_id::subject);
    in.body = dialog_text(w, write_id::letter);
    in.sats = dialog_text(w, write_id::sats);
    in.cal_date = dialog_text(w, write_id::date);
    in.cal_sub = dialog_text(w, write_id::calendar_subject);
    in.how_many = dialog_text(w, write_id::count);
    for (const struct WriteFile& f : write_files) in.files.push_back(f.path);
    in.ordinal = chosen_ordinal(w);
    in.reply_headers = write_reply_headers;
    return in;
}

// A cross-send to Skrit waiting for the house handles of its paymails on other hosts: the letter as
// it was when the button was pressed, and what the worker found.
struct CrossSendLookup {
    HWND window = nullptr;
    WriteSendInput in;
    bool skrit_mode = false;
    std::vector<std::string> queries;
    HouseHandles found;
};

void cross_send_lookup_thread(CrossSendLookup* job) {
    job->found = look_up_house_handles(job->queries, house_handle_for_paymail);
    HWND window = job->window;
    post_owned(window, kCrossLookupMessage, std::unique_ptr<CrossSendLookup>(job));
}

// The checks of plan_write_send with the house handles known, then the e-mail worker or the Skrit send.
void carry_out_send(HWND w, const WriteSendInput& in, int button, bool mode, const HouseHandles& found) {
    HouseHandleLookup house = known_house_handles(found);
    auto convert = [&house](const std::string& list, bool to_email, std::string& error) {
        return convert_recipients_with(list, to_email, error, house);
    };
    WriteSendPlan plan = plan_write_send(in, button, mode, letter_send_running(), convert, keep_own_paymails);
    if (!plan.refusal.empty()) {
        set_status(plan.refusal);
        return;
    }
    if (plan.skrit) {
        const SkritSendArgs& a = plan.skrit_args;
        begin_skrit_send(w, a.to, a.cc, a.subject, a.body, a.sats, a.origin, a.how_many, a.cal_date, a.cal_sub, a.name,
                         a.count, a.cross);
        return;
    }
    // The send is in flight from here, its question included: no second press can pay again.
    set_letter_send_running(true);
    if (plan.confirm_sats &&
        MessageBoxW(w, from_utf8(sats_question(plan.email.sats)).c_str(), L"Quillet", MB_YESNO | MB_ICONQUESTION) !=
            IDYES) {
        set_letter_send_running(false);
        return;
    }
    auto job = std::make_unique<SendEmailJob>(std::move(plan.email));
    set_status("Sending.");
    set_sending_animation(true);
    try {
        std::thread(send_email_thread, job.get(), main_window).detach();
        job.release();
    } catch (...) {
        // The job stays ours and goes with the unique_ptr.
        set_letter_send_running(false);
        set_sending_animation(false);
        set_status("The letter could not be sent.");
    }
}

}  // namespace

void send_write_letter(HWND w, int button) {
    WriteSendInput in = read_write_input(w);
    if (cross_lookup_running) {
        set_status("The mailbox is busy. Try again in a moment.");
        return;
    }
    // Only a cross-send to Skrit asks the network for its addresses; that goes to a worker and the
    // send goes on when its answer arrives.
    bool to_skrit = button == write_id::send_other && !skrit_mode;
    std::vector<std::string> queries = to_skrit && !letter_send_running() ? house_handle_queries({in.to, in.cc}) : std::vector<std::string>{};
    if (queries.empty()) {
        carry_out_send(w, in, button, skrit_mode, {});
        return;
    }
    auto job = std::make_unique<CrossSendLookup>();
    job->window = w;
    job->in = std::move(in);
    job->skrit_mode = skrit_mode;
    job->queries = std::move(queries);
    try {
        std::thread(cross_send_lookup_thread, job.get()).detach();
        job.release();
    } catch (...) {
        set_status("The letter could not be sent.");
        return;
    }
    cross_lookup_running = true;
    set_sending_animation(true);
}

void on_cross_lookup(HWND w, void* payload) {
    std::unique_ptr<CrossSendLookup> job(static_cast<CrossSendLookup*>(payload));
    cross_lookup_running = false;
    set_sending_animation(false);
    carry_out_send(w, job->in, write_id::send_other, job->skrit_mode, job->found);
}
