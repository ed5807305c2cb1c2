// The toll and Skrit jobs the main window starts at creation and on its timer, and what they need of
// the window layer. UI thread only; each job runs on a worker of its own and posts its result to
// letters_main_window.
#pragma once

#include <string>

// The window that receives the jobs' results; null until the main window exists. The window layer
// sets it on the UI thread before it starts any job.
inline void* letters_main_window = nullptr;

// What the Skrit send needs of the window layers, which set these at start-up (each may stay null):
// the status line and the write window's sending animation, both called on the UI thread only. The
// send's own in-flight state is letters/letter_send_state.h.
struct SkritWindowCalls {
    void (*show_status)(const std::string& text) = nullptr;
    void (*sending_animation)(bool on) = nullptr;
};
inline SkritWindowCalls skrit_window_calls;

// Publishes the Skrit record (the minimum when skrit_wall is on, else 0) on a detached worker, whose
// text comes back as kSkritRecordPublished (letters/skrit_send.h). Nothing without a ready wallet or
// a main window.
void publish_toll_record();
// Starts the Skrit inbox reader (letters/skrit_inbox.h) unless one runs, there is no main window or
// the wallet is not ready.
void start_skrit_inbox();
