// The letter being sent from the write window, from the press of Send (its toll question included)
// until its result is handled. It is the send's own state: no other job's end clears it, so a mail
// check or a wallet connect that ends meanwhile never lets a second press pay again. One letter at a
// time, as the wallet pays one letter at a time. UI thread, except that a send worker whose result
// cannot be posted (the program is closing) clears it without telling the window.
#pragma once

// True while a letter's send runs.
bool letter_send_running();
// Sets or clears it; with `tell_window` the write window's listener hears the new value.
void set_letter_send_running(bool on, bool tell_window = true);
// Installed by the write window at start-up (UI thread): turns its Send buttons off while a send runs.
void install_letter_send_listener(void (*listener)(bool running));

// The question asked when the program is closed while a letter is being sent.
inline constexpr const char* kCloseWhileSending = "A letter is being sent. Close anyway?";
