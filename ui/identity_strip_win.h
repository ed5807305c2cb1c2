// The identity strip's state and the two worker answers behind it and the letter rows' avatars.
// UI thread only (the workers only post).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace Gdiplus { class Bitmap; }

// The spend address's balance in sats, -1 while unread; written by the main window, painted by
// paint_spend_line.
extern int64_t spend_balance;

// Set by the dialogs at start-up: refills the settings window's pay-as box when it is open.
// choose_pay_as calls it after a pick; null leaves it out.
inline void (*refill_pay_as_combo)() = nullptr;

// Clears identity_paymail and identity_handle and, for a paymail on another host, fills them from
// the contacts or starts the worker that searches its house paymail (answer: kHousePaymailMessage).
void start_identity_resolve(const std::string& paymail);
// kHousePaymailMessage: the search's answer (lParam a PaymailReply), taken only while it is still about the
// current identity; frees the payload.
void on_house_paymail_result(LPARAM payload);

// One avatar per paymail ever asked for: 1 pending, 2 done without, 3 done with a picture.
struct AvatarEntry {
    std::string address;
    int state = 1;
    Gdiplus::Bitmap* picture = nullptr;
};
// Starts a fetch for the address unless it was asked for already or four fetches are pending.
void request_avatar(const std::string& address);
// kAvatarMessage: the fetched bytes (lParam a PaymailReply) decoded into the cache; frees the payload and
// repaints the letter list.
void on_avatar_result(LPARAM payload);
// The cached picture of a paymail, null when none.
Gdiplus::Bitmap* avatar_picture(const std::string& address);
