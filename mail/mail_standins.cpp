// Stand-ins for the mail jobs until they land: no check runs, no rule changes a letter. Delete a
// stand-in here when the real function lands.
#include "mail/mail_jobs.h"

void refresh_letters(bool) {}
int apply_rules() { return 0; }
void flush_server_moves() {}
