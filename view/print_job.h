// One print at a time: the Print command's checks, the print job, and its way through the hidden
// print view (load the page as a string, check it has a body, print with the dialog's choices). The
// print view itself sits behind PrintView, so the steps run the same against the WebView2 view and
// the tests' fake; without a print view the plain-text printer prints instead (view/print_text.h).
// UI thread only; every outcome is one sentence in the status line through view_hooks.
#pragma once

#include "core/letter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct PrintJob {
    std::wstring html;     // the print page
    std::wstring printer;  // empty: the default printer
    int copies = 1;
    bool landscape = false;
    bool printing = false;  // handed to the view's printing; set only by finish_print
    bool allow_remote = false;
};

// The pending print; null when none.
extern std::unique_ptr<PrintJob> print_job;

enum class PrintOutcome { succeeded, printer_unavailable, other_error };

// The hidden print view: each call carries out one order and answers through its callback.
class PrintView {
public:
    virtual ~PrintView() = default;
    virtual bool ready() const = 0;     // the view exists
    virtual bool starting() const = 0;  // its creation is under way
    // Creates the hidden window and asks for the view; the answer comes through
    // on_print_view_created unless the window could not be made or the request failed at once.
    enum class Start { asked, no_window, failed };
    virtual Start start() = 0;
    virtual bool navigate_to_string(const std::wstring& html) = 0;
    // Runs the body-length script; `done(ok, json)` later.
    virtual void run_body_length_script(std::function<void(bool ok, const std::string& json)> done) = 0;
    // Prints with the job's choices; false when printing could not start (no print interfaces).
    virtual bool print(const PrintJob& job, std::function<void(PrintOutcome)> done) = 0;
};

// The print view when the view's runtime runs; null otherwise (the plain-text printer is used).
extern std::unique_ptr<PrintView> print_view;

// The Print command's checks before the print dialog, in their order: no letter ("Select an
// email."), an e-mail body not asked for yet ("That email is still loading."; a Skrit letter or a
// draft holds its body), nothing to print ("That email has no body to print."), a print under way
// ("Already printing."). "" when the dialog may open; `page` and `allow_remote` are then filled.
std::string print_refusal(const Letter* letter, const std::vector<std::string>& allowed_pictures, std::string& page,
                          bool& allow_remote);

// After the dialog, with a print view: the job replaces any earlier one, "Printing." is shown and
// the page goes to the view (started first when it is not there yet).
void start_print_job(PrintJob job);

// The print view's answers.
void on_print_view_created(bool ok);
void navigate_print_view();
void on_print_navigation_completed(bool ok);
void on_print_script_result(bool ok, const std::string& json);
void finish_print();
void on_print_completed(bool ok, PrintOutcome outcome);

// A navigation of the print view goes ahead only to the loaded string (a data: address) or about:.
bool print_navigation_allowed(const std::wstring& url, bool url_read);
