// Stand-in for the e-mail send worker until the real one lands: every job fails with a sentence, so
// the main window's result handler clears the busy flag and the write window stays as it was.
#include "letters/send_email_standin.h"

#include <windows.h>

#include <string>

void free_send_email_job(SendEmailJob* job) { delete job; }

void send_email_worker(SendEmailJob* job) {
    free_send_email_job(job);
    auto* text = new std::string("Sending e-mail is not built yet.");
    HWND main = FindWindowW(L"PennartMain", nullptr);
    if (!main || !PostMessageW(main, WM_APP + 4, 0, reinterpret_cast<LPARAM>(text))) delete text;
}
