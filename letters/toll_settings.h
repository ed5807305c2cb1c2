// What the "Sats & Reply" window applies when it closes: the toll minimum, the two tolls, the
// automatic reply and its text. Plain functions over the state globals; the window itself lives with
// the dialogs. Callers hold state_mutex.
#pragma once

#include <cstdint>
#include <string>

// The values the window's controls hold.
struct TollSettingsInput {
    std::string min_text;  // the minimum box as typed
    bool auto_reply = false, mail_wall = false, skrit_wall = false;
    std::string reply;     // UTF-8
};

// The leading decimal digits of the text (an optional sign first) clamped to 0..100,000,000; no
// digits give 0.
int64_t toll_minimum_from_text(const std::string& text);

// Stores the values: a toll that goes on starts the e-mail wall at seen_uid (not set before any mail
// was seen); one that stays on keeps its wall; a toll that goes off (or a minimum of 0) releases the
// held letters it kept (pinned letters, sent copies and outgoing letters stay as they are). Returns
// true when a letter was released. Saves nothing; the caller saves and republishes.
bool apply_toll_values(const TollSettingsInput& input);
