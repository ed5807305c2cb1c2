// The e-mail send worker's job record and thread body, as the write window hands them over. The
// worker itself is being built elsewhere; until it lands letters/send_email_standin.cpp answers
// every job with a failure. The worker owns the job and frees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SendEmailJob {
    std::string to;              // recipients as typed (',', ';', CR or LF between them)
    std::string cc;              // copy recipients, same form
    std::string subject;
    std::string body;
    std::string ordinal;         // origin of the ordinal to hand over; empty for none
    std::string ordinal_amount;  // typed count for a token listed above one unit; else empty
    std::string ordinal_name;    // listed name, for the body line
    std::string ordinal_count;   // "1" for a single item, or the typed count; empty without an ordinal
    std::string cal_date;        // year-month-day or empty
    std::string cal_sub;
    std::vector<std::string> files;  // UTF-8 paths
    int64_t sats = 0;                // toll payment; 0 for none
    bool from_skrit = false;         // sent by the cross-send button of the Skrit layout
};

// Destroys the job; null is ignored.
void free_send_email_job(SendEmailJob* job);
// Thread body: sends the letter, frees the job and posts WM_APP+4 to the main window (wParam 1 sent,
// 0 failed; lParam a heap text freed by the main window). Exactly one post per run.
void send_email_worker(SendEmailJob* job);
