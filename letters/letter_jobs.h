// The toll and Skrit jobs the main window starts at creation and on its timer. UI thread only; each
// job runs on a worker of its own.
#pragma once

// Publishes the toll record of the signed-in mailbox.
void publish_toll_record();
// Starts the Skrit inbox job.
void start_skrit_inbox();
