/*
 * Carries one print from the checks before the dialog to the final status sentence, as a chain of
 * callbacks around the single shared `print_job`. start_print_job stores the job and loads its
 * page, or has the view created first; a script then measures the loaded page, and an empty one
 * goes no further. The `printing` flag splits the chain: until finish_print sets it, the load and
 * script answers move the job on, and afterwards they are ignored. A failed step drops the job, so
 * that no later answer can pick it up.
 */
#include "view/print_job.h"

#include "core/text_helpers.h"
#include "view/letter_view.h"
#include "view/print_page.h"
#include "view/remote_content.h"

#include <algorithm>

std::unique_ptr<PrintJob> print_job;
std::unique_ptr<PrintView> print_view;

namespace {

void status(const std::string& text) {
    if (view_hooks.set_status) view_hooks.set_status(text);
}

void drop_job(const char* sentence) {
    print_job.reset();
    status(sentence);
}

bool job_waiting() { return print_job && !print_job->printing; }

// Folds the ASCII capitals of `text` only, so `prefix` must be given in lower case; "DATA:x"
// matches "data:".
bool starts_with_nocase_w(const std::wstring& text, const wchar_t* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string print_refusal(const Letter* letter, const std::vector<std::string>& allowed_pictures, std::string& page,
                          bool& allow_remote) {
    if (!letter) return "Select an email.";
    // A Skrit letter and a draft carry their whole body; an e-mail's comes with its fetch.
    const bool body_here = letter->folder == "skrit" || letter->folder == "draft";
    if (!letter->body_fetched && !body_here) return "That email is still loading.";
    // A held letter gets no remote content even when its key is in the allowed list.
    allow_remote = !letter->held && std::find(allowed_pictures.begin(), allowed_pictures.end(), letter_key(*letter)) !=
                                        allowed_pictures.end();
    page = build_print_page(*letter);
    if (page.empty()) return "That email has no body to print.";
    // Comes last, so `page` and `allow_remote` are already overwritten when this refuses.
    if (print_job && print_job->printing) return "Already printing.";
    return "";
}

void start_print_job(PrintJob job) {
    // A job that is not printing yet is replaced: the view prints whichever job it finds ready.
    print_job = std::make_unique<PrintJob>(std::move(job));
    status("Printing.");
    if (!print_view) {
        drop_job("Printing did not start.");
        return;
    }
    if (print_view->ready()) {
        navigate_print_view();
        return;
    }
    // The job just stored waits here; on_print_view_created loads it once the view reports ready.
    if (print_view->starting()) return;
    switch (print_view->start()) {
    case PrintView::Start::asked:
        break;
    case PrintView::Start::no_window:  // never left waiting as "Printing." for ever
        drop_job("That email could not be printed.");
        break;
    case PrintView::Start::failed:
        drop_job("Printing did not start.");
        break;
    }
}

void on_print_view_created(bool ok) {
    if (!ok || !print_view || !print_view->ready()) {
        drop_job("Printing did not start.");
        return;
    }
    navigate_print_view();
}

void navigate_print_view() {
    if (!print_view || !print_view->ready() || !print_job) return;
    if (!print_view->navigate_to_string(print_job->html)) drop_job("That email could not be printed.");
}

void on_print_navigation_completed(bool ok) {
    if (!job_waiting()) return;
    if (!ok) {
        drop_job("That email could not be printed.");
        return;
    }
    print_view->run_body_length_script(on_print_script_result);
}

void on_print_script_result(bool ok, const std::string& json) {
    // An empty page is not printed; the job is dropped so the status line never says "Printing."
    // for a print that will not come.
    if (!job_waiting()) return;
    if (!ok || json.empty() || json == "0") {
        drop_job("That email could not be printed.");
        return;
    }
    finish_print();
}

void finish_print() {
    if (!job_waiting() || !print_view || !print_view->ready()) return;
    // Set before the call, so that job_waiting is false from here on and a late load or script
    // answer cannot print the same job twice.
    print_job->printing = true;
    if (!print_view->print(*print_job, [](PrintOutcome outcome) { on_print_completed(true, outcome); }))
        drop_job("Printing did not start.");
}

void on_print_completed(bool ok, PrintOutcome outcome) {
    // Released whatever the outcome, since print_refusal answers "Already printing." for as long
    // as a printing job exists.
    print_job.reset();
    if (!ok || outcome == PrintOutcome::printer_unavailable)
        status("That printer is not available.");
    else if (outcome == PrintOutcome::other_error)
        status("The printer did not start.");
    else
        status("Sent to the printer.");
}

bool print_navigation_allowed(const std::wstring& url, bool url_read) {
    // An address that could not be read is refused, as nothing tells where it leads.
    return url_read && (starts_with_nocase_w(url, L"about:") || starts_with_nocase_w(url, L"data:"));
}
