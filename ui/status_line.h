// The status line of the main window (control 1010): its text, the progress-word rule and the dot
// animation of timer 2. The state lives here; set_status and the label's painting are in
// status_line_win.cpp. Everything runs on the UI thread.
#pragma once

#include <string>

// Text shown (without the animated dots).
inline std::wstring status_text;
// True while status_text is a progress text ("Checking", "Reading", "Sending", "Refreshing").
inline bool status_animated = false;
// 0 at rest, else 1..3: the dots drawn after the text.
inline int status_dots = 0;

// True when the text begins with "Refreshing", "Checking", "Reading" or "Sending" (case-sensitive).
bool is_progress_text(const std::wstring& text);

// The text with every trailing "." and " " removed.
std::wstring strip_progress_tail(const std::wstring& text);

// Puts text into status_text / status_animated / status_dots by the progress rule. Returns whether
// the text animates (the caller then starts timer 2, otherwise kills it).
bool store_status_text(const std::wstring& text);

// Next dot count of a running animation: 1, 2, 3, 1, ...
int next_status_dots(int dots);

// What the label draws: the text, followed by status_dots dots while animated.
std::wstring status_display_text();
