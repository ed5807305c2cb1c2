// The main window's starters of the mail check: Refresh, the list filter, a box change to Sent and
// timer 1's quiet toll pass. Each copies what the run needs under state_mutex and starts the check on
// one detached worker (mail/mail_check.h), which posts its MailCheckResult to the main window. UI
// thread only.
#pragma once

#include "ui/mail_check_merge.h"

#include <string>

// A mailbox job runs (the mail check, the toll pass, a search); set by the starters, cleared by their
// result handlers. A letter's send, the login check and the wallet connect each have their own.
inline bool net_busy = false;
// The check about to run is the quiet toll pass.
inline bool toll_pass = false;
// The check about to run fetches an older page.
inline bool older_page_requested = false;

// Refresh in e-mail mode: the Sent listing in the Sent box, else the list filter's kind (filters 3 to
// 6 list like kind 0), fresh; in Skrit mode the Skrit inbox read.
void refresh_letters(bool fresh);
// Starts one check of `kind` unless a network job runs; `fresh` starts its paging group anew.
void start_mail_check(int kind, bool fresh);
// Timer 1: the quiet toll pass (kind 2, no status text) when the toll is on with a minimum above 0,
// nothing else runs, no search list is shown, a highest seen UID exists and a mailbox is set.
void start_toll_check();

// Starts the worker thread; false (with net_busy cleared and the status line saying so) when the
// platform refused the thread.
bool start_mail_check_thread(int kind, bool toll);
// The sentence of a worker thread that could not start.
inline const char* const kWorkerDidNotStart = "The mail job could not start. Try again.";

// Moves the shown list one page older or newer (search pages by index, the inbox and Sent by their
// cursor stacks) and starts the fetch; nothing while a network job runs or in Skrit mode.
void page_letters(bool older);

struct MailCheckResult;
// The marks of the stored inbox when the running check started, kept for the record it will post,
// so that the result handler can tell the user's changes made meanwhile from the check's.
struct RunningCheckMarks {
    const MailCheckResult* record = nullptr;
    MarkSnapshot marks;
};
inline RunningCheckMarks running_check_marks;
