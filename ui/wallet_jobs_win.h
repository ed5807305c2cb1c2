// The main window's own background jobs besides the mail check: the update check, the wallet-status
// and balance jobs (declared with the window's parts, main_window_parts_win.h), the connect job, and
// the switch between the e-mail and the Skrit lists. Each job runs on one detached thread and reports
// with one posted message; the starters and set_skrit_view run on the UI thread.
#pragma once

#include <windows.h>

// Reads the product page on a worker and posts kUpdateMessage to `window` with the announced build + 1
// (0 for none), when `window` still names a window.
void check_for_update(HWND window);

// Writes version_text into the settings window's version line (settings_id::version) when that window is
// open on this thread, and redraws it.
void refresh_version_line();

// Starts the connect job: tw_vorn_connect on a worker, its answer posted with kConnectMessage as a heap
// string. The caller has set connect_busy; it is cleared again when the thread cannot start.
void start_connect_job();
// A connect job runs: its own flag, so the minute it may wait for the companion blocks no mail or
// login job. Set by the Connect command, cleared by the kConnectMessage answer. UI thread.
inline bool connect_busy = false;

// Shows the Skrit letters (on) or the e-mail letters (off), saving the choice; turning Skrit on
// publishes the toll record and reads the Skrit inbox.
void set_skrit_view(bool on);
