// Stand-ins for the toll and Skrit jobs until they land: no job runs. Delete a stand-in here when the
// real function lands.
#include "letters/letter_jobs.h"

void publish_toll_record() {}
void start_skrit_inbox() {}
