// Stand-in for the e-mail send worker in the native build: there is no window to report to.
#include "letters/send_email_standin.h"

void free_send_email_job(SendEmailJob* job) { delete job; }

void send_email_worker(SendEmailJob* job) { free_send_email_job(job); }
